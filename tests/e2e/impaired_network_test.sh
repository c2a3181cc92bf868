#!/usr/bin/env bash
# A dedicated server and two bot clients, each client behind its own impairment relay that loses
# 10% of the datagrams and delays them 100 ± 20 ms both ways (and duplicates and reorders a few):
# the bots clear level 1, and then every client shows the server's score board and the server's
# health and score for every player.
# The bots need longer per kill and dodge worse on a slow network, so the match is lost more often,
# which is no failure of the network: the level is the game's first with its core crystal moved
# into a shielded corner. A match the bots lose anyway is played once more and said so; a lost
# connection or a disagreement is never retried.
# usage: impaired_network_test.sh ARENA ARENA_IMPAIRMENT_RELAY
set -uo pipefail
arena="$1"
relay="$2"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/app/processes.sh
source "$here/../app/processes.sh"
# Every player of peer $1 as [name, health, score], sorted.
standing() { field "$work/$1.json" '[.players[] | [.name, .health, .score]] | sort'; }
board() { field "$work/$1.json" '.board'; }
cleared() { [ "$(field "$work/$1.json" '.board | length > 0')" = true ]; }
both_joined() { [ "$(field "$work/server.json" '.clients')" = "[1,2]" ]; }
over() { cleared server || grep -qE "gameover|Lost the connection" "$work"/*.log; }

lifetime=(--quit-after 150 --data "$here/impaired_network_data")
# Starts the server, a relay for each client and the two bot clients, and waits for the board;
# returns 1, saying why, when the bots lose the match.
play_match() {
    local seed=1 client discovery
    start_server --seed 7 "${lifetime[@]}" || fail "the server did not start"
    discovery=$((port + 1))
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
    wait_until 30 both_joined || fail "the clients did not join through the relays"
    echo "both bots joined through the relays after $(elapsed) s"
    wait_until 100 over || fail "level 1 was not cleared in time: $(field "$work/server.json" .kills) kills"
    grep -q "Lost the connection" "$work"/*.log &&
        fail "a client lost its connection after $(field "$work/server.json" .kills) kills in $(elapsed) s"
    cleared server && return 0
    echo "the bots lost the match after $(field "$work/server.json" .kills) kills in $(elapsed) s"
    return 1
}
# The bots may lose a match now and then (the level's enemies are random); that is no network
# fault, so a lost match is played again, up to three in all.
attempt=1
until play_match; do
    [ "$attempt" -lt 3 ] || fail "the bots lost $attempt matches in a row"
    attempt=$((attempt + 1))
    echo "once more"
    # Every process here leaves at once on SIGTERM.
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    wait 2>/dev/null
    pids=()
    rm -rf "${work:?}"/*
done
[ "$(field "$work/server.json" '.kills >= 30 and .level == 1')" = true ] || fail "the board is not level 1's after 30 kills"
echo "level 1 cleared after $(elapsed) s"
# The board, health and scores travel in separate messages, each retransmitted when lost.
agrees() { [ "$(board "$1")" = "$(board server)" ] && [ "$(standing "$1")" = "$(standing server)" ]; }
for client in first second; do
    wait_until 5 agrees "$client" || fail "$client client's board, health or scores differ from the server's"
done
grep -q "disconnected" "$work/server.log" && fail "the server lost a client"

echo "every peer shows the server's board, health and scores ([name, health, score]):"
standing server
[ "$(field "$work/server.json" '.players | length')" = 2 ] || fail "the server does not list 2 players"
[ "$(field "$work/server.json" '[.players[].score] | add')" -gt 0 ] || fail "the bots scored nothing"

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
