"""The value tests' neutral form: every value type gets a neutral type,
spelled as the shell spells it and naming no type of either side, a
comparison field by field, and on each side the conversions from and to it;
a type holding a handle or a duration has none, and neither has what holds
such a type."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))

from gencommon.testing import read_output, run_tool_on  # noqa: E402

TOOL = os.path.join(os.path.dirname(__file__), "..")

FAMILY = '''component features
record Holder both
  phase: Phase
  delete: bool as delete_
  labels: sequence optional string
enum Phase both
  idle
  listening
    attempt: u64
enum Plain both
  one
  two
named Word in
  first
  second
interface Sink
  method heard
record Timed out
  after: duration
record Holding out
  timed: Timed
record WithSink out
  sink: Sink
'''

OTHER = '''component session
record Box both
  holder: Holder
'''

GENERATED = ("testing", "include", "velunor", "ffi", "testing", "value_cases", "generated")


class NeutralValues(unittest.TestCase):
    def setUp(self):
        done, _, self.out = run_tool_on(self, TOOL, {"defs/sample.def": FAMILY, "defs/other.def": OTHER})
        self.assertEqual(done.returncode, 0, done.stderr)

    def read(self, *parts):
        return read_output(self.out, *parts)

    def test_the_neutral_types_are_spelled_as_the_shell_spells_them(self):
        header = self.read(*GENERATED, "sample.hpp")
        self.assertIn("namespace velunor::ffi::value_cases::neutral {", header)
        self.assertIn("  Phase phase;\n  bool delete_{};\n  std::vector<std::optional<std::string>> labels;\n", header)
        self.assertIn("  std::variant<idle, listening> value;\n", header)
        self.assertIn("enum class Plain : std::int32_t { one = 1, two = 2 };", header)
        self.assertIn("enum class Word : std::uint8_t { first, second };", header)
        # Neither side's types, nor a converter.
        self.assertNotIn("generated/sample.hpp\"", header.replace("value_cases/generated/sample.hpp", ""))
        self.assertNotIn("VelunorCore", header)
        self.assertNotIn("velunor::features", header)

    def test_the_comparison_names_each_field_and_case(self):
        header = self.read(*GENERATED, "sample.hpp")
        self.assertIn('path + ".phase"', header)
        self.assertIn('path + ".delete"', header)
        self.assertIn('path + ".listening.attempt"', header)
        self.assertIn('constexpr std::array<std::string_view, 2> names{"idle", "listening"};', header)

    def test_handles_and_durations_and_what_holds_them_have_no_neutral_form(self):
        header = self.read(*GENERATED, "sample.hpp")
        for name in ("Timed", "Holding", "WithSink", "Sink"):
            self.assertNotIn(f"struct {name} ", header)

    def test_each_side_converts_field_by_field_through_its_own_names(self):
        core = self.read(*GENERATED, "sample_core.hpp")
        self.assertIn("struct SideValue<CoreSide, velunor::ffi::value_cases::neutral::Holder> {\n"
                      "  using type = velunor::features::generated::Holder;\n", core)
        self.assertIn("value.delete_", core)
        self.assertIn("map_sequence(value.labels, [](const auto& item0) { return map_optional(item0, ", core)
        shell = self.read("shell", "VelunorCore", "testing", "include", "VelunorCore", "testing", "generated",
                          "sample_cases.hpp")
        self.assertIn("struct SideValue<ShellSide, velunor::ffi::value_cases::neutral::Holder> {\n"
                      "  using type = VelunorCore::Holder;\n", shell)
        self.assertIn('#include "VelunorCore/generated/sample_converters.hpp"', shell)
        self.assertNotIn("velunor/ffi/generated", shell)

    def test_a_family_holding_another_includes_its_neutral_types_and_conversions(self):
        self.assertIn('#include "velunor/ffi/testing/value_cases/generated/sample.hpp"',
                      self.read(*GENERATED, "other.hpp"))
        self.assertIn('#include "velunor/ffi/testing/value_cases/generated/sample_core.hpp"',
                      self.read(*GENERATED, "other_core.hpp"))


if __name__ == "__main__":
    unittest.main()
