#!/usr/bin/env bash
# The demo's pictures in docs/: the console running the demo on a screen of its own (Xvfb), every
# meter live; then the N5 meter (station 2) switched silent, its tile marked, and View -> Events
# open beside the main window with the health table and the meter's "Stopped answering" line; and
# the main window alone. Taken from the screen with import; the menu is worked with xdotool as an
# operator would.
#   scripts/demo-shots.sh [build folder] [docs folder]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
docs=${2:-$here/docs}
mkdir -p "$docs"
docs=$(cd "$docs" && pwd)
work=$(mktemp -d)
display=:97

Xvfb "$display" -screen 0 1836x640x24 -nolisten tcp &
xvfb=$!
demo=""
cleanup() {
    [ -n "$demo" ] && { kill "$demo" 2>/dev/null; wait "$demo" 2>/dev/null || true; }
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

# The demo itself, on a folder of its own: simulator, settings file, console.
"$here/scripts/demo.sh" "$build" "$work" > "$work/demo.log" 2>&1 &
demo=$!

# window_named TITLE TENTHS: the id of the visible window with that title, waiting up to TENTHS
# tenths of a second for it; nothing when it does not come.
window_named() {
    local id=""
    for _ in $(seq "$2"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}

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
