#!/usr/bin/env bash
# A dedicated server that nobody has joined holds its level: for 10 s no enemy is sent. A bot
# client that then joins meets the level afresh (no kill, 30 enemies to go) and the enemies
# come; once it has left the server waits again and sends nobody.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/../app/processes.sh"

sent() { grep -c "SpawnEnemy" "$work/server.log" 2>/dev/null; }

start_server --seed 7 --quit-after 60 || fail "the server did not start"
wait_for "$work/server.json" 5 '.scene == "InGame" and .level == 1' || fail "the server did not start its match"
grep -q "Level 1 waits for a player" "$work/server.log" || fail "the server does not say its level waits"
sleep 10
[ "$(sent)" = 0 ] || fail "the empty server sent $(sent) enemies"
[ "$(field "$work/server.json" '.kills == 0 and .enemies_left == 30 and .clients == []')" = true ] ||
    fail "the empty server's level did not hold"
echo "no enemy in the first $(elapsed) s"

start_bot player --quit-after 45
wait_for "$work/player.json" 10 '.scene == "InGame" and (.players | length) == 1' || fail "the bot did not join"
[ "$(field "$work/player.json" '.level == 1 and .kills == 0 and .enemies_left == 30')" = true ] ||
    fail "the joining player met a level already under way: $(field "$work/player.json" '[.kills, .enemies_left]')"
grep -q "A player is in the match: level 1 starts afresh" "$work/server.log" || fail "the server did not start the level"
deadline=$((SECONDS + 10))
while [ "$(sent)" -lt 2 ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
[ "$(sent)" -ge 2 ] || fail "no enemies came once a player was in the match"
echo "enemies came after $(elapsed) s"

kill -TERM "$client"
wait "$client"
wait_until 10 grep -q "The last player left: level 1 is built anew to wait for a player" "$work/server.log" ||
    fail "the server did not go back to waiting"
wait_for "$work/server.json" 5 '.clients == [] and .kills == 0 and .enemies_left == 30' ||
    fail "the server's level was not built anew"
before=$(sent)
sleep 3
[ "$(sent)" = "$before" ] || fail "the server sent enemies with nobody there"
echo "waiting server checks passed in $(elapsed) s"
