#!/usr/bin/env python3
"""Resilience of a dedicated server, run as the real executable on loopback.

join-leave: 100 clients join and leave one server (four at a time, each leaving by SIGTERM or,
every tenth, by SIGKILL); afterwards the server lists no client and no character, its spawned
objects are back within the range the match itself moves in, and its resident memory grew by a
bounded amount.

blaster: random and mutated datagrams to the game and discovery ports (the mutations are of
datagrams a real client sent, recorded through a relay) while a real client plays; afterwards
the server is still running the same match, still lists that client, and a new client joins.
"""
import json
import os
import random
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

ARENA = sys.argv[1]
MODE = sys.argv[2]
WORK = tempfile.mkdtemp(prefix="arena-resilience-")
CHILDREN = []
SEED = int(os.environ.get("ARENA_RESILIENCE_SEED", "20261223"))


def fail(message):
    print("FAIL: " + message)
    for name in sorted(os.listdir(WORK)):
        if name.endswith(".log") and name.startswith("server"):
            with open(os.path.join(WORK, name), errors="replace") as log:
                print("== " + name)
                print("".join(log.readlines()[-30:]))
    sys.exit(1)


def launch(*arguments, name):
    process = subprocess.Popen(
        [ARENA, *arguments, "--prefs", os.path.join(WORK, "prefs-" + name), "--quit-after", "120",
         "--log-file", os.path.join(WORK, name + ".log")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    CHILDREN.append(process)
    return process


def status(path):
    try:
        with open(path) as file:
            return json.load(file)
    except (OSError, ValueError):
        return None


def wait_until(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def log_count(path, text):
    try:
        with open(path, errors="replace") as log:
            return log.read().count(text)
    except OSError:
        return 0


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as file:
        for line in file:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def free_udp_port():
    # Not from the seeded generator: runs of this script side by side must not pick one port.
    ports = random.SystemRandom()
    for _ in range(50):
        port = ports.randint(20000, 60000)
        try:
            for candidate in (port, port + 1):
                probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                probe.bind(("0.0.0.0", candidate))
                probe.close()
            return port
        except OSError:
            continue
    fail("no free port pair")


def start_server():
    log = os.path.join(WORK, "server.log")
    # Another program may take the probed ports before the server binds them.
    for _ in range(5):
        port = free_udp_port()
        server = launch("--server", "--port", str(port), "--discovery-port", str(port + 1),
                        "--status-file", os.path.join(WORK, "server.json"), name="server")
        wait_until(lambda: log_count(log, "Server listening on 0.0.0.0:%d" % port) or server.poll() is not None,
                   20, "the server to listen")
        if server.poll() is None:
            break
        os.remove(log)
    else:
        fail("the server did not start")
    server_status = os.path.join(WORK, "server.json")
    wait_until(lambda: (status(server_status) or {}).get("scene") == "InGame", 10, "the server's match")
    return server, port, server_status, log


def spawned_range(path, seconds):
    """Spawned objects over a few status writes: enemies and their shots come and go."""
    seen = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        current = status(path)
        if current is not None:
            seen.append(current["spawned_objects"])
        time.sleep(0.25)
    return min(seen), max(seen)


def join_leave():
    server, port, server_status, log = start_server()
    # The enemies of an empty match reach their steady number first.
    time.sleep(3)
    base_low, base_high = spawned_range(server_status, 3)
    rss_start = None
    cycles, batch = 100, 4
    started = time.monotonic()
    for first in range(0, cycles, batch):
        clients = []
        for index in range(first, first + batch):
            clients.append(launch("--headless", "--connect", "127.0.0.1:%d" % port, name="client"))
        wait_until(lambda: log_count(log, " connected") >= first + batch, 15,
                   "clients %d-%d to join" % (first + 1, first + batch))
        for index, client in enumerate(clients):
            client.send_signal(signal.SIGKILL if (first + index) % 10 == 9 else signal.SIGTERM)
        for client in clients:
            client.wait(10)
        CHILDREN[:] = [child for child in CHILDREN if child.poll() is None]
        if first + batch == 12:
            rss_start = rss_kb(server.pid)  # after the first joins have warmed the allocator
    # Killed clients are dropped by the peer timeout (5 s).
    wait_until(lambda: log_count(log, " disconnected") >= cycles, 20, "every client to be dropped")
    elapsed = time.monotonic() - started
    final = wait_until(lambda: (lambda s: s if s and s["clients"] == [] and s["players"] == [] else None)(
        status(server_status)), 5, "an empty server")
    low, high = spawned_range(server_status, 3)
    rss_end = rss_kb(server.pid)
    growth = rss_end - rss_start
    print("join-leave: %d cycles in %.1f s; spawned objects %d-%d before, %d-%d after; "
          "VmRSS %d kB after 12 cycles, %d kB after %d (+%d kB)"
          % (cycles, elapsed, base_low, base_high, low, high, rss_start, rss_end, cycles, growth))
    if server.poll() is not None:
        fail("the server died")
    if final["scene"] != "InGame" or final["level"] != 1:
        fail("the match changed: %s" % final)
    # Every leave took its character and whatever it owned; the match's own objects move in a band.
    if low > base_high + 2:
        fail("spawned objects grew: %d-%d before, %d-%d after" % (base_low, base_high, low, high))
    # AddressSanitizer holds freed memory in quarantine, so its builds grow regardless.
    if growth > 8 * 1024 and os.environ.get("ARENA_SANITIZED") != "1":
        fail("resident memory grew by %d kB over %d cycles" % (growth, cycles - 12))
    if log_count(log, "[error]"):
        fail("errors on the server")


class Relay(threading.Thread):
    """Passes one client's datagrams to the server and back, keeping those the client sent."""

    def __init__(self, server_port):
        super().__init__(daemon=True)
        self.server = ("127.0.0.1", server_port)
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.upstream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.upstream.bind(("127.0.0.1", 0))
        self.client = None
        self.recorded = []
        self.running = True

    def run(self):
        import selectors
        selector = selectors.DefaultSelector()
        selector.register(self.socket, selectors.EVENT_READ)
        selector.register(self.upstream, selectors.EVENT_READ)
        while self.running:
            for key, _ in selector.select(0.1):
                data, sender = key.fileobj.recvfrom(65536)
                if key.fileobj is self.socket:
                    self.client = sender
                    if len(self.recorded) < 400:
                        self.recorded.append(data)
                    self.upstream.sendto(data, self.server)
                elif self.client is not None:
                    self.socket.sendto(data, self.client)


def mutate(rng, datagram):
    data = bytearray(datagram)
    choice = rng.randrange(5)
    if choice == 0 and data:  # flip bits
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    elif choice == 1 and len(data) > 1:  # truncate
        del data[rng.randrange(1, len(data)):]
    elif choice == 2:  # extend with noise
        data += bytes(rng.randrange(256) for _ in range(rng.randint(1, 200)))
    elif choice == 3 and data:  # overwrite a run with extreme values
        at = rng.randrange(len(data))
        for index in range(at, min(len(data), at + rng.randint(1, 6))):
            data[index] = rng.choice((0x00, 0xFF, 0x7F, 0x80))
    else:  # splice two recorded datagrams
        data = data[:rng.randrange(len(data) + 1)]
    return bytes(data)


def blaster():
    rng = random.Random(SEED)
    server, port, server_status, log = start_server()
    relay = Relay(port)
    relay.start()
    relayed = launch("--headless", "--connect", "127.0.0.1:%d" % relay.socket.getsockname()[1], name="relayed")
    player = launch("--headless", "--connect", "127.0.0.1:%d" % port, "--status-file",
                    os.path.join(WORK, "player.json"), name="player")
    wait_until(lambda: len((status(server_status) or {}).get("clients", [])) == 2, 15, "both clients to join")
    # The relay records a stretch of play; a busy machine may take a while to fill it.
    wait_until(lambda: len(relay.recorded) >= 40, 20, "the relay to record a stretch of play")
    relayed.send_signal(signal.SIGTERM)
    relayed.wait(10)
    relay.running = False
    recorded = relay.recorded
    if len(recorded) < 20:
        fail("the relay recorded only %d datagrams" % len(recorded))
    identifier = struct.pack("<q", 0x4E414C616E657241)
    discovery = [identifier + b"\x00",
                 identifier + b"\x01" + struct.pack("<HI", 7777, 5) + "Probe".encode("utf-16-le"),
                 identifier + b"\x01" + struct.pack("<HI", 7777, 0xFFFFFFFF)]
    before = status(server_status)
    senders = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(16)]
    for sender in senders:
        sender.bind(("127.0.0.1", 0))
        sender.setblocking(False)
    sent = 0
    started = time.monotonic()
    while time.monotonic() - started < 8:
        for _ in range(200):
            sender = rng.choice(senders)
            roll = rng.random()
            if roll < 0.25:
                target, data = port, bytes(rng.randrange(256) for _ in range(rng.randint(0, 1400)))
            elif roll < 0.75:
                first = rng.choice(recorded)
                data = mutate(rng, first) if rng.random() < 0.8 else first[:rng.randint(0, len(first))] + rng.choice(recorded)
                target = port
            elif roll < 0.85:
                target, data = port + 1, bytes(rng.randrange(256) for _ in range(rng.randint(0, 600)))
            else:
                target, data = port + 1, mutate(rng, rng.choice(discovery))
            try:
                sender.sendto(data, ("127.0.0.1", target))
                sent += 1
            except OSError:
                pass
        # Drains the answers discovery requests may draw.
        for sender in senders:
            try:
                while sender.recv(65536):
                    pass
            except OSError:
                pass
        time.sleep(0.01)
        if server.poll() is not None:
            fail("the server died during the blast after %d datagrams" % sent)
    time.sleep(1.5)
    after = status(server_status)
    print("blaster: %d datagrams in 8 s to ports %d and %d (seed %d); %d recorded client datagrams mutated"
          % (sent, port, port + 1, SEED, len(recorded)))
    if server.poll() is not None:
        fail("the server died")
    if player.poll() is not None:
        fail("the playing client died")
    if after is None or after["scene"] != "InGame" or after["level"] != before["level"]:
        fail("the match changed: %s -> %s" % (before, after))
    # Replayed handshakes may have joined as clients of their own (nothing tells them from a
    # real client); they time out. The real player must still be there.
    own = status(os.path.join(WORK, "player.json")) or {}
    if own.get("scene") != "InGame" or len(own.get("clients", [])) != 1:
        fail("the playing client left the match: %s" % own)
    if own["clients"][0] not in after["clients"]:
        fail("the server no longer lists the playing client: %s" % after)
    # Datagrams that pass for connection requests hold peer slots until ENet gives up on them,
    # so a new client may be turned away for a while; it must get in once they expire.
    blasted = time.monotonic()
    attempt = 0
    joined = lambda: (status(os.path.join(WORK, "late%d.json" % attempt)) or {}).get("scene") == "InGame"
    refused = lambda: log_count(os.path.join(WORK, "late%d.log" % attempt), "Could not connect")
    while attempt == 0 or not joined():
        if time.monotonic() - blasted > 45:
            fail("no new client could join within 45 s of the blast")
        attempt += 1
        late = launch("--headless", "--connect", "127.0.0.1:%d" % port, "--status-file",
                      os.path.join(WORK, "late%d.json" % attempt), name="late%d" % attempt)
        wait_until(lambda: joined() or refused(), 15, "a join attempt")
        if not joined():
            late.kill()
    print("a new client joined %.1f s after the blast, at attempt %d" % (time.monotonic() - blasted, attempt))
    if server.poll() is not None:
        fail("the server died")

def main():
    random.seed(SEED)
    try:
        {"join-leave": join_leave, "blaster": blaster}[MODE]()
    finally:
        for child in CHILDREN:
            if child.poll() is None:
                child.kill()
            child.wait()
        if os.environ.get("KEEP") is None: subprocess.run(["rm", "-rf", WORK])
    print(MODE + " checks passed")


if __name__ == "__main__":
    main()
