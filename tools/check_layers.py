#!/usr/bin/env python3
"""Checks that the game folders depend on one another only downward.

A folder may include headers of, and link the libraries of, strictly lower folders (and the
platform) only; folders on one level are siblings and stay apart. Each include or link that
runs upward or sideways is printed as file:line, and the exit status is then 1.

--graph prints the folder graph instead: each folder with the folders it includes and how
many includes go there.
"""

import argparse
import re
import sys
from pathlib import Path

# Lowest first; folders in one tuple are siblings.
LEVELS = (
    ("scene_flow", "rules"),
    ("pools", "frontend"),
    ("world",),
    ("combat",),
    ("enemies", "player"),
    ("match",),
    ("bots",),
    ("app",),
)
LEVEL_OF = {folder: level for level, folders in enumerate(LEVELS) for folder in folders}
FOLDERS = [folder for folders in LEVELS for folder in folders]
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
LINK_CALL = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.DOTALL)
LIBRARY = re.compile(r"arena_([a-z_]+)")
WORD = re.compile(r"\S+")


def allowed(source, target):
    return LEVEL_OF[target] < LEVEL_OF[source]


def includes(root, folder):
    """(file, line number, included folder) for each include of another game folder."""
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), start=1):
            match = INCLUDE.match(line)
            if match and match.group(1) in LEVEL_OF and match.group(1) != folder:
                yield path, number, match.group(1)


def links(root, folder):
    """(file, line number, linked folder) for each game library a folder's CMakeLists.txt links."""
    path = root / folder / "CMakeLists.txt"
    if not path.is_file():
        return
    text = path.read_text(encoding="utf-8", errors="replace")
    for call in LINK_CALL.finditer(text):
        # The first word names the target being linked, not a dependency.
        for word in list(WORD.finditer(call.group(1)))[1:]:
            library = LIBRARY.fullmatch(word.group(0))
            if library and library.group(1) in LEVEL_OF and library.group(1) != folder:
                number = text.count("\n", 0, call.start(1) + word.start()) + 1
                yield path, number, library.group(1)


def graph(root):
    lines = []
    for folder in FOLDERS:
        counts = {}
        for _, _, target in includes(root, folder):
            counts[target] = counts.get(target, 0) + 1
        targets = sorted(counts, key=lambda target: (LEVEL_OF[target], target))
        edges = ", ".join(f"{target} ({counts[target]})" for target in targets)
        lines.append(f"{folder} -> {edges}" if edges else f"{folder} ->")
    return lines


def offences(root):
    found = []
    for folder in FOLDERS:
        for kind, edges in (("includes", includes(root, folder)), ("links", links(root, folder))):
            for path, number, target in edges:
                if allowed(folder, target):
                    continue
                whom = "a sibling" if LEVEL_OF[target] == LEVEL_OF[folder] else "a higher folder"
                found.append(f"{path.relative_to(root)}:{number}: {folder} {kind} {target}, {whom}")
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent,
                        help="the source tree (default: the one this script is in)")
    parser.add_argument("--graph", action="store_true", help="print the folder graph with include counts")
    options = parser.parse_args(argv)
    root = options.root.resolve()
    if options.graph:
        print("\n".join(graph(root)))
        return 0
    found = offences(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} dependencies run against the layer order "
              f"({' | '.join(', '.join(folders) for folders in LEVELS)})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
