#!/usr/bin/env bash
# Runs a test program on an X screen of its own (Xvfb), where xdotool moves the pointer and types
# as an operator does. Where Xvfb or xdotool is missing the test is skipped (exit 77), saying why.
#   on_x_screen.sh PROGRAM [ARGS...]
set -u
for tool in Xvfb xdotool; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done
work=$(mktemp -d)
# Xvfb finds a free display itself and writes its number once it takes clients.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
finish() {
    kill "$xvfb" 2> /dev/null
    wait "$xvfb" 2> /dev/null
    rm -rf "$work"
}
trap finish EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "SKIP: Xvfb did not start:"
    cat "$work/xvfb.log"
    exit 77
fi
DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb "$@"
