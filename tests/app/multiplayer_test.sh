#!/usr/bin/env bash
# Starts the real executable as a dedicated server and two headless clients on loopback and
# reads their status files: both clients join and reach the game scene, the server lists
# them, and a client that vanishes is dropped by the server within the transport timeout.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/processes.sh"

# The status file's fields; later fields may join, so each is read on its own.
spawned() { sed -n 's/.*"spawned_objects":\([0-9]*\).*/\1/p' "$1" 2>/dev/null; }

common=(--prefs "$work/prefs" --quit-after 60)
start_server --quit-after 60 || fail "the server did not start"

"$arena" --headless --connect 127.0.0.1 --port "$port" --status-file "$work/first.json" \
    --log-file "$work/first.log" "${common[@]}" >/dev/null 2>&1 &
first=$!
pids+=($first)
wait_for_scene "$work/first.json" 10 1 InGame ||
    fail "first client: $(cat "$work/first.json" 2>/dev/null)"
"$arena" --headless --connect "127.0.0.1:$port" --status-file "$work/second.json" \
    --log-file "$work/second.log" "${common[@]}" >/dev/null 2>&1 &
second=$!
pids+=($second)
wait_for_scene "$work/second.json" 10 2 InGame ||
    fail "second client: $(cat "$work/second.json" 2>/dev/null)"
wait_for_scene "$work/server.json" 5 1,2 InGame || fail "server: $(cat "$work/server.json" 2>/dev/null)"
# Every peer holds the server's spawned objects. Enemies and their bullets come and go during
# play and each status file is written at its own moment, so the counts may differ by a few.
close_to_server() {
    local server client
    server=$(spawned "$work/server.json")
    client=$(spawned "$1")
    [ -n "$server" ] && [ -n "$client" ] && [ $((client - server)) -le 4 ] && [ $((server - client)) -le 4 ]
}
sleep 1.5
[ -n "$(spawned "$work/server.json")" ] || fail "no spawned_objects field"
[ "$(spawned "$work/server.json")" -gt 10 ] || fail "the server spawned no level: $(cat "$work/server.json")"
close_to_server "$work/first.json" && close_to_server "$work/second.json" ||
    fail "spawned objects differ: $(cat "$work"/*.json)"

# The first client vanishes without a word; the server notices by its timeout (5 s, longer
# when the machine is busy).
kill -9 "$first"
wait_for_scene "$work/server.json" 20 2 InGame ||
    fail "server after the first client vanished: $(cat "$work/server.json" 2>/dev/null)"
grep -q '\[error\]' "$work/server.log" && fail "errors on the server"
echo "multiplayer checks passed"
