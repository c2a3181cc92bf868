#!/usr/bin/env bash
# A dedicated server and the process of its bots map no window, GL or sound library, and the
# server mixes no sound and builds no presentation; a windowed client still binds them.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/processes.sh"

start_server --bots 2 --quit-after 30 || fail "the server did not start"
wait_for "$work/server.json" 20 '.clients == [1, 2] and .scene == "InGame"' || fail "the bots did not join"
bots=$(pgrep -P "$server")
for process in "$server" $bots; do
    maps=$(grep -oE '/[^ ]*(SDL2|libGL|libOpenGL|libopenal|libasound|libpulse|libX11)[^ ]*' "/proc/$process/maps" | sort -u)
    [ -z "$maps" ] || fail "process $process maps: $maps"
done
grep -q "Audio: headless, sounds are silent" "$work/server.log" || fail "the server's audio is not silent"
grep -q "Render scale\|renderer" "$work/server.log" && fail "the server set up a renderer"
echo "the server and its bots load no window, GL or sound library"
