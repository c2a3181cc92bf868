#!/usr/bin/env bash
# A dedicated server and two bot clients, each client behind its own impairment relay that loses
# 10% of the datagrams and delays them 100 ± 20 ms both ways (and duplicates and reorders a few):
# the bots clear level 1, and then every client shows the server's score board and the server's
# health and score for every player.
# The bots need longer per kill and dodge worse on a slow network, so the match is lost more often,
# which is no failure of the network: the level is the game's first with its core crystal moved
# into a shielded corner, and a match the bots lose anyway is played once more. A dropped
# connection or a disagreement is never retried.
# usage: impaired_network_test.sh ARENA ARENA_IMPAIRMENT_RELAY
set -uo pipefail
export ARENA_DISCOVERY_BROADCAST=127.255.255.255
arena="$1"
relay="$2"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/app/processes.sh
source "$here/../app/processes.sh"
field() { python3 "$here/status.py" "$work/$1.json" "$2"; }
# Every player as name:health:score, one a line, sorted.
standing() {
    python3 - "$work/$1.json" <<'EOF'
import json, sys
try:
    players = json.load(open(sys.argv[1], encoding="utf-8"))["players"]
except (OSError, ValueError, KeyError):
    sys.exit(0)
for line in sorted(f"{p['name']}:{p['health']}:{p['score']}" for p in players):
    print(line)
EOF
}
show() {
    for file in "$work"/*.json; do echo "== $file"; cat "$file"; done
    for file in "$work"/relay-*.log; do echo "== $file"; cat "$file"; done
}
begun=$SECONDS
elapsed() { echo $((SECONDS - begun)); }
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $deadline ]; do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

lifetime=(--quit-after 150 --data "$here/impaired_network_data")
# Starts the server, a relay for each client and the two bot clients, and waits for the board;
# returns 1 when the bots lose the match first.
play_match() {
    local started=0 attempt seed=1 client
    for attempt in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 20000))
        discovery=$((port + 1))
        "$arena" --server --port "$port" --discovery-port "$discovery" --seed 7 \
            --status-file "$work/server.json" --log-file "$work/server.log" --prefs "$work/server-prefs" \
            "${lifetime[@]}" >/dev/null 2>&1 &
        pids+=($!)
        if wait_until 3 grep -q "Server listening on 0.0.0.0:$port" "$work/server.log" 2>/dev/null; then
            started=1
            break
        fi
    done
    [ "$started" -eq 1 ] || fail "the server did not start"
    relays=()
    for client in first second; do
        "$relay" --forward "127.0.0.1:$port" --loss 0.1 --delay-ms 100 --jitter-ms 20 --duplicate 0.02 \
            --reorder 0.02 --seed "$seed" >"$work/relay-$client.port" 2>"$work/relay-$client.log" &
        pids+=($!)
        relays+=($!)
        seed=$((seed + 1))
        wait_until 3 test -s "$work/relay-$client.port" || fail "the $client relay did not start"
        discovery=$((discovery + 1))
        "$arena" --headless --bot --connect "127.0.0.1:$(cat "$work/relay-$client.port")" \
            --discovery-port "$discovery" --status-file "$work/$client.json" --log-file "$work/$client.log" \
            --prefs "$work/$client-prefs" "${lifetime[@]}" >/dev/null 2>&1 &
        pids+=($!)
    done
    wait_until 30 both_joined || { show; fail "the clients did not join through the relays"; }
    echo "both bots joined through the relays after $(elapsed) s"
    wait_until 100 over || { show; fail "level 1 was not cleared in time: $(field server kills) kills"; }
    grep -q "Lost the connection" "$work"/*.log && { show; fail "a client lost its connection before the board"; }
    cleared server
}
both_joined() { [ "$(field server clients)" = "[1, 2]" ]; }
cleared() { [ -n "$(field "$1" board)" ]; }
over() { cleared server || grep -qE "gameover|Lost the connection" "$work"/*.log; }
if ! play_match; then
    echo "the bots lost the match after $(field server kills) kills in $(elapsed) s; once more"
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    pids=()
    rm -rf "${work:?}"/*
    play_match || { show; fail "the bots lost the match again, after $(field server kills) kills"; }
fi
[ "$(field server kills)" -ge 30 ] || fail "the board came before 30 kills"
[ "$(field server level)" = 1 ] || fail "the board is not level 1's"
echo "level 1 cleared after $(elapsed) s"
board=$(field server board)
# The board, health and scores travel in separate messages, each retransmitted when lost.
agrees() { [ "$(field "$1" board)" = "$board" ] && [ "$(standing "$1")" = "$(standing server)" ]; }
for client in first second; do
    wait_until 5 agrees "$client" || {
        show
        fail "$client client's board, health or scores differ from the server's"
    }
done
echo "every peer shows the server's board, health and scores (name:health:score):"
standing server
[ "$(standing server | wc -l)" -eq 2 ] || fail "the server lists $(standing server | wc -l) players, not 2"
total=0
while IFS=: read -r _ _ score; do total=$((total + score)); done < <(standing server)
[ "$total" -gt 0 ] || fail "the bots scored nothing"

# The relays leave on SIGTERM with what they did to the traffic.
for pid in "${relays[@]}"; do kill -TERM "$pid"; done
for pid in "${relays[@]}"; do wait "$pid" || fail "a relay did not exit 0 on SIGTERM"; done
for client in first second; do
    echo "$client relay:"
    cat "$work/relay-$client.log"
    grep -q "to server: received [1-9].*dropped [1-9]" "$work/relay-$client.log" ||
        fail "the $client relay dropped nothing on the way to the server"
    grep -q "to client: received [1-9].*dropped [1-9]" "$work/relay-$client.log" ||
        fail "the $client relay dropped nothing on the way to the client"
done
echo "end-to-end checks through a bad network passed in $(elapsed) s"
