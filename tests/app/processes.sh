# Shared by the tests that start the real executable: a work folder, the started processes
# (killed on exit), a failure that shows every log, and readers of the status file.
# Sourced after `arena="$1"`; callers append each started process to pids.
# Discovery searches never leave the loopback network.
export ARENA_DISCOVERY_BROADCAST=127.255.255.255
work=$(mktemp -d)
begun=$SECONDS
elapsed() { echo $((SECONDS - begun)); }
pids=()
cleanup() {
    # Each process leaves cleanly on SIGTERM; one still there after that is killed.
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for _ in $(seq 30); do
        [ -z "$(jobs -rp)" ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for file in "$work"/*.json; do echo "== $file"; cat "$file"; done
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
# Prints jq filter $2 of status file $1, compact; nothing while the file is not there.
field() { jq -c "$2" "$1" 2>/dev/null; }
# Waits up to $2 seconds until jq filter $3 prints true for status file $1.
wait_for() {
    local deadline=$((SECONDS + $2))
    while [ $SECONDS -lt $deadline ]; do
        [ "$(field "$1" "$3")" = "true" ] && return 0
        sleep 0.2
    done
    return 1
}
# Waits up to $1 seconds until the command after it succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $deadline ]; do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
# Starts a dedicated server with the options given, its log, status and best score under
# $work/server.*, on a random port (five tries, another test may hold one); sets port and server.
start_server() {
    local deadline
    for _ in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 20000))
        "$arena" --server --port "$port" --discovery-port $((port + 1)) --status-file "$work/server.json" \
            --log-file "$work/server.log" --prefs "$work/server-prefs" "$@" >/dev/null 2>&1 &
        server=$!
        pids+=("$server")
        deadline=$((SECONDS + 4))
        while [ $SECONDS -lt $deadline ]; do
            grep -q "Server listening on 0.0.0.0:$port" "$work/server.log" 2>/dev/null && return 0
            sleep 0.1
        done
        kill -9 "$server" 2>/dev/null
    done
    return 1
}
# Starts a headless bot client of that server, named $1 ($work/$1.json, $work/$1.log), with the
# further options given; sets client.
bot_clients=0
start_bot() {
    local name=$1
    shift
    bot_clients=$((bot_clients + 1))
    "$arena" --headless --bot --connect "127.0.0.1:$port" --discovery-port $((port + 1 + bot_clients)) \
        --status-file "$work/$name.json" --log-file "$work/$name.log" --prefs "$work/$name-prefs" "$@" >/dev/null 2>&1 &
    client=$!
    pids+=("$client")
}
