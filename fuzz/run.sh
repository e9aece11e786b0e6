#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (the fuzz preset) and runs each
# for a bounded time, starting from its seed corpus under fuzz/corpus/.
# Fails on any finding: a crash, a sanitizer report, a broken check of the
# harness, a leak or an input that runs for more than 10 seconds. The input
# that caused it is kept under build/fuzz/findings/ and the report is shown.
#
#   fuzz/run.sh [seconds per harness, 30 unless given]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
harnesses=(alienbase game duel strings)

# clang and its libFuzzer runtime: clang is asked to link a harness with
# -fsanitize=fuzzer, which works wherever its runtime is. This script installs
# nothing (.ci/run does); it says what is missing.
links_libfuzzer() {
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null
}
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found: apt-get install clang" >&2
  exit 1
fi
if ! links_libfuzzer; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  echo "fuzz: clang++ cannot link -fsanitize=fuzzer: apt-get install libclang-rt-$major-dev" >&2
  exit 1
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Absolute paths: the alienbase harness works in a directory of its own.
root=$PWD
findings=$root/build/fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The harnesses run side by side, as many at once as there are cores, each
# for its own bounded time; their reports are read once all have ended.
cores=$(nproc 2>/dev/null || echo 1)
running=0
for harness in "${harnesses[@]}"; do
  mkdir "$work/$harness"
  # New inputs go to the scratch corpus; the committed seeds are only read.
  (
    status=0
    "$root/build/fuzz/fuzz/fuzz_$harness" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/$harness-" "$work/$harness" "$root/fuzz/corpus/$harness" \
        >"$work/$harness.log" 2>&1 || status=$?
    echo "$status" >"$work/$harness.status"
  ) &
  running=$((running + 1))
  if [ "$running" -ge "$cores" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
passed=0
failed=0
for harness in "${harnesses[@]}"; do
  log="$work/$harness.log"
  if [ "$(cat "$work/$harness.status")" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz_$harness: no finding in $runs executions, $seconds s ($rate per second)"
    passed=$((passed + 1))
  else
    echo "fuzz_$harness: FINDING"
    # The report: from the harness's or a sanitizer's first word on.
    awk '/_fuzz: |runtime error|ERROR|==[0-9]+==/ { on = 1 } on' "$log" | head -n 80
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
