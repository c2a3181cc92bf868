#!/usr/bin/env python3
"""The layer check on small source trees of its own."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "check_layers.py"


def run(root, *arguments):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), *arguments],
                          capture_output=True, text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = Path(self.directory.name)

    def tearDown(self):
        self.directory.cleanup()

    def write(self, relative, text):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def test_downward_includes_and_links_pass(self):
        self.write("match/game.cpp", '#include "match/game.h"\n#include "player/move.h"\n#include "rules/r.h"\n'
                                     '#include "platform/core/engine.h"\n#include <vector>\n')
        self.write("match/CMakeLists.txt", "target_link_libraries(arena_match PUBLIC\n  arena_player arena_rules "
                                           "arena_platform_core)\n")
        result = run(self.root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_each_upward_or_sideways_dependency_is_named_with_its_line(self):
        self.write("player/move.cpp", '#include "player/move.h"\n\n#include "match/game.h"\n#include "enemies/e.h"\n')
        self.write("world/CMakeLists.txt", "arena_library(arena_world a.cpp)\ntarget_link_libraries(arena_world PUBLIC\n"
                                           "  arena_pools\n  arena_combat)\n")
        self.write("pools/p.h", '#include "frontend/f.h"\n')
        result = run(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), [
            "pools/p.h:1: pools includes frontend, a sibling",
            "world/CMakeLists.txt:4: world links combat, a higher folder",
            "player/move.cpp:3: player includes match, a higher folder",
            "player/move.cpp:4: player includes enemies, a sibling",
        ])

    def test_graph_counts_the_includes_between_folders(self):
        self.write("app/a.cpp", '#include "match/g.h"\n#include "match/h.h"\n#include "bots/b.h"\n')
        self.write("bots/b.cpp", '#include "match/g.h"\n')
        result = run(self.root, "--graph")
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.splitlines()
        self.assertIn("bots -> match (1)", lines)
        self.assertIn("app -> match (2), bots (1)", lines)
        self.assertIn("scene_flow ->", lines)


if __name__ == "__main__":
    unittest.main()
