#!/usr/bin/env bash
# The plant link through a broker outage: sixteen simulated meters polled by the console, which
# publishes to a Mosquitto broker of the script's own; after a warm-up the broker is stopped for a
# while (meters falling silent and answering again meanwhile, so that the outage has events of its
# own), then started again. Prints the console's memory before, at the end of the outage and after
# the return; the poll rate before and during the outage; and whether every event line of the
# outage arrived at a subscriber, in the journal's order.
#   scripts/measure-plantlink.sh [build folder] [outage minutes] [warm-up seconds]
# Defaults: build, 10 minutes, 60 seconds. Runs the console offscreen unless QT_QPA_PLATFORM is set.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib.sh
. "$here/scripts/lib.sh"
build=$(cd "${1:-$here/build}" && pwd)
outage=$(( ${2:-10} * 60 ))
warmup=${3:-60}
require_built "$build" dalmora dalmora-meter-sim
for program in mosquitto mosquitto_sub python3; do
    command -v "$program" > /dev/null || { echo "no $program (scripts/install-deps.sh)" >&2; exit 1; }
done

folder=$(mktemp -d "${TMPDIR:-/tmp}/dalmora-plantlink-XXXXXX")
sim="" console="" broker="" subscriber=""
finish() {
    for pid in "$console" "$subscriber" "$broker" "$sim"; do
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    done
    rm -rf "$folder"
}
trap finish EXIT

monotonic_ms() { python3 -c 'import time; print(int(time.monotonic() * 1000))'; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
memory() { awk '/^VmRSS:/ {rss = $2} /^RssAnon:/ {anon = $2} END {printf "VmRSS %d kB, RssAnon %d kB", rss, anon}' "/proc/$console/status"; }
anon_kb() { awk '/^RssAnon:/ {print $2}' "/proc/$console/status"; }
# Requests the meters heard per second between two moments (ms of the monotonic clock).
poll_rate() { awk -v from="$1" -v to="$2" '$2 == "RX" && $1 >= from && $1 < to {n++} END {printf "%.2f", n * 1000 / (to - from)}' "$folder/sim.log"; }

start_broker() {
    mosquitto -c "$folder/mosquitto.conf" > /dev/null 2>&1 &
    broker=$!
    for _ in $(seq 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2> /dev/null && return 0
        sleep 0.1
    done
    echo "the broker did not come up" >&2
    exit 1
}

cp -r "$build/bin/Picture" "$folder/Picture"
sixteen_meters "$folder"
port=$(free_port)
{
    echo "listener $port 127.0.0.1"
    echo "allow_anonymous true"
    # The subscriber's session and what waits for it outlive the broker's restart.
    echo "persistence true"
    echo "persistence_location $folder/"
    # Started by root, the broker would give up its rights for a user who cannot write the folder.
    echo "user $(id -un)"
} > "$folder/mosquitto.conf"
printf '[PlantLink]\nEnabled=true\nHost=127.0.0.1\nPort=%s\nConsoleName=measure\n' "$port" > "$folder/Dalmora.ini"

start_broker
# A historian: a durable session at QoS 1, so that what the console sends while it is away waits.
mosquitto_sub -h 127.0.0.1 -p "$port" -i measure-historian -c -q 1 -t 'dalmora/measure/events' -F '%p' \
    > "$folder/events.mqtt" 2> /dev/null &
subscriber=$!
start_simulator "$build" "$folder/meters.json" "$folder" 2> /dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/dalmora" "$folder" > "$folder/console.log" 2>&1 &
console=$!
echo "console $console, sixteen meters at 19200 baud, broker on port $port; warming up $warmup s"
sleep "$warmup"
kill -0 "$console" 2> /dev/null || { echo "the console ended early:" >&2; cat "$folder/console.log" >&2; exit 1; }
stop_at=$(monotonic_ms)
echo "before the outage:      $(memory); poll rate $(poll_rate $(( stop_at - 30000 )) "$stop_at") requests/s"
anon_before=$(anon_kb)

kill "$broker"; wait "$broker" 2> /dev/null || true; broker=""
echo "broker stopped for $outage s"
end_at=$(( stop_at + outage * 1000 ))
station=1
# Every 30 s one meter falls silent for 10 s: lines for the event log while the broker is away.
while [ "$(( $(monotonic_ms) + 30000 ))" -le "$end_at" ]; do
    "$build/bin/dalmora-meter-sim" --control "$folder/sim-control" --send "{\"station\":$station,\"fault\":\"silent\"}" > /dev/null
    sleep 10
    "$build/bin/dalmora-meter-sim" --control "$folder/sim-control" --send "{\"station\":$station,\"fault\":\"none\"}" > /dev/null
    sleep 20
    station=$(( station % 16 + 1 ))
done
remaining=$(( (end_at - $(monotonic_ms)) / 1000 ))
if [ "$remaining" -gt 0 ]; then sleep "$remaining"; fi
restart_at=$(monotonic_ms)
echo "end of the outage:      $(memory); poll rate $(poll_rate $(( stop_at + 5000 )) "$restart_at") requests/s"
start_broker
echo "broker started again; waiting for the link and for the queue to drain"
for _ in $(seq 120); do
    grep -q 'Plant link: back after' "$folder"/Events*.log 2> /dev/null && break
    sleep 1
done
sleep 20
anon_after=$(anon_kb)
echo "after the return:       $(memory); RssAnon $(( anon_after - anon_before )) kB against before"

python3 - "$folder" <<'EOF'
import glob, json, sys
folder = sys.argv[1]
journal = []  # (slot, text): "No.3" is slot 3
for path in sorted(glob.glob(folder + "/Events*.log")):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t", 3)
            if len(fields) == 4:
                journal.append((int(fields[1][3:]) if fields[1].startswith("No.") else None, fields[3]))
lost = next(i for i, (_, t) in enumerate(journal) if t.startswith("Plant link: connection to"))
back = next(i for i, (_, t) in enumerate(journal) if i > lost and t.startswith("Plant link: back after"))
outage = journal[lost:back + 1]
heard, last = [], None
with open(folder + "/events.mqtt", encoding="utf-8", errors="replace") as f:
    for line in f:
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if line != last:  # at least once: a line whose delivery was not known is sent again
            heard.append((event.get("slot"), event.get("text")))
        last = line
first = heard.index(outage[0]) if outage[0] in heard else -1
arrived = heard[first:first + len(outage)] if first >= 0 else []
print(f"events of the outage:   {len(outage)} in the journal, {len(arrived)} arrived, "
      f"{'all in order' if arrived == outage else 'NOT ALL IN ORDER'}")
print(f"the outage in the journal: {outage[0][1]!r} ... {outage[-1][1]!r}")
if arrived != outage:
    for event in outage:
        print(("   " if event in heard else "no ") + str(event))
sys.exit(0 if arrived == outage else 1)
EOF
