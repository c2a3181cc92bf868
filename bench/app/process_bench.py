#!/usr/bin/env python3
"""Benchmarks of the real executable: launch to start menu, a dedicated server's start to ready
and its cost while it waits for players, the cost of the bots' process, a windowed client's frame
times in a real match under Xvfb's software GL, and the resident memory of that client and of a
dedicated server. Every process talks over 127.0.0.1 on free ports and is ended when the run ends.

usage: process_bench.py ARENA {launch|bots|frames|memory|match} [--seconds N]
(match runs one match and reports both frames and memory)
"""
import argparse
import json
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

LAUNCH_RUNS = 5
LAUNCH_GOAL_MS = 1000.0
FRAME_GOAL_MS = 16.7
SERVER_MEMORY_GOAL_MB = 64.0
SERVER_READY_GOAL_MS = 25.0
SERVER_IDLE_CPU_GOAL = 1.0  # percent of one core
SERVER_IDLE_MEMORY_GOAL_MB = 10.0
IDLE_SECONDS = 10.0
BOTS = 4
BOTS_CPU_GOAL = 4.3  # percent of one core, all bots together
BOTS_MEMORY_GOAL_MB = 20.0
# Cells that are no cover: empty ground and the crystal.
NOT_COVER = ("0", "11")


def densest_level(catalogue):
    """The level with the most cover cells, as bench/app/game_process.h picks it."""
    with open(catalogue, encoding="utf-8") as file:
        levels = json.load(file)["mapInfo"]
    def cover(level):
        return sum(1 for row in level["mapArray"] for cell in row.split(",") if cell.strip() not in NOT_COVER)
    best = max(levels, key=cover)
    return best["id"], cover(best)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def print_table(title, rows):
    """rows: (what, measured, goal, met or None)"""
    widths = [max(len(str(row[i])) for row in rows + [("what", "measured", "goal")]) for i in range(3)]
    print(f"\n{title}")
    print(f"  {'what':<{widths[0]}}  {'measured':>{widths[1]}}  {'goal':>{widths[2]}}  met")
    for what, measured, goal, met in rows:
        verdict = "" if met is None else ("yes" if met else "NO")
        print(f"  {what:<{widths[0]}}  {measured:>{widths[1]}}  {goal:>{widths[2]}}  {verdict}")
    sys.stdout.flush()


class Session:
    """The work folder, the virtual display and every started process; all ended on close."""

    def __init__(self, arena):
        self.arena = arena
        self.work = tempfile.mkdtemp(prefix="arena-bench-")
        self.processes = []
        self.xvfb = None
        self.env = dict(os.environ)
        self.env["ARENA_DISCOVERY_BROADCAST"] = "127.255.255.255"
        # Saved window settings and best scores stay in the work folder.
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")
        self.env["XDG_DATA_HOME"] = os.path.join(self.work, "data")

    def display_env(self):
        if self.xvfb is None:
            read, write = os.pipe()
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x900x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write)
            with os.fdopen(read) as pipe:
                display = pipe.readline().strip()
            if not display:
                raise RuntimeError("Xvfb did not start")
            self.display = ":" + display
        env = dict(self.env)
        env.update({"DISPLAY": self.display, "LIBGL_ALWAYS_SOFTWARE": "1", "SDL_VIDEODRIVER": "x11"})
        return env

    def start(self, name, arguments, windowed=False, stdout=None):
        env = self.display_env() if windowed else self.env
        log = open(os.path.join(self.work, name + ".log"), "w") if stdout is None else None
        process = subprocess.Popen([self.arena, *arguments], env=env, stdout=stdout or log, stderr=subprocess.STDOUT,
                                   text=True)
        self.processes.append(process)
        return process

    def status(self, name):
        try:
            with open(os.path.join(self.work, name + ".json"), encoding="utf-8") as file:
                return json.load(file)
        except (OSError, ValueError):
            return None

    def render_scale(self, name):
        """The renderer's line about the share of the window the world is drawn at."""
        with open(os.path.join(self.work, name + ".log"), encoding="utf-8") as log:
            found = re.search(r"Render scale [0-9.]+", log.read())
        return found.group(0).lower() if found else "render scale unknown"

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait()
        subprocess.run(["rm", "-rf", self.work], check=False)


def rss_mb(pid):
    """(current, peak) resident set in MiB from /proc, or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as file:
            fields = dict(line.split(":", 1) for line in file if ":" in line)
        return int(fields["VmRSS"].split()[0]) / 1024.0, int(fields["VmHWM"].split()[0]) / 1024.0
    except (OSError, KeyError, ValueError):
        return None


def cpu_seconds(pid):
    """User and system time of a process so far, or 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as file:
            fields = file.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children", encoding="utf-8") as file:
            return [int(child) for child in file.read().split()]
    except OSError:
        return []


def launch(arena):
    """Process start to the start menu: the log line of its scene, and the whole run of a process
    that leaves after its first frame (which drew the menu), exit included."""
    rows = []
    for windowed in (False, True):
        menu_ms, exit_ms = [], []
        for _ in range(LAUNCH_RUNS):
            session = Session(arena)
            try:
                arguments = ["--quit-after", "0", "--discovery-port", str(free_udp_port()),
                             "--prefs", os.path.join(session.work, "prefs")]
                arguments += ["--windowed", "--size", "1280x720"] if windowed else ["--headless"]
                if windowed:
                    session.display_env()
                started = time.monotonic()
                process = session.start("launch", arguments, windowed=windowed, stdout=subprocess.PIPE)
                for line in process.stdout:
                    if "Loaded scene StartMenu" in line:
                        menu_ms.append((time.monotonic() - started) * 1000.0)
                process.wait(timeout=30)
                exit_ms.append((time.monotonic() - started) * 1000.0)
            finally:
                session.close()
        kind = "Xvfb window" if windowed else "headless"
        if len(menu_ms) != LAUNCH_RUNS:
            rows.append((f"{kind}: start menu", "not shown", f"< {LAUNCH_GOAL_MS:.0f} ms", False))
            continue
        rows.append((f"{kind}: start menu built (median of {LAUNCH_RUNS})", f"{statistics.median(menu_ms):.0f} ms",
                     f"< {LAUNCH_GOAL_MS:.0f} ms", statistics.median(menu_ms) < LAUNCH_GOAL_MS))
        rows.append((f"{kind}: start menu built (worst)", f"{max(menu_ms):.0f} ms", f"< {LAUNCH_GOAL_MS:.0f} ms",
                     max(menu_ms) < LAUNCH_GOAL_MS))
        rows.append((f"{kind}: first menu frame and exit (median)", f"{statistics.median(exit_ms):.0f} ms", "-", None))
    print_table("Launch to start menu", rows)


def server_arguments(session, port, *extra):
    return ["--server", "--port", str(port), "--discovery-port", str(free_udp_port()),
            "--status-file", os.path.join(session.work, "server.json"),
            "--prefs", os.path.join(session.work, "server-prefs"), *extra]


def cpu_percent_over(pids, seconds):
    """The processes' CPU over the next seconds, in percent of one core."""
    started = time.monotonic()
    before = sum(cpu_seconds(pid) for pid in pids)
    time.sleep(seconds)
    return (sum(cpu_seconds(pid) for pid in pids) - before) / (time.monotonic() - started) * 100.0


def server_idle(arena):
    """A dedicated server from process start to its first level loaded and waiting, then its CPU
    and memory while nobody joins."""
    ready_ms = []
    for _ in range(LAUNCH_RUNS):
        session = Session(arena)
        try:
            started = time.monotonic()
            process = session.start("server", server_arguments(session, free_udp_port()), stdout=subprocess.PIPE)
            for line in process.stdout:
                if "Loaded scene InGame" in line:
                    ready_ms.append((time.monotonic() - started) * 1000.0)
                    break
            if process.poll() is None and len(ready_ms) == LAUNCH_RUNS:
                # Kept reading, so a full pipe never stalls it.
                subprocess.Popen(["cat"], stdin=process.stdout, stdout=subprocess.DEVNULL)
                time.sleep(1.0)
                idle_cpu = cpu_percent_over([process.pid], IDLE_SECONDS)
                idle_rss = rss_mb(process.pid)
        finally:
            session.close()
    if len(ready_ms) != LAUNCH_RUNS:
        print_table("Dedicated server", [("start to ready", "not ready", f"<= {SERVER_READY_GOAL_MS:.0f} ms", False)])
        return
    median = statistics.median(ready_ms)
    print_table(f"Dedicated server: process start to its first level loaded (median of {LAUNCH_RUNS}), then "
                f"{IDLE_SECONDS:.0f} s waiting for a player", [
                    ("start to ready (median)", f"{median:.1f} ms", f"<= {SERVER_READY_GOAL_MS:.0f} ms",
                     median <= SERVER_READY_GOAL_MS),
                    ("start to ready (worst)", f"{max(ready_ms):.1f} ms", "-", None),
                    ("CPU while idle (one core = 100%)", f"{idle_cpu:.2f}%", f"<= {SERVER_IDLE_CPU_GOAL:.0f}%",
                     idle_cpu <= SERVER_IDLE_CPU_GOAL),
                    ("resident memory while idle", f"{idle_rss[0]:.1f} MiB", f"<= {SERVER_IDLE_MEMORY_GOAL_MB:.0f} MiB",
                     idle_rss[0] <= SERVER_IDLE_MEMORY_GOAL_MB)])


def bots(arena, seconds):
    """The process of a dedicated server's --bots in a match: its CPU and memory, all bots together."""
    session = Session(arena)
    try:
        server = session.start("server", server_arguments(session, free_udp_port(), "--bots", str(BOTS), "--seed", "7"))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            status = session.status("server")
            if status and len(status["clients"]) == BOTS and status["scene"] == "InGame":
                break
            time.sleep(0.2)
        else:
            raise RuntimeError("the server and its bots did not start a match")
        processes = children(server.pid)
        time.sleep(2.0)
        cpu = cpu_percent_over(processes, seconds)
        memory = sum(rss_mb(pid)[0] for pid in processes)
        print_table(f"{BOTS} bots of --bots in {seconds:.0f} s of a match ({len(processes)} process)", [
            ("CPU of the bots (one core = 100%)", f"{cpu:.2f}%", f"<= {BOTS_CPU_GOAL}%", cpu <= BOTS_CPU_GOAL),
            ("resident memory of the bots", f"{memory:.1f} MiB", f"<= {BOTS_MEMORY_GOAL_MB:.0f} MiB",
             memory <= BOTS_MEMORY_GOAL_MB)])
    finally:
        session.close()


def match(arena, seconds, report_frames, report_memory):
    """A dedicated server on the densest level with three bot clients, and one windowed bot client
    at 1280x720 under Xvfb; frame times from the client's status file, memory from /proc."""
    level, cover = densest_level(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                                              "TextData", "Map.txt"))
    session = Session(arena)
    try:
        port = free_udp_port()
        server = session.start("server", [
            "--server", "--port", str(port), "--level", str(level), "--bots", "3", "--seed", "7",
            "--discovery-port", str(free_udp_port()), "--status-file", os.path.join(session.work, "server.json"),
            "--prefs", os.path.join(session.work, "server-prefs")])
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            status = session.status("server")
            if status and len(status["clients"]) == 3 and status["scene"] == "InGame":
                break
            time.sleep(0.2)
        else:
            raise RuntimeError("the server and its bots did not start a match")
        client = session.start("client", [
            "--connect", f"127.0.0.1:{port}", "--bot", "--windowed", "--size", "1280x720", "--seed", "8",
            "--discovery-port", str(free_udp_port()), "--status-file", os.path.join(session.work, "client.json"),
            "--prefs", os.path.join(session.work, "client-prefs")], windowed=True)
        samples = {"server": [], "client": []}
        started = time.monotonic()
        in_match = None
        cpu_start = None
        while time.monotonic() - started < seconds + 20:
            for name, process in (("server", server), ("client", client)):
                if process.poll() is not None:
                    raise RuntimeError(f"the {name} ended early")
                memory = rss_mb(process.pid)
                if memory and in_match is not None:
                    samples[name].append(memory)
            status = session.status("client")
            if in_match is None and status and status["scene"] == "InGame" and len(status["players"]) == 4:
                in_match = time.monotonic()
            if in_match is not None and time.monotonic() - in_match >= seconds:
                break
            time.sleep(0.5)
            if in_match is not None and cpu_start is None:
                others = [server.pid, session.xvfb.pid, *children(server.pid)]
                cpu_start = (time.monotonic(), cpu_seconds(client.pid), sum(cpu_seconds(pid) for pid in others))
        if in_match is None:
            raise RuntimeError("the windowed client did not join the match")
        elapsed = time.monotonic() - cpu_start[0]
        client_cpu = (cpu_seconds(client.pid) - cpu_start[1]) / elapsed
        others_cpu = (sum(cpu_seconds(pid) for pid in others) - cpu_start[2]) / elapsed
        frames = session.status("client")["frame_ms"]
        server_status = session.status("server")
        peaks = {name: rss_mb(process.pid)[1] for name, process in (("server", server), ("client", client))}
        enemies = server_status["enemies_left"] if server_status else None
        if report_frames:
            goal = f"< {FRAME_GOAL_MS} ms"
            print_table(f"Windowed client frame time, 1280x720, Xvfb software GL, {session.render_scale('client')}, "
                        f"level {level} ({cover} cover cells), "
                        f"4 bot players, last {frames['frames']} frames of {seconds:.0f} s in the match", [
                            ("mean", f"{frames['mean']:.2f} ms", goal, frames["mean"] < FRAME_GOAL_MS),
                            ("p50", f"{frames['p50']:.2f} ms", goal, frames["p50"] < FRAME_GOAL_MS),
                            ("p95", f"{frames['p95']:.2f} ms", goal, frames["p95"] < FRAME_GOAL_MS),
                            ("p99", f"{frames['p99']:.2f} ms", "-", None),
                            ("max", f"{frames['max']:.2f} ms", goal, frames["max"] < FRAME_GOAL_MS),
                            ("CPU of the client (cores)", f"{client_cpu:.2f}", "-", None),
                            ("CPU of server, bots and Xvfb (cores)", f"{others_cpu:.2f}", "-", None)])
        if report_memory:
            def steady(name):
                # The second half of the match: past loading and the first waves.
                values = [current for current, _ in samples[name]]
                return statistics.median(values[len(values) // 2:])
            goal = f"< {SERVER_MEMORY_GOAL_MB:.0f} MB"
            print_table(f"Resident memory (MiB) during {seconds:.0f} s of the match, level {level}, "
                        f"enemies still to come in the level at the end: {enemies}", [
                            ("dedicated server, peak", f"{peaks['server']:.1f}", goal, peaks["server"] < SERVER_MEMORY_GOAL_MB),
                            ("dedicated server, steady", f"{steady('server'):.1f}", goal, steady("server") < SERVER_MEMORY_GOAL_MB),
                            ("windowed client, peak", f"{peaks['client']:.1f}", "-", None),
                            ("windowed client, steady", f"{steady('client'):.1f}", "-", None)])
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("arena")
    parser.add_argument("item", choices=["launch", "bots", "frames", "memory", "match"])
    parser.add_argument("--seconds", type=float, default=30.0, help="time measured in the match")
    options = parser.parse_args()
    if options.item == "launch":
        launch(options.arena)
        server_idle(options.arena)
    elif options.item == "bots":
        bots(options.arena, options.seconds)
    else:
        match(options.arena, options.seconds, options.item in ("frames", "match"), options.item in ("memory", "match"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
