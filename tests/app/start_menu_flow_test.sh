#!/usr/bin/env bash
# The road into a match through the start menu's own operations, with the real executable on
# loopback: a dedicated server (the direct-connect panel's server start) and a client joining
# by address (the menu's join) both reach the game scene; a host (the menu's hosting) does too;
# killing the server sends the client back to the start menu, whose server search runs again.
# A small UDP responder stands in for a LAN server: it counts the client's discovery requests
# and answers them.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/processes.sh"

requests() { [ -s "$work/requests" ] && wc -l <"$work/requests" || echo 0; }

command -v python3 >/dev/null 2>&1 || { echo "SKIPPED: python3 is needed for the discovery responder"; exit 77; }
common=(--prefs "$work/prefs" --quit-after 60)

# The discovery responder on a free loopback port; it writes one line per request it answers.
python3 - "$work/requests" "$work/discovery_port" <<'PY' &
import os, socket, struct, sys
ident = struct.pack("<q", 0x4E414C616E657241)
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
with open(sys.argv[2] + ".tmp", "w") as out:
    out.write(str(sock.getsockname()[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
name = "Probe".encode("utf-16-le")
while True:
    data, sender = sock.recvfrom(2048)
    if len(data) >= 9 and data[:8] == ident and data[8] == 0:
        with open(sys.argv[1], "a") as log:
            log.write("request\n")
        sock.sendto(ident + b"\x01" + struct.pack("<HI", 7777, len(name) // 2) + name, sender)
PY
pids+=($!)
for _ in $(seq 50); do [ -s "$work/discovery_port" ] && break; sleep 0.1; done
[ -s "$work/discovery_port" ] || fail "the discovery responder did not start"
discovery=(--discovery-port "$(cat "$work/discovery_port")" --discovery-broadcast 127.0.0.1)

started=0
for attempt in 1 2 3 4 5; do
    port=$((40000 + RANDOM % 20000))
    # Its match answers discovery on a port of its own, away from other tests' servers.
    "$arena" --server --port "$port" --discovery-port $((port + 1)) --status-file "$work/server.json" --log-file "$work/server.log" \
        "${common[@]}" >"$work/server.out" 2>&1 &
    server=$!
    pids+=($server)
    sleep 0.5
    if grep -q "Dedicated server on 0.0.0.0: game UDP port $port, LAN discovery UDP port " "$work/server.out"; then
        started=1
        break
    fi
done
[ "$started" -eq 1 ] || fail "the server did not start or did not print where it listens: $(cat "$work/server.out")"
wait_for_scene "$work/server.json" 5 "" InGame || fail "server not in the game: $(cat "$work/server.json" 2>/dev/null)"

"$arena" --headless --connect 127.0.0.1 --port "$port" "${discovery[@]}" --status-file "$work/client.json" \
    --log-file "$work/client.log" "${common[@]}" >/dev/null 2>&1 &
pids+=($!)
wait_for_scene "$work/client.json" 10 1 InGame || fail "client: $(cat "$work/client.json" 2>/dev/null)"
wait_for_scene "$work/server.json" 5 1 InGame || fail "server: $(cat "$work/server.json" 2>/dev/null)"
grep -q "IP:127.0.0.1" "$work/client.log" && grep -q "Port:$port" "$work/client.log" ||
    fail "the client did not join through the menu"
before=$(requests)
[ "$before" -ge 1 ] || fail "the client's menu sent no discovery request at start"

# The server vanishes: the client notices within the transport timeout and is back in the menu.
kill -9 "$server"
wait_for_scene "$work/client.json" 20 "" StartMenu || fail "client after the server went: $(cat "$work/client.json" 2>/dev/null)"
deadline=$((SECONDS + 5))
while [ "$(requests)" -le "$before" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
[ "$(requests)" -gt "$before" ] || fail "the menu did not search for servers again"
deadline=$((SECONDS + 5))
while ! grep -q "found change" "$work/client.log" && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
grep -q "found change" "$work/client.log" || fail "the answer did not reach the menu"

# Hosting from the command line is the menu's hosting: this peer is server and client 0.
"$arena" --headless --host --port $((port + 2)) --discovery-port $((port + 3)) --status-file "$work/host.json" --log-file "$work/host.log" \
    "${common[@]}" >/dev/null 2>&1 &
pids+=($!)
wait_for_scene "$work/host.json" 10 0 InGame || fail "host: $(cat "$work/host.json" 2>/dev/null)"
grep -q "StartLocalGame" "$work/host.log" || fail "the host did not start through the menu"
grep -q '\[error\]' "$work/server.log" "$work/host.log" && fail "errors on the server or the host"
echo "start menu flow checks passed"
