#!/usr/bin/env bash
# Compiles the public headers as plain C on their own: for this machine, and for a 32-bit target (which cannot run
# here, so its layout is checked by the static assertions the headers carry).
set -euo pipefail
cd "$(dirname "$0")/.."

headers=(util/bufstream.h)
[[ ! -f mux/qva_mux.h ]] || headers+=(mux/qva_mux.h)
flags=(-std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I. -x c)
status=0
for header in "${headers[@]}"; do
  for compiler in gcc clang-14; do
    for target in -m64 "-m32 -ffreestanding"; do
      # shellcheck disable=SC2086
      if ! $compiler $target "${flags[@]}" "$header"; then
        echo "$header does not compile as C with $compiler $target" >&2
        status=1
      fi
    done
  done
done
exit $status
