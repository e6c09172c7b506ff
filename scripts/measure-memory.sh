#!/usr/bin/env bash
# The console's memory with a full line: sixteen simulated meters, sixteen configured slots,
# polling for a minute. Prints the resident memory (VmRSS) and its peak (VmHWM) of the running
# program, and how many requests the meters heard meanwhile.
#   scripts/measure-memory.sh [build folder] [seconds]
# Runs the console offscreen (QT_QPA_PLATFORM=offscreen) unless QT_QPA_PLATFORM is set already;
# with a real window on a virtual screen:
#   QT_QPA_PLATFORM=xcb xvfb-run -a scripts/measure-memory.sh build
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-60}
require_built "$build" dalmora dalmora-meter-sim

folder=$(mktemp -d "${TMPDIR:-/tmp}/dalmora-memory-XXXXXX")
sim=""
console=""
finish() {
    if [ -n "$console" ]; then kill "$console" 2>/dev/null || true; wait "$console" 2>/dev/null || true; fi
    if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
    rm -rf "$folder"
}
trap finish EXIT

cp -r "$build/bin/Picture" "$folder/Picture"

sixteen_meters "$folder"

start_simulator "$build" "$folder/meters.json" "$folder" 2>/dev/null

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/dalmora" "$folder" >"$folder/console.log" 2>&1 &
console=$!
echo "console $console on $folder, 16 slots at 19200 baud; waiting $seconds s"
sleep "$seconds"
if ! kill -0 "$console" 2>/dev/null; then
    echo "the console ended early:" >&2
    cat "$folder/console.log" >&2
    exit 1
fi

status=/proc/$console/status
rss=$(awk '/^VmRSS:/ {print $2}' "$status")
peak=$(awk '/^VmHWM:/ {print $2}' "$status")
requests=$(grep -c ' RX ' "$folder/sim.log" || true)
replies=$(grep -c ' TX ' "$folder/sim.log" || true)
stations=$(awk '$2 == "RX" {print $3}' "$folder/sim.log" | sort -u | wc -l)
awk -v rss="$rss" -v peak="$peak" \
    'BEGIN { printf "VmRSS %d kB (%.1f MiB), VmHWM %d kB (%.1f MiB)\n", rss, rss / 1024, peak, peak / 1024 }'
echo "line: $requests requests to $stations stations, $replies replies"
