# Shared by the tests that start the real executable: a work folder, the started processes
# (killed on exit), a failure that shows every log, and readers of the status file.
# Sourced after `arena="$1"`; callers append each started process to pids.
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for file in "$work"/*.log; do echo "== $file"; tail -n 20 "$file"; done
    exit 1
}
clients() { sed -n 's/.*"clients":\[\([^]]*\)\].*/\1/p' "$1" 2>/dev/null; }
scene() { sed -n 's/.*"scene":"\([^"]*\)".*/\1/p' "$1" 2>/dev/null; }
# Waits up to $2 seconds until status file $1 shows clients $3 in scene $4.
wait_for_scene() {
    local deadline=$((SECONDS + $2))
    while [ $SECONDS -lt $deadline ]; do
        [ "$(clients "$1")" = "$3" ] && [ "$(scene "$1")" = "$4" ] && return 0
        sleep 0.2
    done
    return 1
}
