#!/usr/bin/env python3
"""Generate the level catalogue data/TextData/Map.txt (35 levels of 13 x 13 cells).

Run from anywhere:

    python3 tools/make_levels.py            # writes data/TextData/Map.txt
    python3 tools/make_levels.py --stdout   # prints the catalogue instead

A short per-level summary goes to stderr. The output is deterministic (fixed
seed), so rerunning it reproduces the committed file byte for byte.

Each level mirrors a hand-drawn motif (pillars, lanes, trenches, ...) about the
centre column, guards the crystal on its enemy-facing side and tops the cover
up with mirrored crates until the level's cover target is met. The crystal never
sits in a straight line (row, column or diagonal) from a player's spawn cell
unless a steel box or barrier stands between: a first shot or a first walk
from the spawn must not end the match. Nor does it sit in the open straight
below an enemy entry, where every enemy that comes in shoots first. Every invariant the game relies on is
checked before anything is written; a violation aborts with a message and
writes nothing.

What "harder" means, as checked: from level to level the cover and the steel
boxes and barriers among it never shrink; each third of the game has more cover
than the one before and fewer long open lanes from the player's start (lines
of fire that run four cells or more before they meet cover); consecutive levels
differ in at least a quarter of their cover.
"""

import json
import random
import sys
from collections import deque
from pathlib import Path

SEED = 20240535
LEVELS = 35
SIZE = 13
MID = SIZE // 2

EMPTY, WOOD, STEEL, TREE, BARRIER, CRYSTAL = "0", "1", "3", "5", "7", "11"
BLOCKING = {WOOD, STEEL, TREE, BARRIER, CRYSTAL}
CODES = BLOCKING | {EMPTY}

PLAYER_CELLS = {(r, c) for r in (11, 12) for c in range(4, 9)}
ENTRY_CELLS = {(0, 1), (0, 6), (0, 11)}
# Enemies appear facing the players, so the cell straight below each entry stays open too.
ENTRY_MOUTHS = {(1, c) for (_, c) in ENTRY_CELLS}
RESERVED = PLAYER_CELLS | ENTRY_CELLS | ENTRY_MOUTHS
CRYSTAL_ROWS = range(8, 12)

OUT_PATH = Path(__file__).resolve().parent.parent / "data" / "TextData" / "Map.txt"


def mirror(cell):
    r, c = cell
    return (r, SIZE - 1 - c)


def sym(cells):
    """Close a set of cells under the left/right mirror."""
    out = set()
    for cell in cells:
        out.add(cell)
        out.add(mirror(cell))
    return sorted(out)


def hline(r, c0, c1):
    return [(r, c) for c in range(c0, c1 + 1)]


# A motif is a priority-ordered list of (role, left-half cells). Earlier groups
# are drawn first and become steel or barriers first, so every prefix of a motif
# must already read as a shape on its own.
def motif_pillars():
    return [
        ("block", [(5, 6)]),
        ("block", [(5, 3)]),
        ("block", [(3, 4)]),
        ("block", [(7, 4)]),
        ("block", [(3, 1)]),
        ("block", [(7, 1)]),
        ("block", [(9, 2)]),
        ("tree", [(12, 0)]),
        ("block", [(3, 6)]),
        ("block", [(7, 6)]),
        ("block", [(5, 0)]),
        ("tree", [(11, 0)]),
    ]


def motif_lanes():
    return [
        ("wall", [(4, 3)]),
        ("wall", [(7, 3)]),
        ("wall", [(3, 3)]),
        ("wall", [(8, 3)]),
        ("block", [(5, 6)]),
        ("wall", [(2, 3)]),
        ("wall", [(9, 3)]),
        ("block", [(4, 6)]),
        ("tree", [(11, 0), (12, 0)]),
        ("block", [(6, 0)]),
        ("block", [(2, 5)]),
        ("block", [(7, 6)]),
    ]


def motif_trenches():
    return [
        ("wall", hline(3, 3, 4)),
        ("wall", hline(7, 4, 5)),
        ("wall", hline(3, 1, 2)),
        ("wall", hline(7, 2, 3)),
        ("wall", [(3, 0)]),
        ("block", [(5, 6)]),
        ("block", [(9, 1)]),
        ("tree", [(12, 0)]),
        ("block", [(5, 2)]),
        ("block", [(9, 4)]),
        ("tree", [(11, 0)]),
    ]


def motif_bunkers():
    return [
        ("block", [(3, 2), (3, 3), (4, 2)]),
        ("block", [(8, 2), (8, 3), (7, 2)]),
        ("block", [(5, 6)]),
        ("wall", [(3, 5)]),
        ("wall", [(8, 5)]),
        ("block", [(6, 6)]),
        ("tree", [(12, 0), (12, 1)]),
        ("block", [(5, 0)]),
        ("block", [(10, 1)]),
        ("block", [(2, 4)]),
    ]


def motif_diamond():
    inner = [(5, 6), (4, 5), (6, 5)]
    outer = [(1, 5), (2, 4), (3, 3), (4, 2), (6, 2), (7, 3), (8, 4), (9, 5)]
    return (
        [("block", [cell]) for cell in inner]
        + [("wall", [cell]) for cell in outer]
        + [("tree", [(0, 0)]), ("tree", [(12, 0)]), ("block", [(10, 1)])]
    )


def motif_cross():
    return [
        ("block", [(5, 6)]),
        ("wall", [(5, 5), (4, 6)]),
        ("wall", [(5, 4), (3, 6)]),
        ("wall", [(5, 3)]),
        ("block", [(2, 2)]),
        ("block", [(8, 2)]),
        ("wall", [(6, 6)]),
        ("block", [(2, 3), (3, 2)]),
        ("block", [(8, 3), (7, 2)]),
        ("tree", [(0, 0), (12, 0)]),
        ("block", [(10, 4)]),
    ]


def motif_checker():
    order = [(4, 3), (6, 4), (4, 5), (6, 2), (2, 4), (8, 3), (2, 2), (8, 5),
             (4, 1), (8, 1), (6, 6), (2, 6), (10, 2), (10, 0)]
    return [("block", [cell]) for cell in order] + [("tree", [(12, 0)])]


def motif_warehouse():
    return [
        ("block", [(3, 2), (3, 3)]),
        ("block", [(7, 2), (7, 3)]),
        ("block", [(4, 2), (4, 3)]),
        ("block", [(8, 2), (8, 3)]),
        ("wall", [(5, 5)]),
        ("wall", [(3, 5)]),
        ("wall", [(7, 5)]),
        ("tree", [(11, 0), (12, 0)]),
        ("block", [(2, 0)]),
        ("block", [(10, 1)]),
    ]


MOTIFS = [motif_pillars, motif_lanes, motif_trenches, motif_bunkers,
          motif_diamond, motif_cross, motif_checker, motif_warehouse]

# Crystal homes, visited with a period coprime to the motif cycle so motifs and
# crystal homes pair up differently each time round. A home whose lines to the
# spawn cells need more shields than the level has steel is passed over.
CRYSTAL_HOMES = [(10, 0), (9, 12), (8, 3), (10, 12), (9, 9), (9, 0), (8, 9), (10, 2), (8, 6)]
# Rows, columns and diagonals: the ways a character shoots or walks straight from its spawn.
LINES = [(dr, dc) for dr in (-1, 0, 1) for dc in (-1, 0, 1) if (dr, dc) != (0, 0)]
STOPS_SHOTS = {STEEL, BARRIER}
LONG_LANE = 4


def line_from(cell, step):
    """The cells in a straight line from cell (excluded) to the edge."""
    (r, c), (dr, dc) = cell, step
    out = []
    r, c = r + dr, c + dc
    while 0 <= r < SIZE and 0 <= c < SIZE:
        out.append((r, c))
        r, c = r + dr, c + dc
    return out


def guarded_lines():
    """The lines a crystal must not lie open on: every line from a spawn cell, and the line
    straight down from each enemy entry (enemies come in facing the players)."""
    lines = [(spawn, step) for spawn in sorted(PLAYER_CELLS) for step in LINES]
    return lines + [(entry, (1, 0)) for entry in sorted(ENTRY_CELLS)]


def shields_for(crystal):
    """Cells that, made steel, stand between the crystal and the start of every guarded line;
    None if a line reaches it with nothing placeable between."""
    shields = set()
    for start, step in guarded_lines():
        cells = line_from(start, step)
        if crystal not in cells:
            continue
        between = [cell for cell in cells[:cells.index(crystal)] if cell not in RESERVED]
        if not between:
            return None
        shields.add(between[-1])
    return shields


def exposed_lines(grid, crystal):
    """Guarded lines that reach the crystal before steel or a barrier."""
    exposed = []
    for start, step in guarded_lines():
        for r, c in line_from(start, step):
            if grid[r][c] in STOPS_SHOTS:
                break
            if (r, c) == crystal:
                exposed.append((start, step))
                break
    return exposed


def crystal_home(n):
    """The first home from this level's place in the cycle that the level's steel can shield."""
    for i in range(len(CRYSTAL_HOMES)):
        home = CRYSTAL_HOMES[(n - 1 + i) % len(CRYSTAL_HOMES)]
        shields = shields_for(home)
        if shields is not None and len(shields) <= hard_target(n):
            return home, sorted(shields)
    raise SystemExit(f"make_levels: no crystal home for level {n}")


def level_type(n):
    return 1 if n <= 12 else 2 if n <= 24 else 3


def cover_target(n):
    """Blocking cells (crystal excluded) for level n: 8 at level 1, 62 at level 35."""
    return 8 + round((n - 1) * 54 / (LEVELS - 1))


def hard_target(n):
    """Steel boxes plus barriers: none in the first levels, over half the cover at the end."""
    if n <= 3:
        return 0
    return round(cover_target(n) * 0.55 * (n - 3) / (LEVELS - 3))


def neighbours(cell):
    r, c = cell
    for dr, dc in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        rr, cc = r + dr, c + dc
        if 0 <= rr < SIZE and 0 <= cc < SIZE:
            yield (rr, cc)


def open_cells(grid):
    # Only "0" is walkable: the layout pass marks cover with role names before materials exist.
    return {(r, c) for r in range(SIZE) for c in range(SIZE) if grid[r][c] == EMPTY}


def reachable(grid):
    start = min(PLAYER_CELLS)
    free = open_cells(grid)
    seen = {start}
    todo = deque([start])
    while todo:
        for nxt in neighbours(todo.popleft()):
            if nxt in free and nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen, free


def fully_connected(grid):
    seen, free = reachable(grid)
    return seen == free


def is_cover(grid, r, c):
    return 0 <= r < SIZE and 0 <= c < SIZE and grid[r][c] != EMPTY


def covered_sides(grid, cell):
    return sum(grid[r][c] != EMPTY for r, c in neighbours(cell))


def plugs_gap(grid, cell):
    """True if cover on two opposite sides would turn this cell into a dead plug in a wall."""
    r, c = cell
    return ((is_cover(grid, r, c - 1) and is_cover(grid, r, c + 1))
            or (is_cover(grid, r - 1, c) and is_cover(grid, r + 1, c)))


def access_cell(crystal, shields=()):
    """The crystal's unshielded neighbour nearest the players; it is never covered."""
    target = (11, MID)
    return min((cell for cell in neighbours(crystal) if cell not in shields),
               key=lambda cell: (abs(cell[0] - target[0]) + abs(cell[1] - target[1]), -cell[0]))


def guard_groups(n, crystal):
    """Cover on the enemy-facing side of the crystal, widening with the level."""
    r, c = crystal
    groups = []
    if n >= 6:
        groups.append([(r - 1, c)])
    if n >= 14:
        groups.append([(r - 1, c - 1), (r - 1, c + 1)])
    if n >= 24:
        groups.append([(r, c - 1), (r, c + 1)])
    return groups


def build_level(n, rng):
    crystal, shields = crystal_home(n)
    keep_open = RESERVED | {crystal, access_cell(crystal, shields)}
    grid = [[EMPTY] * SIZE for _ in range(SIZE)]
    grid[crystal[0]][crystal[1]] = CRYSTAL
    total = cover_target(n)

    # Lay out the cover first and choose materials afterwards: every blocking
    # code blocks alike, so the material never changes traversability.
    # The guard sits beside the crystal, so it is kept as drawn rather than mirrored.
    # Shields come first, so they are hardened first.
    drawn = [("shield", [cell]) for cell in shields]
    drawn += [("guard", cells) for cells in guard_groups(n, crystal)]
    drawn += [(role, sym(cells)) for role, cells in MOTIFS[(n - 1) % len(MOTIFS)]()]
    groups = []
    placed = 0
    for role, cells in drawn:
        cells = [(r, c) for r, c in cells
                 if 0 <= r < SIZE and 0 <= c < SIZE and (r, c) not in keep_open and grid[r][c] == EMPTY]
        if not cells or placed + len(cells) > total:
            continue
        for r, c in cells:
            grid[r][c] = role
        # A group that would seal off open ground (a corner crystal's pocket) is left out.
        if role != "shield" and not fully_connected(grid):
            for r, c in cells:
                grid[r][c] = EMPTY
            continue
        groups.append((role, cells))
        placed += len(cells)

    # Top up with mirrored crates; a pair that would cut off open ground is skipped.
    candidates = [sym([(r, c)]) for r in range(SIZE) for c in range(MID + 1)
                  if not ({(r, c), mirror((r, c))} & keep_open)]
    rng.shuffle(candidates)
    # Prefer cells that touch exactly one piece of cover, so crates pile up
    # beside the motif instead of speckling or welding it into solid walls.
    candidates.sort(key=lambda cells: {1: 0, 0: 1}.get(covered_sides(grid, cells[0]), 2))
    # A lone crate off the centre line breaks the mirror, so it is the last resort.
    for may_split in (False, True):
        for cells in candidates:
            if placed + len(cells) > total:
                if not may_split:
                    continue
                cells = cells[:total - placed]
            if not cells or any(grid[r][c] != EMPTY or plugs_gap(grid, (r, c)) for r, c in cells):
                continue
            # Trees line the edges; crates fill the rest.
            role = "tree" if all(c in (0, SIZE - 1) or r == SIZE - 1 for r, c in cells) else "crate"
            for r, c in cells:
                grid[r][c] = role
            if fully_connected(grid):
                groups.append((role, cells))
                placed += len(cells)
            else:
                for r, c in cells:
                    grid[r][c] = EMPTY

    # Harden whole groups in priority order so that mirrored pairs share a material.
    hard = hard_target(n)
    wall_code = BARRIER if n >= 9 else STEEL
    hardened = []
    for may_split in (False, True):
        for i, (role, cells) in enumerate(groups):
            if role == "tree" or i in hardened or hard == 0:
                continue
            if len(cells) > hard:
                if not may_split:
                    continue
                cells = cells[:hard]
            for r, c in cells:
                grid[r][c] = wall_code if role == "wall" else STEEL
            hardened.append(i)
            hard -= len(cells)
    for role, cells in groups:
        for r, c in cells:
            if grid[r][c] == role:
                grid[r][c] = TREE if role == "tree" else WOOD

    return [",".join(row) for row in grid]


def require(condition, message):
    # Not assert: the checks must still run under python3 -O.
    if not condition:
        raise SystemExit(f"make_levels: {message}")


def parse(rows):
    return [[cell.strip() for cell in row.split(",")] for row in rows]


def check_level(n, level):
    where = f"level {n}"
    require(level["id"] == n and level["name"] == f"Level {n}", f"{where}: wrong id or name")
    require(level["type"] == level_type(n), f"{where}: wrong type")
    grid = parse(level["mapArray"])
    require(len(grid) == SIZE and all(len(row) == SIZE for row in grid), f"{where}: not {SIZE}x{SIZE}")
    cells = [cell for row in grid for cell in row]
    require(set(cells) <= CODES, f"{where}: unknown cell code")
    for r, c in RESERVED:
        require(grid[r][c] == EMPTY, f"{where}: reserved cell {(r, c)} is not empty")
    crystals = [(r, c) for r in range(SIZE) for c in range(SIZE) if grid[r][c] == CRYSTAL]
    require(len(crystals) == 1, f"{where}: {len(crystals)} crystals")
    crystal = crystals[0]
    require(crystal[0] in CRYSTAL_ROWS and crystal not in PLAYER_CELLS, f"{where}: crystal at {crystal}")
    seen, free = reachable(grid)
    require(ENTRY_CELLS <= seen, f"{where}: an enemy entry is cut off from the players")
    require(seen & set(neighbours(crystal)), f"{where}: crystal cannot be reached")
    require(seen == free, f"{where}: open ground {sorted(free - seen)} is sealed off")
    for spawn, step in exposed_lines(grid, crystal):
        require(False, f"{where}: the crystal at {crystal} is in the open line from {spawn} along {step}")
    cover = sum(cell in BLOCKING for cell in cells) - 1
    hard = sum(cell in (STEEL, BARRIER) for cell in cells)
    require(cover == cover_target(n), f"{where}: cover {cover} != {cover_target(n)}")
    require(hard == hard_target(n), f"{where}: hard cover {hard} != {hard_target(n)}")
    covered = {(r, c) for r in range(SIZE) for c in range(SIZE) if grid[r][c] in BLOCKING}
    return {"cover": cover, "hard": hard, "barriers": cells.count(BARRIER),
            "lanes": long_lanes(grid), "cells": covered}


def long_lanes(grid):
    """Lines from the spawn cells that run LONG_LANE cells or more before they meet cover."""
    count = 0
    for spawn in sorted(PLAYER_CELLS):
        for step in LINES:
            run = 0
            for r, c in line_from(spawn, step):
                if grid[r][c] != EMPTY:
                    break
                run += 1
            count += run >= LONG_LANE
    return count


def thirds(values):
    size = len(values) // 3
    return [values[:size], values[size:2 * size], values[2 * size:]]


def mean(values):
    return sum(values) / len(values)


def check_catalogue(text):
    # The game strips every CR and LF before parsing, so the file must parse without them.
    catalogue = json.loads(text.replace("\r", "").replace("\n", ""))
    require(json.loads(text) == catalogue, "line breaks change the parsed catalogue")
    levels = catalogue["mapInfo"]
    require(len(levels) == LEVELS, f"{len(levels)} levels")
    stats = [check_level(n, level) for n, level in enumerate(levels, 1)]
    for n, (a, b) in enumerate(zip(stats, stats[1:]), 1):
        require(a["cover"] <= b["cover"] and a["hard"] <= b["hard"], f"difficulty falls after level {n}")
        changed = len(a["cells"] ^ b["cells"]) / max(len(a["cells"]), len(b["cells"]))
        require(changed >= 0.25, f"levels {n} and {n + 1} differ in {changed:.0%} of their cover")
    require(stats[0]["hard"] == 0 and stats[-1]["barriers"] > 0, "first level must be soft, last must have barriers")
    for key, grows in (("cover", True), ("lanes", False)):
        means = [mean([level[key] for level in part]) for part in thirds(stats)]
        ordered = means == sorted(means, reverse=not grows) and len(set(means)) == len(means)
        require(ordered, f"{key} per third of the game {means} does not {'grow' if grows else 'shrink'}")
    return stats


def render(levels):
    lines = ['{"mapInfo": [']
    for i, level in enumerate(levels):
        head = {k: level[k] for k in ("id", "type", "name")}
        lines.append("  " + json.dumps(head)[:-1] + ', "mapArray": [')
        rows = [json.dumps(row) for row in level["mapArray"]]
        lines += ["    " + row + ("," if j < len(rows) - 1 else "") for j, row in enumerate(rows)]
        lines.append("  ]}" + ("," if i < len(levels) - 1 else ""))
    lines.append("]}")
    return "\n".join(lines) + "\n"


def main():
    rng = random.Random(SEED)
    levels = [{"id": n, "type": level_type(n), "name": f"Level {n}",
               "mapArray": build_level(n, rng)} for n in range(1, LEVELS + 1)]
    text = render(levels)
    stats = check_catalogue(text)
    for n, level in enumerate(stats, 1):
        print(f"level {n:2}: cover {level['cover']:2}, steel+barrier {level['hard']:2}, "
              f"barriers {level['barriers']:2}, long lanes {level['lanes']:2}", file=sys.stderr)
    if "--stdout" in sys.argv[1:]:
        sys.stdout.write(text)
    else:
        OUT_PATH.parent.mkdir(parents=True, exist_ok=True)
        OUT_PATH.write_text(text, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
