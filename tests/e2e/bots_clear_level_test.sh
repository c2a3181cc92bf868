#!/usr/bin/env bash
# A dedicated server and two bot clients, each a real process on loopback: the bots clear
# level 1 (30 kills), both clients show the server's score board and hold the same scores,
# each client has stored a best score, and with --auto-next the server goes on to level 2,
# where the bots score again.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/../app/processes.sh"

start_server --auto-next --seed 7 --quit-after 170 || fail "the server did not start"
for name in first second; do start_bot "$name" --quit-after 170; done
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
echo "end-to-end bot match checks passed in $(elapsed) s"
