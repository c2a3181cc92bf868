#!/usr/bin/env bash
# A dedicated server killed outright in the middle of a match with two bot clients on loopback:
# each client gives the server up by the transport's timeout, returns to the start menu with
# its 连接超时 notice and no match left, keeps running there, and still leaves cleanly on SIGTERM.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/../app/processes.sh"

start_server --seed 7 --quit-after 60 || fail "the server did not start"
bots=()
for name in first second; do
    start_bot "$name" --quit-after 60
    bots+=("$client")
done
wait_for "$work/server.json" 10 '.clients == [1, 2]' || fail "the bots did not join"
for name in first second; do
    wait_for "$work/$name.json" 5 '.scene == "InGame" and .level == 1' || fail "$name client is not in the match"
done
wait_for "$work/server.json" 30 '.kills >= 1' || fail "no kill before the server was killed"
echo "match under way after $(elapsed) s"

kill -9 "$server"
wait "$server" 2>/dev/null
killed_at=$SECONDS
# The timeout is 5 s; a busy machine may take a few more.
in_menu='.scene == "StartMenu" and .clients == [] and .players == [] and .level == null and .notice == "连接超时"'
for name in first second; do
    wait_for "$work/$name.json" 15 "$in_menu" || fail "$name client did not return to the start menu"
    grep -q "Lost the connection to the server" "$work/$name.log" || fail "$name client's log does not say the server was lost"
done
echo "both clients back in the start menu $((SECONDS - killed_at)) s after the server was killed"

# Still running: the status file is written anew each second.
for name in first second; do rm -f "$work/$name.json"; done
for name in first second; do
    wait_for "$work/$name.json" 3 '.scene == "StartMenu"' || fail "$name client stopped writing its status in the menu"
done
for pid in "${bots[@]}"; do
    kill -TERM "$pid"
    wait "$pid"
    code=$?
    [ "$code" -eq 0 ] || fail "a client exited with $code after SIGTERM in the start menu"
done
echo "server loss checks passed in $(elapsed) s"
