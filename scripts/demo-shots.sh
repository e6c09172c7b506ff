#!/usr/bin/env bash
# The demo's pictures in docs/: the console running the demo on a screen of its own (Xvfb), every
# meter live; then the N5 meter (station 2) switched silent, its tile marked, and View -> Events
# open beside the main window with the health table and the meter's "Stopped answering" line; and
# the main window alone. Taken from the screen with import; the menu is worked with xdotool as an
# operator would.
#   scripts/demo-shots.sh [build folder] [docs folder]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
build=$(cd "${1:-build}" && pwd)
docs=${2:-$here/docs}
mkdir -p "$docs"
docs=$(cd "$docs" && pwd)
work=$(mktemp -d)
cleanup() {
    stop_demo_on_screen
    rm -rf "$work"
}
trap cleanup EXIT
demo_on_screen "$build" "$work" :97 1836x640x24

main=$(window_named Dalmora 200)
[ -n "$main" ] || { echo "the console did not come up" >&2; cat "$work/demo.log" >&2; exit 1; }
xdotool windowmove "$main" 0 0
size=$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: //p')
sleep 4  # every meter polled a good many times
# Every meter live.
import -window root "$work/live.png"
convert "$work/live.png" -crop "${size}+0+0" +repage "$docs/main-window-live.png"

"$build/bin/dalmora-meter-sim" --control "$work/sim-control" --send '{"station":2,"fault":"silent"}' > /dev/null
sleep 6  # its tile marked, its health counting the misses

# View -> Events: the menu title after "File" and "Setting", then its first entry.
xdotool mousemove --window "$main" 122 10 click 1
sleep 0.5
xdotool mousemove --window "$main" 132 34 click 1
events=$(window_named Events 50)
[ -n "$events" ] || { echo "the Events window did not open" >&2; import -window root "$work/screen.png"; cp "$work/screen.png" "$docs/demo-shots-failed.png"; exit 1; }
xdotool windowmove "$events" 716 0
sleep 2
import -window root "$docs/main-window-and-events.png"
# The main window alone, as it stood in the same moment.
convert "$docs/main-window-and-events.png" -crop "${size}+0+0" +repage "$docs/main-window-no-communication.png"
echo "$docs/main-window-live.png $docs/main-window-and-events.png $docs/main-window-no-communication.png"
