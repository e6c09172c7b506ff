#!/usr/bin/env bash
# The history's figures on this computer:
#   - the CPU a sample costs: the hand-over on the console's thread and the writing on the
#     history's own (history_benchmark);
#   - the file a day of sixteen meters makes, and the time of a day's and a week's questions
#     (history_figures);
#   - from the question to the painted Trend window for a day and a week of sixteen meters, and
#     the window's memory (trend_figures; the week is generated once into the folder);
#   - the engine tick of the console polling sixteen simulated meters with the history on and off,
#     and the CPU per sample of the whole program (tick_figures, SECONDS each, 600 by default).
#   scripts/measure-history.sh [build folder] [seconds] [folder for the generated files]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-600}
folder=${3:-$(mktemp -d "${TMPDIR:-/tmp}/dalmora-history-figures-XXXXXX")}
mkdir -p "$folder"
for program in history_benchmark history_figures trend_figures tick_figures dalmora-meter-sim; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "no $build/bin/$program: build it first (DALMORA_BENCHMARKS on)" >&2
        exit 1
    fi
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "== CPU per sample (the console's thread, then the history's) =="
"$build/bin/history_benchmark" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>&1 | grep -E "median|Benchmark"
echo "== the file and the questions =="
"$build/bin/history_figures" "$folder"
echo "== the Trend window =="
"$build/bin/trend_figures" "$folder" 2>&1 | grep -v -E "QStandardPaths|propagateSizeHints"
echo "== the engine tick, $seconds s each =="
for history in off on; do
    "$build/bin/tick_figures" "$seconds" "$history" 2>&1 | grep -E "^history"
done
echo "(load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
