#!/usr/bin/env bash
# The demo: eight simulated meters on a pseudo-terminal linked as COM1 in the demo folder, and the
# console running on that folder. Slots 1 to 6 hold one meter of each model; the ZC37 at station 7
# (19200 baud, the line's rate) and the T3 at station 8 (9600 baud) are held by no slot: Setting ->
# Panel -> Start finds them, a double click on a row gives the meter to the first free slot, and
# once the window closes the station-7 meter is polled (the station-8 one only after the line or
# the meter is set to the other's baud).
# With PLANT_LINK=host:port the console publishes to the MQTT broker there (Dalmora.ini's [PlantLink]
# written for it, console name "demo"); PLANT_LINK=off switches that off again; without it the demo
# keeps what Options says.
#   scripts/demo.sh [build folder] [demo folder]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
build=$(cd "${1:-build}" && pwd)
demo=${2:-$here/demo}
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)

# The program folder holds Picture/ beside the settings file and the record files.
rm -rf "$demo/Picture"
cp -r "$build/bin/Picture" "$demo/Picture"

# The first time: COM1 at 19200 8N2, slots 1 to 6 with the simulator's first six meters. Later runs
# keep what the operator changed.
settings="$demo/User Setting.ini"
if [ ! -f "$settings" ]; then
    none=(--- --- --- --- --- --- --- --- --- ---)
    zeros=(0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0)
    {
        settings_record COM1 19200 2 8 None
        settings_record 001 002 003 004 005 006 "${none[@]}"
        settings_record "Furnace T3" "Oven N5" "Dryer Q71" "Room HM15" "Cooler RWN5D8" "Bath ZC37" "${none[@]}"
        settings_record "${zeros[@]}"
        settings_record "${zeros[@]}"
        settings_record "${zeros[@]}"
        settings_record 1 1 0 84 83 1 0 0 0 0 0 0 0 0 0 0
        settings_record T3 N5,N6,N8 Q71 HM15 RWN5D8 ZC37 "${none[@]}"
    } > "$settings"
fi

# The [PlantLink] group of Dalmora.ini replaced, the other groups kept.
if [ -n "${PLANT_LINK:-}" ]; then
    ini="$demo/Dalmora.ini"
    kept=$( [ -f "$ini" ] && awk '/^\[/ { skip = ($0 == "[PlantLink]") } !skip' "$ini" || true)
    if [ "$PLANT_LINK" = off ]; then
        link=$'[PlantLink]\nEnabled=false'
    else
        link=$'[PlantLink]\nEnabled=true\nHost='"${PLANT_LINK%:*}"$'\nPort='"${PLANT_LINK##*:}"$'\nConsoleName=demo'
        echo "Plant link to $PLANT_LINK: mosquitto_sub -h ${PLANT_LINK%:*} -p ${PLANT_LINK##*:} -v -t 'dalmora/demo/#'"
    fi
    if [ -n "$kept" ]; then printf '%s\n\n%s\n' "$kept" "$link"; else printf '%s\n' "$link"; fi > "$ini"
fi

sim=""
trap '[ -n "$sim" ] && { kill $sim 2>/dev/null; wait $sim 2>/dev/null || true; }' EXIT
start_simulator "$build" "$here/sim/sample-meters.json" "$demo"

echo "Simulator on $demo/COM1 (log $demo/sim.log); console on $demo."
echo "Faults on demand: $build/bin/dalmora-meter-sim --control $demo/sim-control --send '{\"station\":2,\"fault\":\"silent\"}'"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running the console under Xvfb (xvfb-run)."
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/dalmora" "$demo"
else
    "$build/bin/dalmora" "$demo"
fi
