#!/usr/bin/env bash
# Run on a virtual display: the window's size is saved (with the keys) in $XDG_CONFIG_HOME/arena
# at exit and opens the next run's window, a size given on the command line wins over the saved one, and
# an unreadable settings file is reported and ignored, and a saved render scale is used unless
# the command line gives one for the run. The size a run used is read from the screenshot of its
# last frame, the render scale from its log.
set -uo pipefail
export ARENA_DISCOVERY_BROADCAST=127.255.255.255
arena="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/arena/settings.json"
fail() {
    echo "FAIL: $*"
    tail -n 20 "$work/run.log" 2>/dev/null
    exit 1
}
run() {  # screenshot name, extra options...
    local shot="$work/$1.png"
    shift
    rm -f "$work/run.log"
    "$arena" --prefs "$work/prefs" --quit-after 1 --screenshot "$shot" --log-file "$work/run.log" "$@" \
        >/dev/null 2>&1 || fail "the run with $* failed"
}
# Width x height from the PNG header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}'; }

run first --size 800x600
[ "$(png_size "$work/first.png")" = "800x600" ] || fail "first window: $(png_size "$work/first.png")"
[ "$(jq -c .window "$settings")" = '{"fullscreen":false,"height":600,"width":800}' ] ||
    fail "saved: $(cat "$settings")"
[ "$(jq -r .controls.fire "$settings")" = "Space" ] || fail "the keys were not saved: $(cat "$settings")"

run second
[ "$(png_size "$work/second.png")" = "800x600" ] || fail "the saved size was not used: $(png_size "$work/second.png")"

run third --size 640x480
[ "$(png_size "$work/third.png")" = "640x480" ] || fail "the command line lost: $(png_size "$work/third.png")"
[ "$(jq -c .window.width "$settings")" = "640" ] || fail "saved after the third run: $(cat "$settings")"

echo "{ torn" >"$settings"
run fourth
[ "$(png_size "$work/fourth.png")" = "1280x720" ] || fail "a torn file gave $(png_size "$work/fourth.png")"
[ "$(grep -c "Ignoring the settings" "$work/run.log")" = "1" ] || fail "the torn file was not reported once"
[ "$(jq -c .window.width "$settings")" = "1280" ] || fail "the torn file was not replaced: $(cat "$settings")"
ls "$XDG_CONFIG_HOME/arena" | grep -q '\.tmp' && fail "a temporary file was left"

jq '.window.render_scale = 0.75' "$settings" >"$work/edited.json" && mv "$work/edited.json" "$settings"
run fifth
grep -q "Render scale 0.75" "$work/run.log" || fail "the saved render scale was not used"
[ "$(png_size "$work/fifth.png")" = "1280x720" ] || fail "a render scale changed the picture: $(png_size "$work/fifth.png")"
run sixth --render-scale 0.25
grep -q "Render scale 0.25" "$work/run.log" || fail "the command line's render scale lost"
[ "$(jq -c .window.render_scale "$settings")" = "0.75" ] || fail "the run's render scale was saved: $(cat "$settings")"
echo "window settings checks passed"
