#!/usr/bin/env bash
# The demo's pictures in docs/: the console running the demo on a screen of its own (Xvfb), every
# meter live; then the N5 meter (station 2) switched silent, its tile marked, and View -> Events
# open beside the main window with the health table and the meter's "Stopped answering" line; and
# the main window alone. Then parameter sets, below them on the screen: the T3 of slot 1 saved to
# a file, two of its values changed at the meter and the file opened beside it, and its
# parameters copied into the second T3 (slot 7) and written. Taken from the screen with import;
# the menus, buttons and dialogs are worked with xdotool as an operator would. No window manager
# runs: a window is given the keyboard before keys are typed into it.
#   scripts/demo-shots.sh [build folder] [docs folder]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
shots_begin "${1:-build}" "${2:-$here/docs}"
# Started from its program folder, as an operator's shortcut starts it: the file dialogs open there.
cd "$work"
demo_on_screen "$build" "$work" :97 1836x1300x24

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
import -window root "$work/events.png"
convert "$work/events.png" -crop 1836x640+0+0 +repage "$docs/main-window-and-events.png"
# The main window alone, as it stood in the same moment.
convert "$docs/main-window-and-events.png" -crop "${size}+0+0" +repage "$docs/main-window-no-communication.png"
"$build/bin/dalmora-meter-sim" --control "$work/sim-control" --send '{"station":2,"fault":"none"}' > /dev/null

# click_at WINDOW X Y [TIMES]: the pointer to X, Y of the window, the window given the keyboard, a
# click (or two).
click_at() {
    xdotool mousemove --window "$1" "$2" "$3"
    xdotool windowfocus --sync "$1"
    xdotool click --repeat "${4:-1}" --delay 80 1
}
# shoot_region FILE X Y W H: that part of the screen.
shoot_region() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${4}x${5}+${2}+${3}" +repage "$1"
}
sim_set() {
    "$build/bin/dalmora-meter-sim" --control "$work/sim-control" --send \
        "{\"station\":$1,\"set\":{\"register\":$2,\"value\":$3}}" > /dev/null
}
# The buttons of a T3 window, in its own pixels (twips / 15): Copy to..., Open File, Save File.
copy_button=(70 165)
open_button=(70 231)
save_button=(70 266)
sets_top=660
only_differences=(18 69)  # the comparison's "Only the registers that differ"

# The T3 of slot 1, opened by a double click on its tile (the first of the grid).
main_width=${size%x*}
main_height=${size#*x}
click_at "$main" $(( main_width / 8 )) $(( 24 + (main_height - 46) / 8 )) 2
t3=$(window_named "T3 Parameter" 50)
[ -n "$t3" ] || { echo "the T3 window did not open" >&2; exit 1; }
xdotool windowmove "$t3" 0 "$sets_top"
sleep 2  # its Read All

# Save File: the dialog, the file's name typed.
click_at "$t3" "${save_button[@]}"
dialog=$(window_named "Save As" 50)
[ -n "$dialog" ] || { echo "the Save As dialog did not open" >&2; exit 1; }
xdotool windowmove "$dialog" 330 $(( sets_top + 120 ))
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool key ctrl+a type --delay 20 furnace.par
sleep 0.5
shoot_region "$docs/parameter-set-save.png" 0 "$sets_top" 1000 540
xdotool key Return
sleep 1
[ -f "$work/furnace.par" ] || { echo "the set was not saved" >&2; exit 1; }

# Two values changed at the meter, the file opened beside it.
sim_set 1 0 1625
sim_set 1 17 180
click_at "$t3" "${open_button[@]}"
dialog=$(window_named "Open" 50)
[ -n "$dialog" ] || { echo "the Open dialog did not open" >&2; exit 1; }
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a type --delay 20 "$work/furnace.par"
xdotool key Return
compare=$(window_named "T3 Parameter - Compare" 50)
[ -n "$compare" ] || { echo "the comparison did not open" >&2; exit 1; }
xdotool windowmove "$compare" 640 "$sets_top"
sleep 2
click_at "$compare" "${only_differences[@]}"
sleep 0.5
import -window "$compare" "$docs/parameter-set-compare.png"

# Copy to...: the other T3 of the line, its window and the comparison with the first meter's set.
click_at "$t3" "${copy_button[@]}"
sleep 0.5
shoot_region "$docs/parameter-set-copy-to.png" 0 "$sets_top" 640 360
# The menu's first entry, just below the button; the menu has the pointer already.
xdotool mousemove --window "$t3" "${copy_button[0]}" $(( copy_button[1] + 26 )) click 1
sleep 1
second=$(window_named "T3 Parameter" 50)
compare=$(window_named "T3 Parameter - Compare" 50)
[ -n "$compare" ] || { echo "the copy's comparison did not open" >&2; exit 1; }
xdotool windowmove "$second" 0 "$sets_top"
xdotool windowmove "$compare" 640 "$sets_top"
sleep 3
click_at "$compare" "${only_differences[@]}"
sleep 0.5
import -window "$compare" "$docs/parameter-set-clone.png"
geometry=$(xdotool getwindowgeometry "$compare" | sed -n 's/.*Geometry: //p')
# Write, at the right of the window's last row, beside Cancel.
click_at "$compare" $(( ${geometry%x*} - 140 )) $(( ${geometry#*x} - 24 ))
sleep 5
shoot_region "$docs/parameter-set-clone-written.png" 0 "$sets_top" 1400 560
echo "$docs/main-window-live.png $docs/main-window-and-events.png $docs/main-window-no-communication.png"
echo "$docs/parameter-set-save.png $docs/parameter-set-compare.png $docs/parameter-set-copy-to.png"
echo "$docs/parameter-set-clone.png $docs/parameter-set-clone-written.png"
