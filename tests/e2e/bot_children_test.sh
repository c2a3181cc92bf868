#!/usr/bin/env bash
# `--server --bots 2` starts two bot clients that join it, and they end when the server ends:
# when it quits by itself, when it is asked to stop by SIGTERM, and when it is killed without a
# chance to stop them.
set -uo pipefail
arena="$1"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill -9 "$server" 2>/dev/null
    { wait; } 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    cat "$work/server.json" 2>/dev/null
    tail -n 20 "$work"/*.log* 2>/dev/null
    exit 1
}
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $deadline ]; do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
field() { python3 "$here/status.py" "$work/server.json" "$1"; }
both_joined() { [ "$(field clients)" = "[1, 2]" ]; }

for round in quits terminated killed; do
    lifetime=30
    [ "$round" = quits ] && lifetime=8
    started=0
    for attempt in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 20000))
        "$arena" --server --bots 2 --port "$port" --discovery-port $((port + 1)) --prefs "$work/prefs" \
            --status-file "$work/server.json" --log-file "$work/server.log" --quit-after "$lifetime" >/dev/null 2>&1 &
        server=$!
        if wait_until 3 grep -q "Server listening on 0.0.0.0:$port" "$work/server.log" 2>/dev/null; then
            started=1
            break
        fi
    done
    [ "$started" -eq 1 ] || fail "the server did not start"
    wait_until 15 both_joined || fail "$round: the bots did not join"
    children=$(pgrep -P "$server" | tr '\n' ' ')
    [ "$(echo $children | wc -w)" -eq 2 ] || fail "$round: expected two bot processes, found '$children'"
    [ "$round" = terminated ] && kill -TERM "$server"
    [ "$round" = killed ] && kill -9 "$server"
    # A child that has ended but is not reaped yet counts as gone.
    gone() {
        local child state
        for child in $children; do
            state=$(sed -n 's/^[0-9]* (.*) \([A-Z]\).*/\1/p' "/proc/$child/stat" 2>/dev/null)
            [ -n "$state" ] && [ "$state" != Z ] && return 1
        done
        return 0
    }
    wait_until 15 gone || fail "$round: bot processes $children outlived the server"
    { wait "$server"; } 2>/dev/null
    server=""
    rm -f "$work/server.json" "$work/server.log"
    echo "$round: the bots joined and ended with the server"
done
echo "bot children checks passed"
