#!/usr/bin/env bash
# Installs those Debian packages of the named groups that are missing.
# Usage: install_packages.sh GROUP...   (build, media, test, check, bench)
set -euo pipefail

declare -A groups=(
  # fonts-dejavu-core: the default font of bitmap subtitles, which the configuration looks for.
  [build]="g++ make cmake ninja-build ccache pkg-config libfreetype-dev zlib1g-dev libgtest-dev libgmock-dev fonts-dejavu-core"
  [media]="ffmpeg mkvtoolnix fonts-dejavu-core"
  [test]="x264 x265 python3-fonttools opentype-sanitizer fonts-dejavu-extra fonts-liberation"
  [check]="git clang-14 libclang-rt-14-dev llvm-14 clang-format-14 clang-tidy-14"
  [bench]="python3 time"
)

if ! command -v dpkg-query >/dev/null; then
  echo "Not a Debian system; the equivalents of these packages must be present:" >&2
  for group in "$@"; do echo "  ${groups[$group]}" >&2; done
  exit 0
fi

missing=()
for group in "$@"; do
  for package in ${groups[$group]}; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
done
((${#missing[@]})) || exit 0

as_root=()
((EUID == 0)) || as_root=(sudo)
echo "Installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
