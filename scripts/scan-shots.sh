#!/usr/bin/env bash
# The settings pictures in docs/, from the demo on a screen of its own (Xvfb), worked with xdotool
# as an operator would: Setting -> Communication as it opens, listing the simulator's port; then
# Setting -> Panel, "Start" clicked, the Auto Scan run to its end over every station and baud, the
# list scrolled back to its top and the ZC37 found at station 7 double-clicked, which gives it to
# the first free meter frame (Meter 8). A full scan takes about a minute.
#   scripts/scan-shots.sh [build folder] [docs folder]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
shots_begin "${1:-build}" "${2:-$here/docs}"
demo_on_screen "$build" "$work" :98 1836x1100x24

main=$(window_named Dalmora 200)
[ -n "$main" ] || { echo "the console did not come up" >&2; cat "$work/demo.log" >&2; exit 1; }
xdotool windowmove "$main" 0 0
sleep 3  # the line open and polled

failed() {
    echo "$1" >&2
    import -window root "$docs/scan-shots-failed.png"
    exit 1
}
# menu_entry N: the Nth entry of the Setting menu (the title after "File"), by its keys.
menu_entry() {
    xdotool mousemove --window "$main" 66 10 click 1
    sleep 0.5
    local keys=()
    for _ in $(seq "$1"); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
}
# The pointer out of every window, so that no tooltip or hover shows in a picture.
pointer_away() {
    xdotool mousemove 1830 1090
    sleep 0.5
}

# Setting -> Communication. The window has no Close before something is changed, and no window
# manager runs to give it a title bar: it stays open beside the main window.
menu_entry 1
serial=$(window_named "Serial Setting" 50)
[ -n "$serial" ] || failed "the serial settings did not open"
xdotool windowmove "$serial" 720 0
pointer_away
sleep 1
import -window "$serial" "$docs/serial-settings.png"

# Setting -> Panel, below the two.
menu_entry 2
panel=$(window_named "Panel Settings" 50)
[ -n "$panel" ] || failed "the panel settings did not open"
xdotool windowmove "$panel" 0 640
sleep 1
# In the window's own pixels (twips / 15): the Start button, a point near the right end of the
# progress bar, the middle of the scan list, and the 19.2K cell of station 7.
start=(784 371)
progress_end=(1000 364)
list_middle=(880 200)
station7=(800 138)
xdotool mousemove --window "$panel" "${start[@]}"
xdotool windowfocus --sync "$panel"
xdotool click 1
pointer_away

# The bar fills from the left in the highlight colour: done when its right end is coloured.
echo "scanning every station at every baud; this takes about a minute"
done=""
for _ in $(seq 180); do
    sleep 5
    import -window "$panel" "$work/panel.png"
    pixel=$(convert "$work/panel.png" -format '%[fx:int(255*p{'"${progress_end[0]},${progress_end[1]}"'}.r)] %[fx:int(255*p{'"${progress_end[0]},${progress_end[1]}"'}.b)]' info:)
    read -r red blue <<< "$pixel"
    if (( blue > 150 && red < 120 )); then done=yes; break; fi
done
[ -n "$done" ] || failed "the scan did not finish within 15 minutes"
sleep 2  # the last cell written, the line back at its own baud

# The scan left the list at its last station: back to the top with the wheel, then the find.
xdotool mousemove --window "$panel" "${list_middle[@]}"
xdotool click --repeat 100 --delay 10 4
sleep 0.5
xdotool mousemove --window "$panel" "${station7[@]}"
xdotool click --repeat 2 --delay 80 1
pointer_away
import -window "$panel" "$docs/panel-settings-after-scan.png"
echo "$docs/serial-settings.png $docs/panel-settings-after-scan.png"
