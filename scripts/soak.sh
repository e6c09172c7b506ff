#!/usr/bin/env bash
# The long run: the console offscreen on sixteen simulated meters, all recording, while faults
# come and go at random (drawn from the seed, so a run can be made again), then the checks of
# memory, open files, record files and the event file.
#   scripts/soak.sh [build folder] [minutes] [seed]
# Defaults: build, 30 minutes, a seed from the clock (printed first). With KEEP=folder the program
# folder (record files, event file, the simulator's log) is copied there afterwards. With
# HEAP_PAGES=prefix the heap's resident pages and the blocks that keep them are reported after
# the warm-up and at the end (prefix.warm-up, prefix.end; read them with scripts/heap-pages.py).
# The library's own tables lie in the process: the run's memory figures do not hold then.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
minutes=${2:-30}
seed=${3:-$(date +%s)}
program="$build/bin/dalmora_soak"
if [ ! -x "$program" ]; then
    echo "no $program: build it first (cmake --build $build --target dalmora_soak)" >&2
    exit 1
fi
# The console's own memory may grow by less than 1 MB from the warm-up to the end, the event
# journal's share (its last 10 000 events) taken out.
args=(--seconds $(( minutes * 60 )) --seed "$seed" --memory-bound-kb "${MEMORY_BOUND_KB:-1024}")
if [ -n "${KEEP:-}" ]; then args+=(--keep "$KEEP"); fi
preload=()
if [ -n "${HEAP_PAGES:-}" ]; then
    library="$build/lib/libdalmora_heap_pages.so"
    [ -f "$library" ] || { echo "no $library: build the dalmora_heap_pages target" >&2; exit 1; }
    args+=(--heap-pages "$HEAP_PAGES")
    preload=(env LD_PRELOAD="$library")
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} exec "${preload[@]}" "$program" "${args[@]}"
