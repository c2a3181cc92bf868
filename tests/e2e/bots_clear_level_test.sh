#!/usr/bin/env bash
# A dedicated server started with no option to go on and two bot clients, each a real process
# on loopback: the bots clear level 1 (30 kills), both clients show the server's score board
# with the seconds left before the next level and hold the same scores, each peer's score line
# and status mark its own player, the server goes on to level 2 by itself, where the bots score
# again, and each client's stored best score is its own player's while the server stores none.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/../app/processes.sh"

start_server --seed 7 --quit-after 170 || fail "the server did not start"
declare -A bot_pid
for name in first second; do
    start_bot "$name" --quit-after 170
    bot_pid[$name]=$client
done
wait_for "$work/server.json" 15 '.clients == [1, 2]' || fail "the clients did not join"
echo "both bots joined after $(elapsed) s"

cleared='(.board // "") != ""'
wait_for "$work/server.json" 120 "$cleared" || fail "level 1 was not cleared in time: $(field "$work/server.json" .kills) kills"
[ "$(field "$work/server.json" '.kills >= 30 and .level == 1')" = true ] || fail "the board came before 30 kills or not on level 1"
echo "level 1 cleared after $(elapsed) s"
board=$(field "$work/server.json" .board)
scores='[.players[] | [.name, .score, .alive]] | sort'
server_scores=$(field "$work/server.json" "$scores")
# The board and the scores are replicated by separate messages; they agree within moments.
for name in first second; do
    wait_for "$work/$name.json" 3 "$cleared" || fail "$name client shows no score board"
    wait_for "$work/$name.json" 3 ".board == $board and ($scores) == $server_scores" ||
        fail "$name client's board or scores differ from the server's"
    wait_for "$work/$name.json" 4 '.countdown != null and .countdown >= 1' ||
        fail "$name client shows no countdown to the next level"
done
echo "countdown on every client: $(field "$work/first.json" .countdown) s left"
# Each peer marks exactly its own player, and its score line shows that player's score.
own_mark='[.players[] | select(.own)] | length'
[ "$(field "$work/server.json" "$own_mark")" = 0 ] || fail "the dedicated server marks a player as its own"
for name in first second; do
    wait_for "$work/$name.json" 3 "($own_mark) == 1 and .hud_score == ([.players[] | select(.own) | .score][0])" ||
        fail "$name client's score line is not its own player's: $(field "$work/$name.json" '[.hud_score, .players]')"
done
echo "score board on every peer:"
field "$work/server.json" .board
[ "$(field "$work/server.json" '[.players[].score] | add > 0')" = true ] || fail "the bots scored nothing"

for name in first second; do
    own="Player $(field "$work/$name.json" '.clients[0]')"
    own_score=$(field "$work/server.json" ".players[] | select(.name == \"$own\") | .score")
    [ -n "$own_score" ] || fail "$name client's own character is not on the board"
    best=$(jq '.Score // 0' "$work/$name-prefs/prefs.json" 2>/dev/null)
    [ -n "$best" ] && [ "$best" -ge "$own_score" ] && [ "$best" -gt 0 ] ||
        fail "$name client stored best score '$best', its own score is $own_score"
done

# The cleared level's controller already shows level 2 before the scene is loaded anew; the new
# level's controller is the one without a board.
on_level_2='.level == 2 and .scene == "InGame" and (.board // "") == ""'
wait_for "$work/server.json" 15 "$on_level_2" || fail "the server did not go on to level 2"
for name in first second; do
    wait_for "$work/$name.json" 10 "$on_level_2" || fail "$name client did not reach level 2"
done
echo "level 2 started after $(elapsed) s"
wait_for "$work/server.json" 30 "$on_level_2 and .kills >= 1 and .kills < 30" || fail "no kill on level 2"
echo "first kill on level 2 after $(elapsed) s"
grep -q "Going on to the next level" "$work/server.log" || fail "the server log does not say it went on"

# Each bot writes its last status on the way out, its session ended but its score line still
# there (shown above to be its own player's score); with no restart on the way that score is
# the best its player reached, and the stored best score is that one.
for name in first second; do kill -TERM "${bot_pid[$name]}"; done
for name in first second; do wait "${bot_pid[$name]}"; done
if ! grep -q "Restarting level" "$work/server.log"; then
    for name in first second; do
        own_score=$(field "$work/$name.json" '.hud_score')
        best=$(jq '.Score // 0' "$work/$name-prefs/prefs.json" 2>/dev/null)
        [ -n "$own_score" ] && [ "$best" = "$own_score" ] ||
            fail "$name client stored best score '$best', its own player's score is '$own_score'"
    done
fi
[ "$(jq '.Score // "none"' "$work/server-prefs/prefs.json" 2>/dev/null || echo '"none"')" = '"none"' ] ||
    fail "the dedicated server stored a best score of its own"
echo "end-to-end bot match checks passed in $(elapsed) s"
