#!/bin/sh
# Runs a test program on a private virtual X display; exits 77 (skipped) when Xvfb is missing.
# Xvfb picks a free display itself (-displayfd), so runs at the same time never share one, and
# does not reset when a test closes its last window (-noreset), so the next test can connect.
# ARENA_XVFB_SCREEN sets the screen's size and depth (1600x900x24 unless set).
# Discovery searches of the programs it runs never leave the loopback network.
export ARENA_DISCOVERY_BROADCAST=127.255.255.255
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIPPED: Xvfb is not installed (apt-get install xvfb); the screenshot test needs a virtual display"
    exit 77
fi
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 "${ARENA_XVFB_SCREEN:-1600x900x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
tries=0
while [ ! -s "$work/display" ]; do
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 100 ]; then
        echo "Xvfb did not start:"
        cat "$work/xvfb.log"
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
# Mesa's llvmpipe draws in software; a machine with a GPU under Xvfb must not try to use it.
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_VIDEODRIVER=x11
"$@"
