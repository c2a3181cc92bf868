#!/usr/bin/env bash
# Runs the real executable headless: a normal launch reaches the start menu and exits 0 on
# time; a missing or broken catalogue and a bad option stop the launch with exit code 2.
set -uo pipefail
export ARENA_DISCOVERY_BROADCAST=127.255.255.255
arena="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$arena" --headless --quit-after 1 --prefs "$work/prefs" --log-file "$work/run.log" >"$work/out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "normal launch exited $rc: $(cat "$work/out")"
grep -q '\[info\] Loaded scene StartMenu' "$work/run.log" || fail "start menu not loaded"
grep -q '\[info\] Loaded level catalogue .*: 35 levels' "$work/run.log" || fail "catalogue not loaded"
grep -q '\[error\]' "$work/run.log" && fail "errors in a normal launch: $(grep error "$work/run.log")"

mkdir -p "$work/empty/TextData"
"$arena" --headless --quit-after 5 --data "$work/empty" --prefs "$work/prefs" >"$work/out" 2>&1
rc=$?
[ "$rc" -eq 2 ] || fail "missing catalogue exited $rc"
[ "$(grep -c '\[error\]' "$work/out")" -eq 1 ] || fail "expected one error line: $(cat "$work/out")"
grep -q "Cannot read $work/empty/TextData/Map.txt" "$work/out" || fail "error does not name the file"

printf '{"mapInfo": [\n  {"id": 1 "type": 1}\n]}' >"$work/empty/TextData/Map.txt"
"$arena" --headless --quit-after 5 --data "$work/empty" --prefs "$work/prefs" >"$work/out" 2>&1
rc=$?
[ "$rc" -eq 2 ] || fail "broken catalogue exited $rc"
grep -q 'is not valid JSON at byte 30 (line 2, column 17): syntax error while parsing object' "$work/out" || fail "no byte offset: $(cat "$work/out")"

"$arena" --no-such-option >"$work/out" 2>&1
rc=$?
[ "$rc" -eq 2 ] || fail "bad option exited $rc"
"$arena" --version | grep -q '^arena ' || fail "no version"
echo "launch checks passed"
