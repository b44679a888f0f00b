"""The core's values whose cases carry fields hold a OneOf that only
declares its copies, moves, comparison and destruction; the family's value
source, in the component that owns the values, instantiates them once for
each such value and for nothing else."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))

from gencommon.testing import read_output, run_tool_on  # noqa: E402

TOOL = os.path.join(os.path.dirname(__file__), "..")

HOLDING = '''component features
record Holder both
  phase: Phase
enum Phase both
  idle
  listening
    attempt: u64
error Failure both
  offline
    reason: string
  refused
enum Plain both
  one
  two
named Word in
  first
  second
'''

PLAIN = '''component session
enum Mode both
  quiet
  loud
record Box both
  mode: Mode
'''


class ValuesWithCases(unittest.TestCase):
    def setUp(self):
        done, _, self.out = run_tool_on(self, TOOL, {"defs/holding.def": HOLDING, "defs/plain.def": PLAIN})
        self.assertEqual(done.returncode, 0, done.stderr)

    def read(self, *parts):
        return read_output(self.out, *parts)

    def test_the_header_declares_the_cases_as_a_one_of(self):
        header = self.read("features", "include", "velunor", "features", "generated", "holding.hpp")
        self.assertIn('#include "velunor/protocol/one_of.hpp"', header)
        self.assertNotIn("std::variant", header)
        self.assertIn("  velunor::protocol::OneOf<idle, listening> value;\n", header)
        self.assertIn("  velunor::protocol::OneOf<offline, refused> value;\n", header)
        # A record holds the value itself; a fieldless enum stays an enum.
        self.assertIn("  Phase phase;\n", header)
        self.assertIn("enum class Plain : std::int32_t { one = 1, two = 2 };", header)

    def test_the_owners_value_source_instantiates_each_one_of_once(self):
        source = self.read("features", "src", "holding_values.cpp")
        self.assertIn('#include "velunor/features/generated/holding.hpp"\n'
                      '#include "velunor/protocol/one_of_members.hpp"\n', source)
        ns = "velunor::features::generated"
        self.assertEqual(source.count("template struct"), 2)
        self.assertIn(f"template struct velunor::protocol::OneOf<\n    {ns}::Phase::idle,\n"
                      f"    {ns}::Phase::listening>;\n", source)
        self.assertIn(f"template struct velunor::protocol::OneOf<\n    {ns}::Failure::offline,\n"
                      f"    {ns}::Failure::refused>;\n", source)

    def test_a_family_without_cases_has_a_source_that_compiles_nothing(self):
        source = self.read("session", "src", "plain_values.cpp")
        self.assertNotIn("#include", source)
        self.assertNotIn("template", source)
        self.assertNotIn("one_of", self.read("session", "include", "velunor", "session", "generated", "plain.hpp"))


if __name__ == "__main__":
    unittest.main()
