#!/usr/bin/env bash
# An operator steers a dedicated server through its standard input, with a bot playing:
# settings from --config with a command-line option over one of them, a second player refused
# by the player limit with the reason on its menu, then status, players, level, next, restart,
# say, a bad command and kick, each answered on stdout and seen by the bot; quit exits 0.
# A server whose input ends goes on, and SIGTERM still ends it.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/processes.sh"

answers="$work/server.out"
# Waits up to $1 seconds until the server's answers hold a line matching $2.
answered() { wait_until "$1" grep -qs -- "$2" "$answers" || fail "no answer matching '$2'"; }
say() { echo "$1" >&3; }

mkfifo "$work/console"
for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    cat >"$work/config.json" <<JSON
{"port": $port, "discovery_port": $((port + 1)), "server_name": "Console Arena", "level": 2,
 "max_players": 1, "status_file": "$work/server.json", "log_file": "$work/server.log",
 "prefs": "$work/server-prefs"}
JSON
    "$arena" --server --config "$work/config.json" --level 4 --quit-after 60 <"$work/console" >"$answers" 2>&1 &
    server=$!
    pids+=("$server")
    exec 3>"$work/console"
    wait_until 4 grep -qs "Server listening on 0.0.0.0:$port" "$work/server.log" && break
    exec 3>&-
    kill -9 "$server" 2>/dev/null
    server=
done
[ -n "$server" ] || fail "the server did not start"
grep -q "The console reads commands" "$work/server.log" || fail "the server does not read its input"

start_bot alice --name Alice --quit-after 60
wait_for "$work/alice.json" 10 '.scene == "InGame" and .clients == [1]' || fail "the bot did not get into the match"
[ "$(field "$work/alice.json" .level)" = 4 ] || fail "the command line's --level did not win over the config file"
start_bot bob --name Bob --quit-after 60
wait_for "$work/bob.json" 10 '.notice == "连接被拒绝：服务器已满（最多 1 人）"' ||
    fail "the player over the limit was not told the server is full"
echo "config and player limit checked after $(elapsed) s"

say status
answered 5 '^level 4, enemies left [0-9]*, players 1'
answered 2 '^  1 Alice: health [0-9]*, score [0-9]*\(, down\)\?, ping [0-9]* ms$'
say players
answered 5 '^  1 Alice 127\.0\.0\.1:[0-9]* ping [0-9]* ms$'

say "level 3"
answered 5 '^going to level 3$'
wait_for "$work/alice.json" 10 '.level == 3 and .scene == "InGame"' || fail "level 3 did not reach the bot"
say next
answered 5 '^going on to level 4$'
wait_for "$work/alice.json" 10 '.level == 4' || fail "next did not reach the bot"
say restart
answered 5 '^restarting level 4$'
say "say 大家好"
answered 5 '^said to 1 players: 大家好$'
wait_until 5 grep -q "The server says: 大家好" "$work/alice.log" || fail "the bot was not shown the message"
say "level 36"
answered 5 '^level needs a number from 1 to 35$'
say "fly away"
answered 5 '^unknown command "fly"; help lists the commands$'
say "kick 7"
answered 5 '^no remote client 7'
echo "commands answered and seen by the bot after $(elapsed) s"

say "kick 1"
answered 5 '^client 1 (Alice) sent away$'
wait_for "$work/alice.json" 10 '.scene == "StartMenu" and .notice == "你被服务器请出了比赛"' ||
    fail "the kicked bot was not told why"
wait_for "$work/server.json" 5 '.clients == []' || fail "the server still lists the kicked bot"
grep -q "Console answer: client 1 (Alice) sent away" "$work/server.log" || fail "the answers are not in the log"

say quit
answered 5 '^shutting down$'
wait "$server"
code=$?
[ "$code" -eq 0 ] || fail "quit exited with $code"
exec 3>&-
echo "kick and quit after $(elapsed) s"

# The end of the input ends the console only.
port=$((port + 10))
: | "$arena" --server --port "$port" --discovery-port $((port + 1)) --log-file "$work/eof.log" \
    --prefs "$work/eof-prefs" --quit-after 30 >/dev/null 2>&1 &
eof=$!
pids+=("$eof")
wait_until 5 grep -qs "The console's input ended; the server goes on" "$work/eof.log" || fail "the end of input was not noticed"
sleep 1
kill -0 "$eof" 2>/dev/null || fail "the server ended with its input"
kill -TERM "$eof"
wait_until 2 bash -c "! kill -0 $eof 2>/dev/null" || fail "SIGTERM did not end the server within a second or two"
wait "$eof"
code=$?
[ "$code" -eq 0 ] || fail "the server exited with $code after SIGTERM"
echo "PASS after $(elapsed) s"
