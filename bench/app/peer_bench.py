#!/usr/bin/env python3
"""Side by side: our dedicated server and, when Debian's openarena-server is installed, an
OpenArena dedicated server (ioquake3), each with the same number of bots (PEER_BOTS, default 4) for
PEER_SECONDS of play (default 60), PEER_RUNS times (default 1). Each server is pinned to the first core of BENCH_CORES
and everything else to the second.

Per client, one client of each server joins through a UDP relay on 127.0.0.1 that counts what the
server sends it and what it sends the server: IPv4 bytes (UDP payload + 28 bytes of IP and UDP
headers) and datagrams per second, each datagram counted once as it passes. On ours that client is a bot player like the others (--bots N-1 plus this one: N bots in
the match); OpenArena's bots run inside its server and send nothing, so its client is the real
OpenArena client (run under Xvfb, sound off), put to spectate with rcon while the N bots play.
CPU is the server process's user and system time over the window; memory its resident set at the
end, and that set split into its own (anonymous) pages and the pages of the files it maps (program,
libraries). All traffic stays on 127.0.0.1.

usage: peer_bench.py ARENA
"""
import os
import select
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_bench import (  # noqa: E402
    Session, children, cpu_seconds, densest_level, free_udp_port, rss_mb)

BOTS = int(os.environ.get("PEER_BOTS", "4"))
OPENARENA_SERVER = "/usr/games/openarena-server"
OPENARENA_CLIENT = "/usr/games/openarena"
OPENARENA_MAP = "oa_dm4"
OPENARENA_BOTS = ["Grism", "Sarge", "Kyonshi", "Major", "Gargoyle", "Angelyss", "Arachna", "Skelebot", "Grunt",
                  "Tony", "Penguin", "Merman", "Beret", "Assassin", "Ayumi", "Liz"]
RCON_PASSWORD = "peer-bench"
IP_UDP_HEADERS = 28
WARM_UP_SECONDS = 3.0


class Relay:
    """Forwards one client's datagrams to the server and back, counting both ways."""

    def __init__(self, server_port):
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.port = self.front.getsockname()[1]
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.connect(("127.0.0.1", server_port))
        self.client = None
        self.down_bytes = 0
        self.down_packets = 0
        self.up_bytes = 0
        self.up_packets = 0
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            ready, _, _ = select.select([self.front, self.back], [], [], 0.2)
            for sock in ready:
                if sock is self.front:
                    data, self.client = self.front.recvfrom(65536)
                    with self.lock:
                        self.up_bytes += len(data) + IP_UDP_HEADERS
                        self.up_packets += 1
                    self.back.send(data)
                else:
                    try:
                        data = self.back.recv(65536)
                    except ConnectionRefusedError:
                        continue
                    with self.lock:
                        self.down_bytes += len(data) + IP_UDP_HEADERS
                        self.down_packets += 1
                    if self.client is not None:
                        self.front.sendto(data, self.client)

    def counts(self):
        with self.lock:
            return self.down_bytes, self.down_packets, self.up_bytes, self.up_packets

    def close(self):
        self.running = False
        self.thread.join(timeout=2)
        self.front.close()
        self.back.close()


def pin(pid, core):
    if core is not None:
        try:
            os.sched_setaffinity(pid, {core})
        except OSError:
            pass


def resident_split_mb(pid):
    """(anonymous, file-backed) resident MiB from /proc, or (0, 0) once the process is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as file:
            fields = dict(line.split(":", 1) for line in file if ":" in line and not line[0].isdigit())
        rss, anonymous = (int(fields[key].split()[0]) / 1024.0 for key in ("Rss", "Anonymous"))
        return anonymous, rss - anonymous
    except (OSError, KeyError, ValueError):
        return 0.0, 0.0


def measure(server_pid, relay, seconds):
    """CPU % of one core, resident MiB, IP bytes/s and datagrams/s both ways over seconds."""
    started = time.monotonic()
    cpu_before = cpu_seconds(server_pid)
    before = relay.counts()
    time.sleep(seconds)
    elapsed = time.monotonic() - started
    after = relay.counts()
    rates = [(a - b) / elapsed for a, b in zip(after, before)]
    anonymous, file_backed = resident_split_mb(server_pid)
    return {
        "cpu": (cpu_seconds(server_pid) - cpu_before) / elapsed * 100.0,
        "memory": rss_mb(server_pid)[0],
        "anonymous": anonymous,
        "file_backed": file_backed,
        "bytes": rates[0],
        "packets": rates[1],
        "up_bytes": rates[2],
        "up_packets": rates[3],
    }


def run_ours(arena, seconds, cores):
    level, _ = densest_level(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                                          "TextData", "Map.txt"))
    session = Session(arena)
    relay = None
    try:
        port = free_udp_port()
        server = session.start("server", [
            "--server", "--port", str(port), "--level", str(level), "--bots", str(BOTS - 1), "--seed", "7",
            "--discovery-port", str(free_udp_port()), "--status-file", os.path.join(session.work, "server.json"),
            "--prefs", os.path.join(session.work, "server-prefs")])
        pin(server.pid, cores[0])
        relay = Relay(port)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not children(server.pid):
            time.sleep(0.05)
        for child in children(server.pid):
            pin(child, cores[1])
        client = session.start("client", [
            "--connect", f"127.0.0.1:{relay.port}", "--bot", "--headless", "--seed", "8",
            "--discovery-port", str(free_udp_port()), "--status-file", os.path.join(session.work, "client.json"),
            "--prefs", os.path.join(session.work, "client-prefs")])
        pin(client.pid, cores[1])
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            status = session.status("client")
            if status and status["scene"] == "InGame" and len(status["players"]) == BOTS:
                break
            time.sleep(0.2)
        else:
            raise RuntimeError("our bots did not all join the match")
        time.sleep(WARM_UP_SECONDS)
        return measure(server.pid, relay, seconds)
    finally:
        if relay is not None:
            relay.close()
        session.close()


def rcon(port, command):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.settimeout(1.0)
        sock.sendto(b"\xff\xff\xff\xffrcon " + RCON_PASSWORD.encode() + b" " + command.encode(), ("127.0.0.1", port))
        try:
            return sock.recv(65536)
        except socket.timeout:
            return b""


def wait_for_line(path, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="utf-8", errors="replace") as file:
                if text in file.read():
                    return True
        except OSError:
            pass
        time.sleep(0.2)
    return False


def run_openarena(arena, seconds, cores):
    session = Session(arena)
    relay = None
    processes = []
    try:
        home = os.path.join(session.work, "openarena-home")
        os.makedirs(home)
        env = dict(session.env, HOME=home)
        port = free_udp_port()
        # LAN only (dedicated 1, no master servers), on loopback; the match never ends by itself.
        common = ["+set", "net_enabled", "1", "+set", "net_ip", "127.0.0.1", "+set", "sv_master1", "",
                  "+set", "sv_master2", "", "+set", "sv_master3", "", "+set", "cl_motd", "0"]
        log_path = os.path.join(session.work, "openarena-server.log")
        with open(log_path, "w") as log:
            server = subprocess.Popen([OPENARENA_SERVER, "+set", "dedicated", "1", "+set", "net_port", str(port),
                                       *common, "+set", "rconpassword", RCON_PASSWORD, "+set", "bot_enable", "1",
                                       "+set", "g_gametype", "0", "+set", "fraglimit", "0", "+set", "timelimit", "0",
                                       # Its bots take client slots too: room for them and the client.
                                       "+set", "sv_maxclients", str(max(8, BOTS + 2)),
                                       "+map", OPENARENA_MAP], env=env, stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=subprocess.STDOUT)
        processes.append(server)
        pin(server.pid, cores[0])
        if not wait_for_line(log_path, "AAS initialized", 30):
            raise RuntimeError("the OpenArena server did not load its map")
        for name in OPENARENA_BOTS[:BOTS]:
            rcon(port, f"addbot {name} 3")
        relay = Relay(port)
        display = session.display_env()
        client_log = open(os.path.join(session.work, "openarena-client.log"), "w")
        client = subprocess.Popen([OPENARENA_CLIENT, *common, "+set", "s_initsound", "0", "+set", "r_fullscreen", "0",
                                   "+set", "r_mode", "-1", "+set", "r_customwidth", "320", "+set", "r_customheight",
                                   "240", "+set", "cl_renderer", "opengl1", "+set", "com_maxfps", "30",
                                   "+set", "in_nograb", "1", "+set", "name", "peerbench",
                                   "+connect", f"127.0.0.1:{relay.port}"],
                                  env=dict(display, HOME=home), stdin=subprocess.DEVNULL, stdout=client_log,
                                  stderr=subprocess.STDOUT)
        processes.append(client)
        pin(client.pid, cores[1])
        if not wait_for_line(log_path, "peerbench^7 entered the game", 60):
            raise RuntimeError("the OpenArena client did not enter the game")
        rcon(port, "forceteam peerbench spectator")
        time.sleep(WARM_UP_SECONDS)
        return measure(server.pid, relay, seconds)
    finally:
        if relay is not None:
            relay.close()
        for process in processes:
            if process.poll() is None:
                process.terminate()
        for process in processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        session.close()


def main():
    arena = sys.argv[1]
    seconds = float(os.environ.get("PEER_SECONDS", "60"))
    runs = int(os.environ.get("PEER_RUNS", "1"))
    cores = [int(core) for core in os.environ.get("BENCH_CORES", "").split(",") if core.strip()]
    cores = (cores + [None, None])[:2] if cores else [None, None]
    if len(cores) == 2 and cores[1] is None:
        cores[1] = cores[0]
    have_peer = shutil.which(OPENARENA_SERVER) is not None and shutil.which(OPENARENA_CLIENT) is not None
    if not have_peer:
        print("openarena-server or openarena is not installed: our figures only")
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(run_ours(arena, seconds, cores))
        if have_peer:
            theirs.append(run_openarena(arena, seconds, cores))
    figures = [("downstream per client (IP bytes/s)", "bytes", "{:.0f}"),
               ("datagrams per second to the client", "packets", "{:.1f}"),
               ("upstream per client (IP bytes/s)", "up_bytes", "{:.0f}"),
               ("datagrams per second from the client", "up_packets", "{:.1f}"),
               ("server CPU (one core = 100%)", "cpu", "{:.2f}%"),
               ("server resident memory (MiB)", "memory", "{:.1f}"),
               ("  of it its own pages (MiB)", "anonymous", "{:.1f}"),
               ("  of it mapped file pages (MiB)", "file_backed", "{:.1f}")]
    rows = []
    for what, key, shape in figures:
        for index in range(runs):
            mine = ours[index][key]
            row = [f"{what}, run {index + 1}" if runs > 1 else what, shape.format(mine)]
            if have_peer:
                peer = theirs[index][key]
                row += [shape.format(peer), f"{mine / peer:.2f}" if peer > 0 else "-"]
            rows.append(row)
        if runs > 1:
            mine = statistics.median(run[key] for run in ours)
            row = [f"{what}, median", shape.format(mine)]
            if have_peer:
                peer = statistics.median(run[key] for run in theirs)
                row += [shape.format(peer), f"{mine / peer:.2f}" if peer > 0 else "-"]
            rows.append(row)
    header = ["what", "ours", "OpenArena", "ours / theirs"] if have_peer else ["what", "ours"]
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    print(f"\n{BOTS} bots, {seconds:.0f} s of play per run, servers pinned to core {cores[0]}, "
          f"bots and clients to core {cores[1]}")
    def line(cells):
        return "  " + "  ".join(f"{cell:<{widths[0]}}" if i == 0 else f"{cell:>{widths[i]}}"
                                for i, cell in enumerate(cells))
    print(line(header))
    for row in rows:
        print(line(row))
    return 0


if __name__ == "__main__":
    sys.exit(main())
