#!/usr/bin/env bash
# A dedicated server with one headless client on loopback: the status files carry the match
# (level, enemies left, kills, players with ping), SIGTERM ends the server with exit code 0 and
# a clean disconnect the client reports at once (long before its timeout), and SIGINT ends the
# client with exit code 0 too.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/processes.sh"

common=(--prefs "$work/prefs" --quit-after 60)
start_server --quit-after 60 || fail "the server did not start"
"$arena" --headless --connect "127.0.0.1:$port" --discovery-port $((port + 1)) --status-file "$work/client.json" \
    --log-file "$work/client.log" "${common[@]}" >/dev/null 2>&1 &
client=$!
pids+=($client)

match='.scene == "InGame" and .level == 1 and .enemies_left == 30 and .kills == 0 and (.players | length) == 1'
player='.players[0] | .name == "Player 1" and .health == 10 and .score == 0 and .alive == true'
wait_for "$work/server.json" 10 "$match and ($player) and (.players[0].ping_ms | type) == \"number\"" ||
    fail "server status: $(cat "$work/server.json" 2>/dev/null)"
wait_for "$work/client.json" 5 "$match and ($player) and (.players[0].ping_ms | type) == \"number\"" ||
    fail "client status: $(cat "$work/client.json" 2>/dev/null)"

kill -TERM "$server"
wait "$server"
code=$?
[ "$code" -eq 0 ] || fail "the server exited with $code after SIGTERM"
grep -q "Received SIGTERM, shutting down" "$work/server.log" || fail "no shutdown line on the server"
# A clean disconnect arrives at once; a lost one would take the 5 s timeout.
wait_for "$work/client.json" 3 '.scene == "StartMenu" and .level == null and .players == []' ||
    fail "the client did not return to the menu: $(cat "$work/client.json" 2>/dev/null)"
grep -q "The server ended the session" "$work/client.log" || fail "the client saw no clean disconnect"

kill -INT "$client"
wait "$client"
code=$?
[ "$code" -eq 0 ] || fail "the client exited with $code after SIGINT"
grep -q "Received SIGINT, shutting down" "$work/client.log" || fail "no shutdown line on the client"
grep -q '\[error\]' "$work/server.log" "$work/client.log" && fail "errors in the logs"
echo "status and signal checks passed"
