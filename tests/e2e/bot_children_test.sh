#!/usr/bin/env bash
# `--server --bots 2` starts two bot clients that join it, and they end when the server ends:
# when it quits by itself, when it is asked to stop by SIGTERM, and when it is killed without a
# chance to stop them.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/../app/processes.sh"

for round in quits terminated killed; do
    lifetime=30
    [ "$round" = quits ] && lifetime=8
    start_server --bots 2 --quit-after "$lifetime" || fail "the server did not start"
    wait_for "$work/server.json" 15 '.clients == [1, 2]' || fail "$round: the bots did not join"
    children=$(pgrep -P "$server" | tr '\n' ' ')
    [ "$(wc -w <<<"$children")" -eq 2 ] || fail "$round: expected two bot processes, found '$children'"
    # A bot holding a copy of the server's sockets would keep its port taken after it stops.
    sockets() { find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | sort -u; }
    for child in $children; do
        shared=$(comm -12 <(sockets "$server") <(sockets "$child"))
        [ -z "$shared" ] || fail "$round: bot $child holds the server's sockets $shared"
    done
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
    rm -f "$work/server.json" "$work/server.log"
    echo "$round: the bots joined and ended with the server"
done
echo "bot children checks passed"
