#!/usr/bin/env bash
# How fast the line is polled: sixteen simulated T3 meters at 19200 baud, 8N2, the simulator's
# wire timing (replies paced byte by byte, 3 ms turnaround), each read of the 22 live registers
# counted as the simulator hears it. Measured in turn on the same line: the console with the
# design's timing, the console with the fast timing (Options -> Line), and Debian's mbpoll (a
# libmodbus master) reading the same registers of the same sixteen stations at its shortest poll
# delay. Printed beside the line's limit, computed from the frame sizes.
#   scripts/measure-line.sh [build folder] [seconds]
# Defaults: build, 30 s for each (after a warm-up of 10 s: the splash, the first round).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-30}
warmup=10
for program in dalmora dalmora-meter-sim; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "no $build/bin/$program: build the targets dalmora and dalmora-meter-sim first" >&2
        exit 1
    fi
done
command -v mbpoll >/dev/null || { echo "mbpoll is needed (package mbpoll)" >&2; exit 1; }

folder=$(mktemp -d "${TMPDIR:-/tmp}/dalmora-line-XXXXXX")
sim=""
runner=""
finish() {
    if [ -n "$runner" ]; then kill "$runner" 2>/dev/null || true; wait "$runner" 2>/dev/null || true; fi
    if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
    rm -rf "$folder"
}
trap finish EXIT

cp -r "$build/bin/Picture" "$folder/Picture"
sixteen_meters "$folder" true T3
start_simulator "$build" "$folder/meters.json" "$folder" 2>/dev/null

now() { date +%s.%N; }
heard() { grep -c ' RX ' "$folder/sim.log" || true; }

# rate COMMAND...: runs the command in the background, and after the warm-up counts the requests
# the meters hear for $seconds; prints requests per second.
rate() {
    "$@" >"$folder/runner.log" 2>&1 &
    runner=$!
    sleep "$warmup"
    if ! kill -0 "$runner" 2>/dev/null; then
        echo "$1 ended early:" >&2
        cat "$folder/runner.log" >&2
        exit 1
    fi
    local t0 n0 t1 n1
    t0=$(now); n0=$(heard)
    sleep "$seconds"
    t1=$(now); n1=$(heard)
    kill "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    runner=""
    sleep 1  # a reply still on its way must not greet the next master
    awk -v n=$(( n1 - n0 )) -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f\n", n / (t1 - t0) }'
}

console() {
    printf '[Line]\nPollTiming=%s\n' "$1" > "$folder/Dalmora.ini"
    rate env QT_QPA_PLATFORM=offscreen "$build/bin/dalmora" "$folder"
}

peer=$(rate mbpoll -m rtu -b 19200 -d 8 -s 2 -P none -a 1:16 -t 3 -0 -r 4096 -c 22 -l 10 -o 0.1 "$folder/COM1")
peerFailures=$(grep -c 'failed' "$folder/runner.log" || true)
designed=$(console AsDesigned)
fast=$(console Fast)

# One poll on the wire: the request (8 bytes) and the answer (5 + 2 x 22 bytes) at 11 bits a
# byte, the meter's 3 ms turnaround, and the 3.5 characters of silence that end the answer.
limit=$(awk 'BEGIN { c = 11 / 19200; printf "%.2f\n", 1 / ((8 + 49 + 3.5) * c + 0.003) }')

echo "16 T3 meters, 19200 baud 8N2, 22 registers each, the simulator's wire timing; $seconds s each"
awk -v d="$designed" -v f="$fast" -v p="$peer" -v e="$peerFailures" -v l="$limit" 'BEGIN {
    printf "  %-38s %6.2f polls/s\n", "console, poll timing \"As designed\"", d
    printf "  %-38s %6.2f polls/s  (%.0f %% of the limit, %.2f x mbpoll)\n", "console, poll timing \"Fast\"", f, 100 * f / l, f / p
    printf "  %-38s %6.2f polls/s  (%d failed reads)\n", "mbpoll -l 10 (libmodbus)", p, e
    printf "  %-38s %6.2f polls/s  (8 + 49 bytes + 3.5 characters at 11 bits, + 3 ms)\n", "limit of the line", l
}'
