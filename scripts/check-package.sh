#!/usr/bin/env bash
# The Debian package as an operator's machine meets it: lintian (no errors), the desktop entry and
# the AppStream data valid, installed with dpkg, the installed console started offscreen on the
# installed simulator and ended with SIGTERM as a shutdown ends it (exit 0, settings and journal
# written), removed with dpkg, leaving the user's files. Needs root (or sudo) for dpkg.
#   scripts/check-package.sh [build folder]        after `make package`
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
shopt -s nullglob
packages=("$build"/dalmora_*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "want one dalmora_*.deb in $build, found ${#packages[@]}" >&2; exit 1; }
deb=${packages[0]}
id=com.example.dalmora.Dalmora
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== lintian $(basename "$deb")"
lintian --fail-on error --info "$deb"

echo "== desktop entry and AppStream data"
unpacked=$(mktemp -d)
home=$(mktemp -d)
sim=""
console=""
cleanup() {
    [ -n "$console" ] && kill "$console" 2>/dev/null
    [ -n "$sim" ] && kill "$sim" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$unpacked" "$home"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/$id.metainfo.xml"

echo "== dpkg -i"
"${as_root[@]}" dpkg -i "$deb"
[ -x /usr/bin/dalmora ] && [ -x /usr/bin/dalmora-meter-sim ] || fail "the programs are not in /usr/bin"
[ -f /usr/share/dalmora/Picture/StartGif.gif ] || fail "no pictures in /usr/share/dalmora"

echo "== the installed console, offscreen, on the installed simulator"
data=$home/.local/share/Dalmora
mkdir -p "$data"
dalmora-meter-sim --config /usr/share/dalmora/sample-meters.json --link "$data/COM1" > "$home/sim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do [ -e "$data/COM1" ] && break; sleep 0.1; done
[ -e "$data/COM1" ] || fail "the installed simulator did not come up: $(cat "$home/sim.log")"
env -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen dalmora > "$home/console.log" 2>&1 &
console=$!
events="$data/Events $(date +%y%m%d).log"
# The splash takes six seconds; the main window's load writes the settings and the journal.
for _ in $(seq 200); do grep -q " started on COM1" "$events" 2>/dev/null && break; sleep 0.1; done
grep -q " started on COM1 19200,N,8,2, port open" "$events" 2>/dev/null \
    || fail "the console did not start on the simulator: $(cat "$home/console.log" "$events" 2>/dev/null)"
sleep 2
kill -0 "$console" 2>/dev/null || fail "the console ended by itself: $(cat "$home/console.log")"
kill -TERM "$console"
status=0
wait "$console" || status=$?
console=""
[ "$status" -eq 0 ] || fail "the console ended with $status on SIGTERM: $(cat "$home/console.log")"
grep -q "Dalmora ended" "$events" || fail "no end in the journal: $(cat "$events")"
[ "$(stat -c %s "$data/User Setting.ini")" -eq 1024 ] || fail "the settings file was not written"
kill "$sim"; wait "$sim" 2>/dev/null || true; sim=""

echo "== dpkg -r"
"${as_root[@]}" dpkg -r dalmora
[ ! -e /usr/bin/dalmora ] && [ ! -e /usr/share/dalmora ] || fail "files left after removal"
[ -f "$data/User Setting.ini" ] || fail "removal took the user's files"
echo "== package checked: $(basename "$deb")"
