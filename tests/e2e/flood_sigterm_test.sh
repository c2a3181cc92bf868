#!/usr/bin/env bash
# A dedicated server under a flood of datagrams on its game and discovery ports (discovery
# requests, truncated ones and garbage): it answers a few requests only, writes a few log lines
# for the whole flood, and still ends within a second of SIGTERM.
set -uo pipefail
arena="$1"
# shellcheck source=tests/app/processes.sh
source "$(dirname "$0")/../app/processes.sh"

start_server || fail "the server did not start"
sleep 1
lines_before=$(wc -l <"$work/server.log")
python3 - "$port" $((port + 1)) "$work/flood.txt" <<'PY' &
import socket, sys, time
game, discovery, report = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setblocking(False)
request = b"ArenaLAN\x00"
datagrams = [(request, discovery), (request[:5], discovery), (b"\xff" * 40, game)]
sent = answers = 0
end = time.time() + 3
while time.time() < end:
    for data, target in datagrams:
        try:
            sock.sendto(data, ("127.0.0.1", target))
            sent += 1
        except OSError:
            pass
    try:
        while True:
            sock.recv(2048)
            answers += 1
    except OSError:
        pass
with open(report, "w") as out:
    out.write(f"{sent} {answers}\n")
PY
flooder=$!
pids+=("$flooder")
sleep 2
kill -0 "$server" 2>/dev/null || fail "the server died under the flood"
started=$(date +%s%N)
kill -TERM "$server"
wait "$server"
status=$?
took_ms=$((($(date +%s%N) - started) / 1000000))
wait "$flooder"
read -r sent answers <"$work/flood.txt"
lines=$(($(wc -l <"$work/server.log") - lines_before))
echo "flood: $sent datagrams sent, $answers discovery answers, $lines server log lines; SIGTERM took $took_ms ms"
[ "$status" -eq 0 ] || fail "the server exited with $status on SIGTERM"
[ "$took_ms" -le 1000 ] || fail "the server took $took_ms ms to end on SIGTERM"
[ "$sent" -gt 10000 ] || fail "the flood was too thin to tell anything ($sent datagrams)"
# One source gets its burst and a few answers a second.
[ "$answers" -le 40 ] || fail "the server answered $answers discovery requests of one source"
[ "$lines" -le 30 ] || fail "the flood cost $lines log lines"
echo "flood and SIGTERM checks passed"
