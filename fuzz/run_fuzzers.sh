#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, ASan, UBSan) in build/fuzz, replays fuzz/regressions/<fuzzer>/, then runs
# each fuzzer for FUZZ_SECONDS (default 60) from its seeds and the corpus that earlier runs grew. Whatever a
# fuzzer finds lands in build/fuzz/findings/; the exit status is 1 when any fuzzer found something.
#   FUZZ_SECONDS=600 FUZZ_TARGETS="subtitle_read font_subset" fuzz/run_fuzzers.sh   (default: every fuzzer)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
seconds=${FUZZ_SECONDS:-60}

cmake -S fuzz -B $build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  --log-level=WARNING >/dev/null
cmake --build $build -j "${JOBS:-3}"
fuzz/make_seeds.sh $build/seeds
# The readers' fuzzers exist once their folders do.
all=(mux_one_input mux_stream_input parser_feed elementary_read subtitle_read font_subset schema_parse avi_read mkv_read)
targets=${FUZZ_TARGETS:-$(for t in "${all[@]}"; do if [[ -x $build/$t ]]; then echo "$t"; fi; done)}

# -timeout reports an input that takes longer as a hang; -rss_limit_mb and -malloc_limit_mb a runaway allocation.
options=(-timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 -print_final_stats=1)
failed=()
for target in $targets; do
  mkdir -p $build/corpus/$target $build/findings
  if [[ -d fuzz/regressions/$target ]]; then
    echo "== $target: replaying fuzz/regressions/$target"
    $build/$target "${options[@]}" fuzz/regressions/$target/* || failed+=("$target (a regression)")
  fi
  echo "== $target: $seconds s"
  $build/$target "${options[@]}" -max_total_time="$seconds" -artifact_prefix=$build/findings/$target- \
    $build/corpus/$target $build/seeds/$target 2>&1 | grep -v '^#[0-9]*[[:space:]]*\(NEW\|REDUCE\|pulse\)' ||
    failed+=("$target")
done

if ((${#failed[@]})); then
  echo "The fuzzers found faults in: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
echo "No fuzzer found a fault."
