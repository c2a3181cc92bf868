#!/usr/bin/env bash
# A server's --max-players is kept: its --bots leave a place for a person, and the player past the
# limit is refused at once and is shown why.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/processes.sh"

start_server --max-players 3 --bots 3 --quit-after 60 || fail "the server did not start"
wait_for "$work/server.json" 20 '.clients | length == 2' || fail "expected two of the three bots to join"
grep -q "Starting 2 of the 3 bots" "$work/server.log" || fail "the server did not say why it started fewer bots"

start_bot third
wait_for "$work/third.json" 20 '.scene == "InGame"' || fail "the third player did not get the place kept for a person"
wait_for "$work/server.json" 5 '.clients | length == 3' || fail "the server does not count three players"

start_bot fourth
asked=$SECONDS
wait_for "$work/fourth.json" 3 '.notice | contains("服务器已满（最多 3 人）")' ||
    fail "the fourth player was not shown that the server is full within 3 s"
grep -q "Connection refused by the server: it is full" "$work/fourth.log" || fail "the fourth player's log does not say why"
[ "$(field "$work/fourth.json" .scene)" = '"StartMenu"' ] || fail "the refused player left the start menu"
[ "$(field "$work/server.json" '.clients | length')" = 3 ] || fail "the refusal changed the server's players"
echo "refused after at most $((SECONDS - asked)) s, with the reason shown"
echo "capacity checks passed"
