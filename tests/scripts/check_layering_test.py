#!/usr/bin/env python3
"""Runs scripts/check_layering.py on small fixture trees and on the repository itself."""

import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = REPO / "scripts" / "check_layering.py"


def run_check(root, table):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), "--table", str(table)],
                          capture_output=True, text=True, check=False)


class FixtureTree(unittest.TestCase):
    """A temporary folder with its own stack table and a few fake folders."""

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self._dir.name)
        self.table = self.root / "layers.txt"
        self.table.write_text("# bottom first\nlow\nhigh\n")

    def tearDown(self):
        self._dir.cleanup()

    def write(self, relative, text):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text))

    def test_downward_and_outside_includes_pass(self):
        self.write("low/a.h", """\
            #pragma once
            #include "low/b.h"
            #include <juce_core/juce_core.h>
            #include "BinaryData.h"
            #include "elsewhere/c.h"
            // #include "high/d.h" is only a comment
            """)
        self.write("high/d.cpp", '#include "high/d.h"\n#include "low/a.h"\n')
        self.write("tests/low/a_test.cpp", '#include "high/d.h"\n')  # tests may include anything
        self.write("low/notes.txt", '#include "high/d.h"\n')  # not a source
        result = run_check(self.root, self.table)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_upward_include_names_file_and_line(self):
        self.write("low/a.h", '#pragma once\n\n#include "high/d.h"\n')
        self.write("low/deep/e.cpp", '#include "low/a.h"\n  #  include <high/f.h>\n')
        result = run_check(self.root, self.table)
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2, result.stdout)
        self.assertTrue(lines[0].startswith("low/a.h:3: "), lines[0])
        self.assertIn('"high/d.h"', lines[0])
        self.assertTrue(lines[1].startswith("low/deep/e.cpp:2: "), lines[1])
        self.assertIn("move the shared part down", result.stderr)

    def test_folders_of_one_layer_include_each_other(self):
        self.table.write_text("low side\nhigh\n")
        self.write("low/a.h", '#include "side/b.h"\n')
        self.write("side/b.h", '#include "low/a.h"\n')
        self.assertEqual(run_check(self.root, self.table).returncode, 0)

        self.write("side/c.cpp", '#include "high/d.h"\n')
        result = run_check(self.root, self.table)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.startswith("side/c.cpp:1: "), result.stdout)

    def test_every_folder_of_sources_below_the_stack_is_listed_after_its_parent(self):
        self.write("low/a.h", "#pragma once\n")
        self.write("high/d.h", '#include "low/a.h"\n')
        self.write("high/pages/p.cpp", '#include "high/d.h"\n#include "low/a.h"\n')
        self.write("high/pages/deep/q.h", "#pragma once\n")
        self.write("high/data/notes.txt", "no sources here\n")
        self.write("high/empty_room/README.md", "a room without sources\n")
        cases = [
            ("both rooms listed", "low\nhigh high/pages high/pages/deep\n", 0, []),
            ("a room left out", "low\nhigh high/pages\n", 1, ["high/pages/deep/: holds sources"]),
            ("the first left out", "low\nhigh high/pages/deep\n", 2, []),
            ("a folder without listed rooms", "low\nhigh\n", 0, []),
            ("a listed room that holds no sources", "low\nhigh high/pages high/pages/deep high/data\n", 1,
             ["high/data/: is listed in the stack table but holds no sources"]),
        ]
        for what, table, code, lines in cases:
            with self.subTest(what):
                self.table.write_text(table)
                result = run_check(self.root, self.table)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                printed = result.stdout.splitlines()
                self.assertEqual(len(printed), len(lines), result.stdout)
                for line, start in zip(printed, lines):
                    self.assertTrue(line.startswith(start), line)

    def test_a_room_belongs_to_its_folders_layer(self):
        self.table.write_text("low low/room\nhigh\n")
        self.write("low/room/a.h", '#include "high/d.h"\n')
        self.write("high/d.h", '#include "low/room/a.h"\n')
        result = run_check(self.root, self.table)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.startswith("low/room/a.h:1: low/ includes"), result.stdout)

    def test_unusable_table_is_an_error(self):
        for text in ["low\nlow high\n", "# nothing but a comment\n", "low high/room\nhigh\n",
                     "low\nhigh high/a/b\n", "low\nhigh high/room high/room\n"]:
            with self.subTest(table=text):
                self.table.write_text(text)
                self.assertEqual(run_check(self.root, self.table).returncode, 2)
        self.assertEqual(run_check(self.root, self.root / "missing.txt").returncode, 2)


class Repository(unittest.TestCase):
    def test_repository_follows_its_stack(self):
        result = run_check(REPO, REPO / "scripts" / "layers.txt")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
