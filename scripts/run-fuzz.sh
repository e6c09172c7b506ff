#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a while and tells what it did.
#   scripts/run-fuzz.sh BUILD_FOLDER SECONDS_PER_TARGET [TARGET...]
# Each target starts from its seed corpus (BUILD/fuzz-seeds/<target>, made at build time) and
# keeps what it finds new in BUILD/fuzz-corpus/<target>, so a later run goes on from there.
# A crash, a sanitizer report or a broken promise of the code leaves the input in
# BUILD/fuzz-findings/ and makes the script fail.
set -euo pipefail

build=${1:?build folder}
seconds=${2:?seconds per target}
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(answer settings number lock plantlink)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mkdir -p "$build/fuzz-findings"
failed=0
printf '%-10s %10s %14s %10s %9s\n' target seconds executions corpus findings
for target in "${targets[@]}"; do
  program="$build/bin/${target}_fuzz"
  corpus="$build/fuzz-corpus/$target"
  seeds="$build/fuzz-seeds/$target"
  log="$build/fuzz-findings/$target.log"
  mkdir -p "$corpus"
  status=0
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-findings/$target-" "$corpus" "$seeds" > "$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  findings=$(find "$build/fuzz-findings" -maxdepth 1 -type f -name "$target-*" | wc -l)
  printf '%-10s %10s %14s %10s %9s\n' "$target" "$seconds" "${runs:-?}" "$(find "$corpus" -type f | wc -l)" "$findings"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "--- $target failed (exit $status); the end of $log:" >&2
    tail -40 "$log" >&2
  fi
done
exit $failed
