#!/usr/bin/env bash
# Runs clang-tidy, under the project's .clang-tidy, over every source file of the library and the example hosts.
# Usage: check_tidy.sh [BUILD_FOLDER]   (a configured build with compile_commands.json; default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
[[ -f $build/compile_commands.json ]] || cmake --preset release --log-level=WARNING >/dev/null
mapfile -t files < <(git ls-files 'util/*.cpp' 'container/*.cpp' 'spl/*.cpp' 'avi/*.cpp' 'mkv/*.cpp' \
  'subtitles/*.cpp' 'fonts/*.cpp' 'mux/*.cpp' 'examples/*.cpp')
# The compile commands are g++'s: clang does not know some of its warning options. The findings are printed once
# the run is over, and any finding fails the check.
findings=$(printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 8 clang-tidy-14 -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null || true)
if grep -qE '(warning|error): ' <<<"$findings"; then
  printf '%s\n' "$findings"
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"
