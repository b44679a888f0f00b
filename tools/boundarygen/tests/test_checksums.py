"""Checksums follow what an entry means across the boundary: the same
definition gives the same values, spelling and comments change none, and a
change to a type changes exactly the entries that reach it."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))

from boundarygen.checksums import canonical_text, checksum  # noqa: E402
from boundarygen.parser import parse_file  # noqa: E402
from boundarygen.resolve import Boundary  # noqa: E402
from gencommon.testing import run_tool_on  # noqa: E402

TOOL = os.path.join(os.path.dirname(__file__), "..")

BASE = '''component ffi
record Inner both
  value: u32
record Outer both
  inner: Inner
  label: optional string
record Apart both
  flag: bool
interface Observer
  method seen
    outer: Outer
  method other
    apart: Apart
object Counter
  constructor make
  method read returns Outer
  method flag returns Apart
function reach async returns sequence Outer calls sample::reach "reach.hpp"
function elsewhere calls sample::elsewhere "elsewhere.hpp"
  apart: Apart
'''


def checksums(text: str) -> dict:
    boundary = Boundary([parse_file("a.def", text)])
    return {f"{m.owner or ''}.{m.name}": checksum(boundary, m) for m in boundary.entries()}


class Checksums(unittest.TestCase):
    def test_the_same_definition_gives_the_same_values(self):
        first = checksums(BASE)
        self.assertEqual(first, checksums(BASE))
        self.assertEqual(len(first), 7)
        self.assertTrue(all(0 <= v < 65536 for v in first.values()))

    def test_spelling_and_comments_change_nothing(self):
        respelled = "# A comment.\n" + BASE.replace("\n", "   # note\n").replace("  ", "    ").replace(
            "record Apart", "\n\nrecord Apart")
        self.assertEqual(checksums(BASE), checksums(respelled))

    def test_a_changed_nested_field_changes_exactly_the_entries_that_reach_it(self):
        before = checksums(BASE)
        after = checksums(BASE.replace("  value: u32", "  value: u64"))
        changed = {name for name in before if before[name] != after[name]}
        self.assertEqual(changed, {"Observer.seen", "Counter.read", ".reach"})
        renamed = checksums(BASE.replace("  flag: bool", "  flagged: bool"))
        self.assertEqual({n for n in before if before[n] != renamed[n]}, {"Observer.other", "Counter.flag",
                                                                            ".elsewhere"})

    def test_the_canonical_text_holds_every_part_of_the_entry(self):
        boundary = Boundary([parse_file("a.def", BASE)])
        reach = boundary.functions[0]
        self.assertEqual(canonical_text(boundary, reach),
                         "function||reach|args:|returns:sequence<record Outer{inner:record Inner{value:u32},"
                         "label:optional<string>}>|errors:none|future:core_buffer")

    def test_the_summary_lists_every_checksum_and_a_rerun_rewrites_nothing(self):
        done, folder, out = run_tool_on(self, TOOL, {"a.def": BASE})
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(out, "summary.txt")) as f:
            summary = f.read()
        for name, value in checksums(BASE).items():
            owner, entry = name.split(".")
            self.assertIn(f"{(owner + '.') if owner else ''}{entry} {value}", summary)
        self.assertIn("7 entries (0 pending): 1 constructors, 4 methods (2 of interfaces), 2 free functions", summary)
        # The object maps onto no type: its methods are members of its abstract
        # class; its constructor, which calls nothing, is counted, not bound.
        self.assertIn("bound: 6 entries", summary)
        self.assertIn("1 object types (0 pending), 0 mapped, 1 abstract", summary)
        self.assertIn("constructor Counter.make 35754 unbound", summary)
        self.assertIn("1 callback interfaces (0 pending) with 2 methods", summary)
        source = os.path.join(out, "ffi", "src", "a_converters.cpp")
        stamp = os.stat(source).st_mtime_ns
        os.utime(source, ns=(stamp - 10**9, stamp - 10**9))
        again = subprocess.run([sys.executable, "-B", TOOL, "--output", out, os.path.join(folder, "a.def")],
                               capture_output=True, text=True)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(os.stat(source).st_mtime_ns, stamp - 10**9)


if __name__ == "__main__":
    unittest.main()
