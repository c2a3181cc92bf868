#!/usr/bin/env bash
# A dedicated server and two bot clients, each a real process on loopback: the bots clear
# level 1 (30 kills), both clients show the server's score board and hold the same scores,
# each client has stored a best score, and with --auto-next the server goes on to level 2,
# where the bots score again.
set -uo pipefail
arena="$1"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    # Each process leaves cleanly on SIGTERM; one still there after that is killed.
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for _ in $(seq 30); do
        [ -z "$(jobs -rp)" ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for file in "$work"/*.json; do echo "== $file"; cat "$file"; echo; done
    for file in "$work"/*.log; do echo "== $file"; tail -n 20 "$file"; done
    exit 1
}
field() { python3 "$here/status.py" "$work/$1.json" "$2"; }
begun=$SECONDS
elapsed() { echo $((SECONDS - begun)); }

# Waits up to $1 seconds until the command after it succeeds, polling five times a second.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $deadline ]; do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

lifetime=(--quit-after 170)
started=0
for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    discovery=$((port + 1))
    "$arena" --server --auto-next --port "$port" --discovery-port "$discovery" --seed 7 \
        --status-file "$work/server.json" --log-file "$work/server.log" --prefs "$work/server-prefs" \
        "${lifetime[@]}" >/dev/null 2>&1 &
    pids+=($!)
    if wait_until 3 grep -q "Server listening on 0.0.0.0:$port" "$work/server.log" 2>/dev/null; then
        started=1
        break
    fi
done
[ "$started" -eq 1 ] || fail "the server did not start"
for client in first second; do
    discovery=$((discovery + 1))
    "$arena" --headless --bot --connect "127.0.0.1:$port" --discovery-port "$discovery" \
        --status-file "$work/$client.json" --log-file "$work/$client.log" --prefs "$work/$client-prefs" \
        "${lifetime[@]}" >/dev/null 2>&1 &
    pids+=($!)
done
both_joined() { [ "$(field server clients)" = "[1, 2]" ]; }
wait_until 15 both_joined || fail "the clients did not join"
echo "both bots joined after $(elapsed) s"

cleared() { [ -n "$(field "$1" board)" ]; }
wait_until 120 cleared server || fail "level 1 was not cleared in time: $(field server kills) kills"
[ "$(field server kills)" -ge 30 ] || fail "the board came before 30 kills"
[ "$(field server level)" = 1 ] || fail "the board is not level 1's"
echo "level 1 cleared after $(elapsed) s"
board=$(field server board)
scores=$(field server players)
# The board and the scores are replicated by separate messages; they agree within moments.
same_as_server() { [ "$(field "$1" board)" = "$board" ] && [ "$(field "$1" players)" = "$scores" ]; }
for client in first second; do
    wait_until 3 cleared "$client" || fail "$client client shows no score board"
    wait_until 3 same_as_server "$client" || fail "$client client's board or scores differ from the server's"
done
echo "score board on every peer:"
echo "$board"
total=0
while IFS=: read -r _ score _; do total=$((total + score)); done <<<"$scores"
[ "$total" -gt 0 ] || fail "the bots scored nothing"

for client in first second; do
    own="Player $(field "$client" clients | tr -d '[]')"
    own_score=$(echo "$scores" | grep "^$own:" | cut -d: -f2)
    [ -n "$own_score" ] || fail "$client client's own character is not on the board"
    best=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("Score", 0))' \
        "$work/$client-prefs/prefs.json" 2>/dev/null)
    [ -n "$best" ] && [ "$best" -ge "$own_score" ] && [ "$best" -gt 0 ] ||
        fail "$client client stored best score '$best', its own score is $own_score"
done

# The cleared level's controller already shows level 2 before the scene is loaded anew; the new
# level's controller is the one without a board.
on_level_2() { [ "$(field "$1" level)" = 2 ] && [ "$(field "$1" scene)" = InGame ] && [ -z "$(field "$1" board)" ]; }
wait_until 15 on_level_2 server || fail "the server did not go on to level 2"
for client in first second; do
    wait_until 10 on_level_2 "$client" || fail "$client client did not reach level 2"
done
echo "level 2 started after $(elapsed) s"
level_2_kill() { on_level_2 server && [ "$(field server kills)" -ge 1 ] && [ "$(field server kills)" -lt 30 ]; }
wait_until 30 level_2_kill || fail "no kill on level 2"
echo "first kill on level 2 after $(elapsed) s"
grep -q "Going on to the next level" "$work/server.log" || fail "the server log does not say it went on"
echo "end-to-end bot match checks passed in $(elapsed) s"
