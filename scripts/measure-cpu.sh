#!/usr/bin/env bash
# The whole console's CPU as a share of one core, while it polls sixteen simulated meters at
# 19200 baud with the design's timing and its main window is real, on a virtual screen (Xvfb).
# Measured three times: with the simulator handing each reply over whole at once, as an adapter's
# FIFO does (the figure that counts); with replies paced byte by byte at the wire's speed, which on
# a pseudo-terminal costs the console a wake-up per byte; and with replies at once again and the
# Trend window open on every meter (View -> Trend, worked with xdotool). Given a second build
# folder, that build (the one before a change) runs beside this one, at the same time, on the same
# line set-up.
#   scripts/measure-cpu.sh [build folder] [before build folder] [seconds]
# Defaults: build, none, 60 s (after 15 s of warm-up: the splash, the first layout).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
build=$(cd "${1:-$here/build}" && pwd)
before=${2:-}
seconds=${3:-60}
warmup=15
for program in "$build/bin/dalmora" "$build/bin/dalmora-meter-sim" ${before:+"$before/bin/dalmora"}; do
    if [ ! -x "$program" ]; then
        echo "no $program: build the targets dalmora and dalmora-meter-sim first" >&2
        exit 1
    fi
done
[ -n "$before" ] && before=$(cd "$before" && pwd)
command -v Xvfb >/dev/null || { echo "Xvfb is needed (package xvfb)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed (package xdotool)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dalmora-cpu-XXXXXX")
trap 'rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)

# measure CONSOLE_BUILD WIRE_TIMING RESULT [trend]: one console on its own line and screen; writes
# "share requests" to RESULT. With "trend", View -> Trend is opened during the warm-up, as an
# operator would, and shows every meter live. The simulator is always this build's. Run in a subshell of its own:
# its processes end with it.
measure() {
    local consoleBuild=$1 wire=$2 result=$3 trend=${4:-}
    local folder
    sim="" xvfb="" console=""
    trap 'for p in $console $sim $xvfb; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
    folder=$(mktemp -d "$work/run-XXXXXX")
    cp -r "$consoleBuild/bin/Picture" "$folder/Picture"
    sixteen_meters "$folder" "$wire"
    start_xvfb "$folder"
    start_simulator "$build" "$folder/meters.json" "$folder" 2>/dev/null
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$consoleBuild/bin/dalmora" "$folder" >"$folder/console.log" 2>&1 &
    console=$!
    if [ -n "$trend" ]; then
        sleep 8
        local main
        main=$(DISPLAY=$display xdotool search --onlyvisible --name '^Dalmora$' 2>/dev/null | head -1 || true)
        # The menu title after "File" and "Setting", then its second entry by the keys.
        DISPLAY=$display xdotool mousemove --window "$main" 122 10 click 1
        sleep 0.5
        DISPLAY=$display xdotool key Down Down Return
        sleep 1
        if ! DISPLAY=$display xdotool search --onlyvisible --name '^Trend$' >/dev/null 2>&1; then
            echo "the Trend window of $consoleBuild did not open" >&2
            echo "- -" > "$result"
            return
        fi
        sleep $(( warmup - 10 ))
    else
        sleep "$warmup"
    fi
    local ticks0 requests0 ticks1 requests1
    ticks0=$(cpu_ticks "$console")
    requests0=$(grep -c ' RX ' "$folder/sim.log" || true)
    sleep "$seconds"
    if ! kill -0 "$console" 2>/dev/null; then
        echo "the console of $consoleBuild ended early:" >&2
        cat "$folder/console.log" >&2
        echo "- -" > "$result"
        return
    fi
    ticks1=$(cpu_ticks "$console")
    requests1=$(grep -c ' RX ' "$folder/sim.log" || true)
    awk -v t=$(( ticks1 - ticks0 )) -v hz="$hz" -v s="$seconds" -v r=$(( requests1 - requests0 )) \
        'BEGIN { printf "%.2f %.1f\n", 100 * t / hz / s, r / s }' > "$result"
}

echo "16 meters at 19200 baud, design timing, a real main window on Xvfb; CPU of one core over $seconds s"
printf '%-28s %18s %18s\n' "simulator" "${before:+before}" "after"
for run in false true trend; do
    wire=$([ "$run" = true ] && echo true || echo false)
    trend=$([ "$run" = trend ] && echo trend || true)
    case $run in
        false) label="each reply at once" ;;
        true) label="replies paced on the wire" ;;
        trend) label="at once, Trend of all 16" ;;
    esac
    ( measure "$build" "$wire" "$work/after-$run" $trend ) &
    runs=($!)
    # A console from before the Trend window has none to open.
    if [ -n "$before" ] && { [ -z "$trend" ] || grep -q Menu_Trend "$before/bin/dalmora"; }; then
        ( measure "$before" "$wire" "$work/before-$run" $trend ) &
        runs+=($!)
    fi
    wait "${runs[@]}"
    read -r afterShare afterRate < "$work/after-$run"
    beforeText=""
    if [ -f "$work/before-$run" ]; then
        read -r beforeShare beforeRate < "$work/before-$run"
        beforeText="$beforeShare % ($beforeRate/s)"
    fi
    printf '%-28s %18s %18s\n' "$label" "$beforeText" "$afterShare % ($afterRate/s)"
done
echo "(n/s: requests the meters heard per second)"
