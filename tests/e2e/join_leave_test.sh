#!/usr/bin/env bash
# Players coming and going during one match of a dedicated server, bots on loopback:
# a bot joins after the first kills and gets the match as it stands (same level, enemies left,
# kills and characters, its own among them); a bot ended by SIGTERM and one killed outright
# (noticed by the transport's timeout) are dropped with their characters; each time play goes
# on and the bots still playing agree with the server.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/../app/processes.sh"

match='{level, enemies_left, kills, players: ([.players[] | "\(.name):\(.score):\(.alive)"] | sort)}'
# Status files are written each at its own moment; the two agree within moments.
agrees_with_server() {
    local ours
    ours=$(field "$work/server.json" "$match")
    [ -n "$ours" ] && [ "$(field "$work/$1.json" "$match")" = "$ours" ]
}
kills() { field "$work/server.json" .kills; }
# Waits until the server has counted $1 more kills than now.
more_kills() {
    local target=$(($(kills) + $1))
    wait_for "$work/server.json" 40 ".kills >= $target" || fail "play stopped at $(kills) kills (waited for $target)"
}
names() { field "$work/$1.json" '[.players[].name] | sort'; }

start_server --seed 7 --quit-after 85 || fail "the server did not start"
start_bot first --quit-after 85
first=$client
wait_for "$work/server.json" 10 '.clients == [1]' || fail "the first bot did not join"
more_kills 3
echo "3 kills with one bot after $(elapsed) s"

start_bot second --quit-after 85
second=$client
wait_for "$work/second.json" 10 '.scene == "InGame" and .clients == [2]' || fail "the second bot did not get into the match"
wait_for "$work/server.json" 5 '.clients == [1, 2]' || fail "the server does not list the second bot"
wait_until 5 agrees_with_server second || fail "the joining bot's match differs from the server's"
[ "$(names second)" = '["Player 1","Player 2"]' ] || fail "the joining bot sees characters $(names second)"
[ "$(field "$work/second.json" '.kills > 0 and .level == 1')" = true ] || fail "the joining bot does not see the level as it stands"
echo "the second bot joined level 1 at $(field "$work/second.json" .kills) kills after $(elapsed) s"
more_kills 2
wait_until 5 agrees_with_server second || fail "the two bots' match differs from the server's"

# Ended by SIGTERM: the bot says goodbye, so the server drops it at once.
kill -TERM "$first"
wait_for "$work/server.json" 5 '.clients == [2] and [.players[].name] == ["Player 2"]' ||
    fail "the server did not drop the bot ended by SIGTERM"
wait_for "$work/second.json" 5 '[.players[].name] == ["Player 2"]' || fail "the first bot's character stayed with the second"
wait "$first"
code=$?
[ "$code" -eq 0 ] || fail "the first bot exited with $code after SIGTERM"
echo "the bot ended by SIGTERM was dropped after $(elapsed) s"
more_kills 2
wait_until 5 agrees_with_server second || fail "after the first bot left, the second bot's match differs from the server's"

# A third bot takes its place; then the second vanishes without a word.
start_bot third --quit-after 85
wait_for "$work/third.json" 10 '.scene == "InGame" and .clients == [3]' || fail "the third bot did not get into the match"
wait_until 5 agrees_with_server third || fail "the third bot's match differs from the server's"
kill -9 "$second"
lost_at=$SECONDS
wait "$second" 2>/dev/null
wait_for "$work/server.json" 20 '.clients == [3] and [.players[].name] == ["Player 3"]' ||
    fail "the server did not drop the killed bot"
wait_for "$work/third.json" 5 '[.players[].name] == ["Player 3"]' || fail "the killed bot's character stayed with the third"
echo "the killed bot was dropped $((SECONDS - lost_at)) s after it vanished"
more_kills 2
wait_until 5 agrees_with_server third || fail "after the second bot vanished, the third bot's match differs from the server's"
# Late calls for despawned bullets are expected and not errors; nothing else went wrong either.
errors=$(grep '\[error\]' "$work/server.log" | head -n 5)
[ -z "$errors" ] || fail "errors on the server: $errors"
echo "join and leave checks passed in $(elapsed) s at $(kills) kills"
