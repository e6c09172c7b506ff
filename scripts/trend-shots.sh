#!/usr/bin/env bash
# The Trend window's pictures in docs/: the demo on a screen of its own (Xvfb) for a few minutes,
# the T3 meter's SV (station 1) raised from 150.0 to 180.0 after four minutes, so that its PV
# climbs past its A1 limit (160.0), and the RWN5D8 meter (station 5) silent for a minute; then
# View -> Trend (worked with xdotool as an operator would), the last 10 minutes of every meter
# overlaid with the crosshair over the chart, and the same a row per meter.
#   scripts/trend-shots.sh [build folder] [docs folder] [seconds before the SV change]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
shots_begin "${1:-build}" "${2:-$here/docs}"
warmup=${3:-240}
demo_on_screen "$build" "$work" :96 1920x1080x24

send() {
    "$build/bin/dalmora-meter-sim" --control "$work/sim-control" --send "$1" > /dev/null
}

main=$(window_named Dalmora 200)
[ -n "$main" ] || { echo "the console did not come up" >&2; cat "$work/demo.log" >&2; exit 1; }
xdotool windowmove "$main" 0 0

echo "polling for $warmup s, then SV 180.0 on station 1 and station 5 silent for 60 s"
sleep "$warmup"
send '{"station":1,"set":{"register":0,"value":1800}}'
sleep 80
send '{"station":5,"fault":"silent"}'
sleep 60
send '{"station":5,"fault":"none"}'
sleep 60

# View -> Trend: the menu title after "File" and "Setting", then its second entry by the keys.
xdotool mousemove --window "$main" 122 10 click 1
sleep 0.5
xdotool key Down Down Return
trend=$(window_named Trend 50)
[ -n "$trend" ] || { echo "the Trend window did not open" >&2; import -window root "$docs/trend-shots-failed.png"; exit 1; }
xdotool windowmove "$trend" 0 0
xdotool windowsize "$trend" 1400 820
sleep 4
# The crosshair over the last minutes of the chart.
xdotool mousemove --window "$trend" 1180 330
sleep 1.5
import -window root "$work/screen.png"
convert "$work/screen.png" -crop 1400x820+0+0 +repage "$docs/trend-overlaid.png"

# "A row per meter", by its key, the pointer over the window (no window manager gives it the keys).
xdotool mousemove --window "$trend" 100 700
xdotool key alt+r
sleep 4
import -window root "$work/screen.png"
convert "$work/screen.png" -crop 1400x820+0+0 +repage "$docs/trend-stacked.png"
echo "$docs/trend-overlaid.png $docs/trend-stacked.png"
