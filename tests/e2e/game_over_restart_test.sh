#!/usr/bin/env bash
# A match lost by the shattered core crystal, and the restart a dedicated server does by itself:
# a dedicated server and two bot clients on loopback play a one-level catalogue whose middle
# enemy entry is walled in by three crystals, so the enemies coming in there shoot one within
# seconds (each crystal's four guard shards take a shot first). Every peer shows the game over;
# 5 s later the server restarts the level, where every character has full health and no score,
# 30 enemies are to go, on the same level. The bots score before the game over, so the reset of
# the scores is seen; a restarted match whose first status already shows a kill is too late to
# see it, and the next game over is waited for.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/../app/processes.sh"

# Row 0 is the far wall's row with the entries in columns 1, 6 and 11; the players start in
# rows 11 and 12.
mkdir -p "$work/data/TextData"
{
    echo '{"mapInfo": [{"id": 1, "type": 1, "name": "Caged entry", "mapArray": ['
    echo '"0,0,0,0,0,11,0,11,0,0,0,0,0",'
    echo '"0,0,0,0,0,0,11,0,0,0,0,0,0",'
    for row in $(seq 2 12); do
        printf '"0,0,0,0,0,0,0,0,0,0,0,0,0"%s\n' "$([ "$row" -lt 12 ] && echo ,)"
    done
    echo ']}]}'
} >"$work/data/TextData/Map.txt"

start_server --data "$work/data" --seed 7 --quit-after 85 || fail "the server did not start"
for name in first second; do start_bot "$name" --quit-after 85; done
wait_for "$work/server.json" 15 '.clients == [1, 2] and (.players | length) == 2' || fail "the bots did not join"
echo "both bots joined after $(elapsed) s"

written_after_restart() { [ "$work/$1.json" -nt "$work/restart-seen" ] && [ "$(field "$work/$1.json" "$2")" = true ]; }
roster='[.players[] | "\(.name):\(.health):\(.score):\(.alive)"] | sort | join(" ")'
fresh='[.players[] | .health == 10 and .score == 0 and .alive] | all'
seen=0
declare -A shown=([first]=0 [second]=0)
for cycle in 1 2 3; do
    wait_for "$work/server.json" 30 '.game_over == true' || fail "no game over on the server"
    at_game_over=$(field "$work/server.json" "$roster")
    scored=$(field "$work/server.json" '[.players[].score] | add > 0')
    echo "game over $cycle after $(elapsed) s: $at_game_over"
    # A client shows the game over until the restart, 5 s on the server; a loaded machine may
    # write its status too late for one of them, so any game over seen counts.
    for name in first second; do
        wait_for "$work/$name.json" 3 '.game_over == true and .scene == "InGame"' && shown[$name]=1
    done
    wait_for "$work/server.json" 8 '.game_over == false' || fail "the server did not restart the lost match"
    touch "$work/restart-seen"
    restarted=$(cat "$work/server.json")
    echo "restarted after $(elapsed) s: $(field <(echo "$restarted") "$roster"), $(field <(echo "$restarted") .kills) kills"
    [ "$(field <(echo "$restarted") '.level == 1 and .scene == "InGame" and (.players | length) == 2')" = true ] ||
        fail "the restarted match is not level 1 with both characters"
    for name in first second; do
        # Only a status written after the server's restart can show the client's; the game over
        # reaches a client before the restart does.
        wait_until 5 written_after_restart "$name" '.game_over == false and .scene == "InGame" and .level == 1' ||
            fail "$name client did not follow the restart"
        [ "$(field "$work/$name.json" ".kills > 0 or ($fresh)")" = true ] ||
            fail "$name client shows characters not reset: $(field "$work/$name.json" "$roster")"
    done
    [ "$(field <(echo "$restarted") '.kills')" = 0 ] || continue
    [ "$(field <(echo "$restarted") "($fresh) and .enemies_left == 30")" = true ] ||
        fail "after the restart: $(field <(echo "$restarted") "$roster"), $(field <(echo "$restarted") .enemies_left) enemies left"
    [ "$scored" = true ] && seen=1
    [ "$seen" -eq 1 ] && [ "${shown[first]}" -eq 1 ] && [ "${shown[second]}" -eq 1 ] && break
done
for name in first second; do
    [ "${shown[$name]}" -eq 1 ] || fail "$name client never showed the game over"
done
[ "$seen" -eq 1 ] || fail "no restart came after a game over with a score and before the first kill"
grep -q "gameover" "$work/server.log" || fail "the server log has no game over"
grep -q "Restarting level 1 after the game over" "$work/server.log" || fail "the server log does not say it restarted"
grep -q "restart,is server:True" "$work/server.log" || fail "the server did not run the restart"
echo "game over and restart checks passed in $(elapsed) s"
