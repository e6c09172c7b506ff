# Shell pieces shared by the demo and the measurement scripts; sourced, not run.

# One record of "User Setting.ini": each text as a little-endian 16-bit length and its bytes,
# zeros to 128.
settings_record() {
    local out="" text
    for text in "$@"; do
        out+=$(printf '\\x%02x\\x%02x' $(( ${#text} % 256 )) $(( ${#text} / 256 )))
        out+=${text//%/%%}
    done
    local bytes
    bytes=$(printf "$out" | wc -c)
    if (( bytes > 128 )); then echo "settings record too long: $*" >&2; exit 1; fi
    printf "$out"
    head -c $(( 128 - bytes )) /dev/zero
}

# start_simulator BUILD CONFIG FOLDER: the meters on a pseudo-terminal linked as FOLDER/COM1, with
# the control socket FOLDER/sim-control and the log FOLDER/sim.log. Sets $sim to its process.
start_simulator() {
    local build=$1 config=$2 folder=$3
    "$build/bin/dalmora-meter-sim" --config "$config" --link "$folder/COM1" \
        --control "$folder/sim-control" --log "$folder/sim.log" &
    sim=$!
    for _ in $(seq 100); do
        [ -e "$folder/COM1" ] && return 0
        sleep 0.1
    done
    echo "the simulator did not come up" >&2
    return 1
}

# sixteen_meters FOLDER [WIRE_TIMING [MODEL...]]: sixteen meters at 19200 baud, stations 1 to 16,
# the models given (by default the five a slot can be set to) in turn (FOLDER/meters.json), and a
# settings file with each in the slot of its station on COM1 (FOLDER/User Setting.ini).
# WIRE_TIMING true (the default) has the simulator pace replies byte by byte at the line's speed,
# false write each whole at once.
sixteen_meters() {
    local folder=$1 wire=${2:-true} station model separator
    local models=(T3 N5,N6,N8 HM15 RWN5D8 ZC37)
    if [ $# -gt 2 ]; then models=("${@:3}"); fi
    {
        echo "{\"turnaround_ms\": 3, \"wire_timing\": $wire, \"meters\": ["
        for station in $(seq 1 16); do
            model=${models[$(( (station - 1) % ${#models[@]} ))]}
            separator=$([ "$station" -lt 16 ] && echo , || true)
            echo "  {\"station\": $station, \"model\": \"$model\", \"baud\": 19200, \"pv\": $(( 20 + station * 5 ))}$separator"
        done
        echo ']}'
    } > "$folder/meters.json"
    local ids=() descriptions=() slotModels=() zeros=()
    for station in $(seq 1 16); do
        ids+=("$(printf '%03d' "$station")")
        descriptions+=("M$station")
        slotModels+=("${models[$(( (station - 1) % ${#models[@]} ))]}")
        zeros+=(0)
    done
    {
        settings_record COM1 19200 2 8 None
        settings_record "${ids[@]}"
        settings_record "${descriptions[@]}"
        settings_record "${zeros[@]}"
        settings_record "${zeros[@]}"
        settings_record "${zeros[@]}"
        settings_record "${zeros[@]}"
        settings_record "${slotModels[@]}"
    } > "$folder/User Setting.ini"
}

# require_built BUILD PROGRAM...: each program in BUILD/bin, or a word on what to build and exit.
require_built() {
    local build=$1 program
    shift
    for program in "$@"; do
        if [ ! -x "$build/bin/$program" ]; then
            echo "no $build/bin/$program: build the targets $* first" >&2
            exit 1
        fi
    done
}

# demo_on_screen BUILD WORK DISPLAY SIZE: the demo (simulator, settings file, console) on the
# folder WORK, on an X screen of its own (Xvfb on DISPLAY, e.g. :97, of SIZE, e.g. 1836x640x24).
# Sets $xvfb and $demo, which stop_demo_on_screen ends; exports DISPLAY; the demo's output goes
# to WORK/demo.log.
demo_on_screen() {
    local build=$1 work=$2
    Xvfb "$3" -screen 0 "$4" -nolisten tcp &
    xvfb=$!
    export DISPLAY=$3
    sleep 1
    "$(dirname "${BASH_SOURCE[0]}")/demo.sh" "$build" "$work" > "$work/demo.log" 2>&1 &
    demo=$!
}
stop_demo_on_screen() {
    [ -n "${demo:-}" ] && { kill "$demo" 2>/dev/null; wait "$demo" 2>/dev/null || true; }
    [ -n "${xvfb:-}" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; }
}

# shots_begin BUILD DOCS: the start of a script that takes pictures of the demo: $build and $docs
# (made if missing) as full paths, a scratch folder $work, and at exit the demo ended and $work gone.
shots_begin() {
    build=$(cd "$1" && pwd)
    mkdir -p "$2"
    docs=$(cd "$2" && pwd)
    work=$(mktemp -d)
    trap 'stop_demo_on_screen; rm -rf "$work"' EXIT
}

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

# start_xvfb FOLDER: a virtual screen on a free display. Sets $xvfb to its process and $display
# to ":n".
start_xvfb() {
    local folder=$1
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$folder/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do
        if [ -s "$folder/display" ]; then
            display=":$(head -n 1 "$folder/display")"
            return 0
        fi
        sleep 0.1
    done
    echo "Xvfb did not come up" >&2
    return 1
}

# cpu_ticks PID: the process's CPU time so far, all its threads, in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
