#!/usr/bin/env bash
# Checks the formatting of every source file, and that includes point one way.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 50 clang-format-14 --dry-run --Werror

declare -A may_include=(
  [util]="util"
  [container]="container|util"
  [container/elementary]="container|spl|util"
  [spl]="spl|util"
  [avi]="avi|container|util"
  [mkv]="mkv|container|spl|util"
  [subtitles]="subtitles|container|util"
  [fonts]="fonts|container|util"
  [mux]="mux|fonts|subtitles|mkv|avi|container|spl|util"
)
status=0
for folder in "${!may_include[@]}"; do
  paths=("$folder")
  [[ $folder != container ]] || paths+=(":!container/elementary")
  if git grep -nE '^#include "[a-z]+/' -- "${paths[@]}" | grep -vE "#include \"(${may_include[$folder]})/"; then
    echo "$folder/ may include only ${may_include[$folder]//|/, }" >&2
    status=1
  fi
done
exit $status
