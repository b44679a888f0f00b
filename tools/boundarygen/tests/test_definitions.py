"""Malformed boundary definitions are refused with the file, the line and a
reason, and nothing is written; well-formed ones parse into the shapes they
spell; custom and remote types are checked against the wire types."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))

from boundarygen.parser import parse_file  # noqa: E402
from boundarygen.resolve import Boundary  # noqa: E402
from gencommon.testing import assert_refusals, run_tool_on  # noqa: E402
from wiregen.parser import parse_file as parse_wire  # noqa: E402
from wiregen.resolve import Schema  # noqa: E402

WIRE = Schema([parse_wire("wire/ids.def", '''text ActionId new
  check effect/schema/isMinLength String {"minLength": 1} "not empty"
text NoticeId
enum AppStyle "formal" "friendly"
enum IosKeyboardType "default" as default_ "url"
''')])

TOOL = os.path.join(os.path.dirname(__file__), "..")


def load(*files, wire=WIRE):
    """Parses (name, text) pairs as one generator run."""
    return Boundary([parse_file(name, text) for name, text in files], wire)


def family(text: str) -> str:
    return "component ffi\n" + text


class MalformedDefinitions(unittest.TestCase):
    # (definition text after the component line, line of the fault, part of the message)
    CASES = [
        ("recrod Foo both\n  a: bool\n", 2, "expected a declaration"),
        ("record foo both\n  a: bool\n", 2, "must be UpperCamel"),
        ("record Foo\n  a: bool\n", 2, "expected the direction of Foo"),
        ("record Foo sideways\n  a: bool\n", 2, "expected the direction of Foo"),
        ("record Foo both\n", 2, "needs at least one field"),
        ("record Foo both\n  a bool\n", 3, "expected ':' and the type after field 'a'"),
        ("record Foo both\n  a: bool\n  a: u8\n", 4, "field 'a' repeated (first at line 3)"),
        ("record Foo both\n  aB: bool\n  ab: bool as a_b\n", 4, "clashes with 'aB'"),
        ("record Foo both\n  a: int\n", 3, "'int' is not a type"),
        ("record Foo both\n  a: optional\n", 3, "expected a type, found end of line"),
        ("record Foo both\n  a: Nowhere\n", 3, "unknown type Nowhere"),
        ("record Foo both\n  a: sequence optional Nowhere\n", 3, "unknown type Nowhere"),
        ("record Foo both default b\n  a: optional bool\n", 2, "the default names 'b', which is no field of Foo"),
        ("record Foo both default a\n  a: sequence bool\n", 2, "field 'a' of Foo is not optional"),
        ("record Foo both default a default a\n  a: optional bool\n", 2, "the default of field 'a' given twice"),
        ("enum Foo both default a\n  a\n", 2, "option 'default' is not allowed on enum Foo"),
        ("record Foo both\n  default: bool\n", 3, "is the keyword 'default'; rename it, by convention: default as default_"),
        ("record Foo both\n  a: bool as return\n", 3, "keyword 'return'"),
        ("record Foo both\n  a: bool extra\n", 3, "unexpected 'extra' after field 'a'"),
        ("record Foo both\n  a: bool\n    b: bool\n", 4, "a field takes no indented lines"),
        ("record Foo both wobbly\n  a: bool\n", 2, "option 'wobbly' is not allowed on record Foo"),
        ("record Foo both pending pending\n  a: bool\n", 2, "given twice"),
        ("record Foo both\n\ta: bool\n", 3, "spaces, not tabs"),
        ("  record Foo both\n", 2, "the component line takes no indented lines"),
        ("enum Foo both\n", 2, "needs at least one case"),
        ("enum Foo both\n  a\n  a\n", 4, "case 'a' repeated"),
        ("enum Foo both\n  continue\n", 3, "rename it, by convention: continue as continue_"),
        ("enum Foo both\n  a = 0\n", 3, "not a whole number from 1"),
        ("enum Foo both\n  a = 2147483648\n", 3, "not a whole number from 1"),
        ("enum Foo both\n  a = 3\n  b = 2\n", 4, "must be above the one before it (3)"),
        ("enum Foo both\n  value\n", 3, "taken by the generated type"),
        ("enum Foo both\n  a\n    a: bool\n", 4, "has the name of its case"),
        ("named Foo both\n  a = 2\n", 3, "unexpected '=' after case 'a'"),
        ("named Foo both\n  a\n    b: bool\n", 4, "a case of a named type takes no indented lines"),
        ("record Foo both\n  a: Bar\nrecord Bar out\n  b: bool\n", 3,
         "Bar is declared 'out' (defs/broken.def:4) but record Foo takes it into the core"),
        ("record Foo both\n  a: optional Bar\nrecord Bar in\n  b: bool\n", 3, "takes it out to the shell"),
        ("record Bar in\n  b: bool\nfunction f returns Bar\n", 4, "function f takes it out to the shell"),
        ("record Bar out\n  b: bool\nfunction f\n  bar: Bar\n", 5, "function f takes it into the core"),
        ("record Bar in\n  b: bool\ninterface I\n  method m\n    bar: Bar\n", 6, "method I.m takes it out to the shell"),
        ("record Bar out\n  b: bool\ninterface I\n  method m returns Bar\n", 5, "method I.m takes it into the core"),
        ("record Bar both\n  b: bool\nfunction f errors Bar\n", 4, "Bar is a record; 'errors' names an error enum"),
        ("error E in\n  a\nfunction f errors E\n", 4, "function f takes it out to the shell"),
        ("function f errors Nope\n", 2, "unknown error type Nope"),
        ("record Foo both pending\n  a: bool\nrecord Bar both\n  foo: Foo\n", 5,
         "Foo is pending (defs/broken.def:2); record Bar that uses it must be pending too"),
        ("record Foo both pending\n  a: bool\nfunction f returns Foo\n", 4, "function f that uses it must be pending"),
        ("record Foo both\n  bar: Bar\nrecord Bar both\n  foo: Foo\n", 2, "Foo holds itself (Foo -> Bar -> Foo)"),
        ("record Foo both\n  me: optional Foo\n", 2, "only a sequence may hold its own type"),
        ("interface I\nrecord Foo both\n  all: sequence I\n", 4, "a sequence of interface handles"),
        ("record Foo both\n  a: bool\nrecord Foo both\n  a: bool\n", 4, "already declared at defs/broken.def:2"),
        ("record FooBar both\n  a: bool\nrecord Foobar both\n  a: bool\n", 4, "differ only in letter case"),
        ("function f\nfunction f\n", 3, "function f is already declared"),
        ("function F\n", 2, "must be lower snake case"),
        ("function f returns u32 nonfatal\n", 2, "unknown option 'nonfatal' of a function"),
        ("function f async returns u32\n", 2, "an async result is one byte, serialised or none"),
        ("interface I\n  method m async\n", 3, "called synchronously"),
        ("interface I\n  constructor make\n", 3, "expected method in interface I"),
        ("interface I\n  method m nonfatal\n", 3, "a nonfatal callback reports its failure as its error"),
        ("error E both\n  a\ninterface I\n  method m errors E\n", 5, "needs the case an unexpected failure becomes"),
        ("error E both unexpected b\n  a\n", 2, "E has no case 'b' for unexpected failures"),
        ("error E both unexpected a\n  a\n    code: u32\n", 3, "no field, or one string"),
        ("enum E both unexpected a\n  a\n", 2, "option 'unexpected' is not allowed on enum E"),
        ("object O\n  method m\n  method m\n", 4, "'m' repeated in O"),
        ("object O\n  constructor make returns u32\n", 3, "a constructor returns its object"),
        ("object O\n  method m nonfatal\n", 3, "'nonfatal' marks callback methods"),
        ("custom Id both\n", 2, "crosses as text"),
        ("custom Id both text mirror Foo\n", 2, "not both"),
        ("custom Nope both text\n", 2, "custom text type Nope names no wire text type Nope"),
        ("custom AppStyle both text\n", 2, "names no wire text type AppStyle"),
        ("custom NoticeId both text\n", 2, "the wire text type (wire/ids.def:3) has no constructor ('new')"),
        ("custom ActionId both text\n  cpp a::B \"h\"\n", 3, "it takes no 'cpp' line"),
        ("custom Span both mirror Nope\n  cpp a::Span \"a.hpp\"\n  lower a::f \"a.hpp\"\n  lift a::g \"a.hpp\"\n", 2,
         "unknown mirror record Nope"),
        ("record M out\n  a: u8\ncustom Span both mirror M\n  cpp a::Span \"a.hpp\"\n  lower a::f \"a.hpp\"\n"
         "  lift a::g \"a.hpp\"\n", 4, "M is declared 'out'"),
        ("record M both\n  a: u8\ncustom Span both mirror M\n  lower a::f \"a.hpp\"\n  lift a::g \"a.hpp\"\n", 4,
         "needs its core type"),
        ("record M both\n  a: u8\ncustom Span both mirror M\n  cpp a::Span \"a.hpp\"\n  lift a::g \"a.hpp\"\n", 4,
         "crosses out, so it needs: lower"),
        ("record M both\n  a: u8\ncustom Span in mirror M\n  cpp a::Span \"a.hpp\"\n", 4,
         "crosses in, so it needs: lift"),
        ("record M both\n  a: u8\ncustom Span both mirror M\n  cpp Span \"a.hpp\"\n", 5, "not a qualified C++ name"),
        ("record M both\n  a: u8\ncustom Span out mirror M\n  cpp a::Span \"a.hpp\"\n  lower a::f \"a.hpp\"\n"
         "  outward\n", 4, "a type that never crosses in has no reads"),
        ("record M both\n  a: u8\ncustom Span both mirror M\n  cpp a::Span \"a.hpp\"\n  cpp a::Span \"a.hpp\"\n", 6,
         "'cpp' given twice"),
        ("enum AppStyle both remote\n  formal\n", 2,
         "remote enum AppStyle lists formal; the wire enumeration (wire/ids.def:4) has formal, friendly"),
        ("enum AppStyle both remote\n  friendly\n  formal\n", 2, "in that order"),
        ("enum Missing both remote\n  a\n", 2, "names no wire enumeration Missing"),
        ("enum Style both remote Missing\n  a\n", 2, "remote enum Style names no wire enumeration Missing"),
        ("enum Style both remote AppStyle\n  formal\n", 2, "remote enum Style lists formal; the wire enumeration"),
        ("enum AppStyle both remote\n  formal\n  friendly = 3\n", 4, "numbers its cases as the wire"),
        ("enum AppStyle both remote\n  formal\n    a: bool\n  friendly\n", 4, "carry no fields"),
        ("enum E both\n  a direct\n    x: u8\n", 3, "'direct' belongs to a case of an enum that maps"),
        ("enum E both maps a::E \"e.hpp\"\n  a direct\n    x: u8\n    y: u8\n", 3, "carries exactly one field"),
        ("record R both hand\n  a: u8\n", 2, "'hand' belongs to a type that maps"),
        ("record R both shell a::R \"r.hpp\"\n  a: u8\n", 2, "option 'shell' is not allowed on record R"),
        ("named N both shell N \"n.hpp\"\n  a\n", 2, "'N' is not a qualified C++ name"),
        ("enum E both shell a::E \"e.hpp\"\n  a\n  b\n    x: u8\n", 4, "shell's a::E, so its cases carry no fields"),
        ("interface I\ncustom Span both mirror I\n  cpp a::Span \"a.hpp\"\n  lower a::f \"a.hpp\"\n"
         "  lift a::g \"a.hpp\"\n", 3, "is a generated record or enum, not a interface"),
        ("enum AppStyle both remote maps a::B \"b.hpp\"\n  formal\n", 2, "maps onto nothing else"),
        ("component ffi\n", 2, "the component is given once"),
        ("named A both maps x::N \"n.hpp\"\n  a\nnamed B both maps x::N \"n.hpp\"\n  a\n", 4,
         "B and A (defs/broken.def:2) both stand for x::N"),
        ("function f returns u32\n", 2, "function f names no implementation (calls"),
        ("function f calls f \"f.hpp\"\n", 2, "'f' is not a qualified C++ name"),
        ("function f calls a::f\n", 2, "the header that declares a::f"),
        ("object O maps a::O \"o.hpp\"\n  constructor make\n", 3, "constructor O.make names no implementation"),
        ("object O\n  constructor make calls a::make \"o.hpp\"\n", 3, "object O maps onto no type"),
        ("object O maps a::O \"o.hpp\"\n  method m calls a::m \"o.hpp\"\n", 3, "unknown option 'calls' of a method"),
        ("record R both\n  a: u8\nobject O maps a::O \"o.hpp\"\n  method m\n    r: R reads a::r \"r.hpp\"\n", 6,
         "only a free function's argument names its own reader"),
        ("function f calls a::f \"f.hpp\"\n  s: string reads a::r \"r.hpp\"\n", 3,
         "'reads' belongs to a declared type"),
        ("record R both\n  a: u8\nfunction f calls a::f \"f.hpp\"\n  r: R reads a::r\n", 5,
         "the header that declares a::r"),
        ("record Bar out\n  b: bool\ninterface I\n  method m\n    bar: Bar\n", 6,
         "method I.m takes it into the core"),
    ]

    def test_each_fault_names_file_line_and_reason(self):
        assert_refusals(self, lambda name, text: load((name, family(text))), "defs/broken.def", self.CASES)

    def test_a_family_names_its_component_first(self):
        assert_refusals(self, lambda name, text: load((name, text)), "defs/broken.def", [
            ("record Foo both\n  a: bool\n", 1, "a family starts with the component"),
            ("component screens\n", 1, "component 'screens' is not one of ffi, session, features"),
            ("  component ffi\n", 1, "a declaration starts in the first column"),
        ])

    def test_a_remote_enum_matches_the_wire_names_with_their_renames(self):
        boundary = load(("a.def", family("enum IosKeyboardType both remote\n  default as default_\n  url\n")))
        self.assertEqual([c.number for c in boundary.decl("IosKeyboardType").cases], [1, 2])

    def test_a_remote_enum_may_cross_as_a_wire_enumeration_of_another_name(self):
        boundary = load(("a.def", family("enum Style both remote AppStyle pending\n  formal\n  friendly\n")))
        style = boundary.decl("Style")
        self.assertEqual((style.wire_name(), style.pending), ("AppStyle", True))

    def test_the_command_line_reports_the_fault_and_writes_nothing(self):
        done, folder, out = run_tool_on(self, TOOL, {"defs/bad.def": family("record Foo both\n  a: Missing\n")})
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(f"{os.path.join(folder, 'defs', 'bad.def')}:3: error: unknown type Missing", done.stderr)
        self.assertFalse(os.path.exists(out))

    def test_a_bad_contract_version_is_refused(self):
        done, folder, out = run_tool_on(self, TOOL, {"contract_version": "thirty\n"},
                                        extra=["--contract"])
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("holds one whole number", done.stderr)


class WellFormedDefinitions(unittest.TestCase):
    def test_shapes_directions_and_numbers(self):
        boundary = load(("shapes.def", family('''
# A comment line.
record Holder both  # a trailing comment
  count: u32
  maybe: optional sequence string
  default: bool as default_
enum Phase both
  idle
  listening
    attempt: u64
  done = 5
error Failure both unexpected unexpected
  unexpected
    reason: string
named Outcome in
  applied
  template as template_
custom ActionId both text
interface Observer
  method changed
    phase: Phase
  method send returns bytes errors Failure nonfatal
object Counter
  constructor make
    start: u32
  method fetch async returns Holder errors Failure
  method later pending returns u8
function ping async returns bool calls sample::ping "ping.hpp"
''')))
        holder = boundary.decl("Holder")
        self.assertEqual([(f.name, f.cpp, str(f.type)) for f in holder.fields],
                         [("count", "count", "u32"), ("maybe", "maybe", "optional sequence string"),
                          ("default", "default_", "bool")])
        self.assertEqual(holder.directions, {"in", "out"})
        self.assertEqual([(c.name, c.number) for c in boundary.decl("Phase").cases],
                         [("idle", 1), ("listening", 2), ("done", 5)])
        self.assertEqual([(c.name, c.cpp) for c in boundary.decl("Outcome").cases],
                         [("applied", "applied"), ("template", "template_")])
        observer = boundary.decl("Observer")
        self.assertTrue(observer.members[1].nonfatal)
        counter = boundary.decl("Counter")
        self.assertEqual([(m.kind, m.name, m.future_kind, m.pending) for m in counter.members],
                         [("constructor", "make", None, False), ("method", "fetch", "core_buffer", False),
                          ("method", "later", None, True)])
        self.assertEqual(boundary.functions[0].future_kind, "i8")
        self.assertEqual([m.name for m in boundary.entries()], ["ping", "changed", "send", "make", "fetch", "later"])


class ShellHalf(unittest.TestCase):
    """The shell's half names nothing of the core but the C header's
    world: types the core maps or converts by hand are mirrored, and each
    side gets the roles of its own direction."""

    def test_names_no_core_type_and_takes_the_shell_roles(self):
        done, _, out = run_tool_on(self, TOOL, {"defs/values.def": family('''
record SpanMirror both
  start: u32
custom HandSpan both mirror SpanMirror
  cpp velunor::ffi::sample::HandSpan "hand_types.hpp"
  lower velunor::ffi::sample::mirror_of "conversions.hpp"
  lift velunor::ffi::sample::span_from "conversions.hpp"
enum Signal both maps velunor::ffi::sample::Signal "hand_types.hpp"
  on
  offAgain
record Sent in default span
  id: string
  span: optional HandSpan
  kept: optional HandSpan
record Received out
  signal: Signal
  spans: sequence HandSpan
''')})
        self.assertEqual(done.returncode, 0, done.stderr)
        shell = os.path.join(out, "shell", "VelunorCore")
        texts = {}
        # The product's half: the value tests' conversions (testing/) name
        # the neutral values of the ffi testing library.
        for base, _, names in os.walk(shell):
            for name in names:
                path = os.path.relpath(os.path.join(base, name), shell)
                if path.startswith("testing" + os.sep):
                    continue
                with open(os.path.join(base, name), encoding="utf-8") as f:
                    texts[path] = f.read()
        self.assertEqual(sorted(texts), ["include/VelunorCore/generated/values.hpp",
                                         "include/VelunorCore/generated/values_converters.hpp",
                                         "include/VelunorCore/generated/values_objects.hpp",
                                         "src/values_converters.cpp", "src/values_objects.cpp"])
        for name, text in texts.items():
            for line in text.splitlines():
                if line.startswith("#include "):
                    self.assertRegex(line, r'^#include (<[a-z_]+>|"VelunorCore/[a-z_/]+\.hpp")$', name)
            self.assertNotIn("velunor", text.replace("Velunor", ""), name)
        source = texts["src/values_converters.cpp"]
        self.assertIn("void BoundaryConverter<Sent>::write(", source)
        self.assertNotIn("BoundaryConverter<Sent>::read(", source)
        self.assertIn("Received BoundaryConverter<Received>::read(", source)
        self.assertNotIn("BoundaryConverter<Received>::write(", source)
        self.assertIn("std::string id;", texts["include/VelunorCore/generated/values.hpp"])
        self.assertIn("std::vector<SpanMirror> spans;", texts["include/VelunorCore/generated/values.hpp"])
        # Only a defaulted field may be left out of an initialiser.
        self.assertIn("std::optional<SpanMirror> span{};  // absent unless given\n  std::optional<SpanMirror> kept;\n",
                      texts["include/VelunorCore/generated/values.hpp"])
        # A payload-free enum lists its cases in tag order with their names.
        values = texts["include/VelunorCore/generated/values.hpp"]
        self.assertIn('#include "VelunorCore/boundary_enum_cases.hpp"', values)
        self.assertIn("template <>\nstruct BoundaryEnumCases<Signal> {\n"
                      "  static constexpr std::array<Signal, 2> all{Signal::on, Signal::offAgain};\n"
                      '  static constexpr std::array<std::string_view, 2> names{"on", "offAgain"};\n};', values)

    def test_errors_are_described_and_hashed_with_what_they_hold(self):
        done, _, out = run_tool_on(self, TOOL, {"defs/errors.def": family('''
named Reason both maps velunor::ffi::sample::Reason "hand_types.hpp" shell Shell::Reason "Shell/reasons.hpp"
  slow
  lost
enum Outcome both
  done
  gone
    reason: Reason
    detail: optional string
custom HandOutcome both mirror Outcome
  cpp velunor::ffi::sample::HandOutcome "hand_types.hpp"
  lower velunor::ffi::sample::outcome_of "conversions.hpp"
  lift velunor::ffi::sample::hand_outcome_from "conversions.hpp"
record Unrelated both
  a: u8
error Failure both
  failed
    outcome: HandOutcome
  refused
''')})
        self.assertEqual(done.returncode, 0, done.stderr)
        shell = os.path.join(out, "shell", "VelunorCore")
        with open(os.path.join(shell, "include/VelunorCore/generated/errors.hpp"), encoding="utf-8") as f:
            values = f.read()
        with open(os.path.join(shell, "include/VelunorCore/generated/errors_converters.hpp"), encoding="utf-8") as f:
            header = f.read()
        with open(os.path.join(shell, "src/errors_converters.cpp"), encoding="utf-8") as f:
            source = f.read()
        # The shell's own enum stands in for the named type, read through
        # its ClientNames; an enum mirror stands in for the custom type.
        self.assertNotIn("enum class Reason", values)
        self.assertIn("Shell::Reason reason;", values)
        self.assertLess(values.index("struct Outcome"), values.index("struct Failure"))
        self.assertIn('#include "Shell/reasons.hpp"', header)
        self.assertIn("return Shell::ClientNames::lift<Shell::Reason>(in.readString());", source)
        self.assertIn("out.writeString(Shell::ClientNames::name(value));", source)
        # What the error holds is described; nothing else is. Every type
        # the family declares is hashed, and keys std::hash; the shell's own
        # type is hashed by its name and keeps its own std::hash.
        for name in ("Failure", "Outcome"):
            self.assertIn(f"std::string describe(const {name}& value);", header)
        self.assertNotIn("describe(const Unrelated", header)
        for name in ("Failure", "Outcome", "Unrelated"):
            self.assertIn(f"void hashInto(BoundaryHasher& hasher, const {name}& value) noexcept;", header)
            self.assertIn(f"struct std::hash<VelunorCore::{name}>", header)
        self.assertIn("void hashInto(BoundaryHasher& hasher, const Unrelated& value) noexcept {\n"
                      "  hashInto(hasher, value.a);\n}", source)
        self.assertNotIn("std::hash<Shell::Reason>", header)
        self.assertNotIn("std::hash<VelunorCore::Reason>", header)
        self.assertIn('return std::string("VelunorCore.Outcome.gone") + "(reason: " + describe(', source)
        self.assertIn('return std::string("VelunorCore.Failure.failed") + "(" + describe(', source)
        self.assertIn("hashInto(hasher, Shell::ClientNames::name(value));", source)

    def test_an_enum_of_the_shell_stands_in_case_by_case(self):
        done, _, out = run_tool_on(self, TOOL, {"defs/errors.def": family('''
enum Phase both maps velunor::ffi::sample::Phase "hand_types.hpp" shell Shell::Phase "Shell/phase.hpp"
  idle
  busy = 4
  default as default_
error Failure both
  stalled
    phase: Phase
''')})
        self.assertEqual(done.returncode, 0, done.stderr)
        shell = os.path.join(out, "shell", "VelunorCore")
        texts = {}
        for name in ("include/VelunorCore/generated/errors.hpp", "include/VelunorCore/generated/errors_converters.hpp",
                     "src/errors_converters.cpp"):
            with open(os.path.join(shell, name), encoding="utf-8") as f:
                texts[name] = f.read()
        values = texts["include/VelunorCore/generated/errors.hpp"]
        header = texts["include/VelunorCore/generated/errors_converters.hpp"]
        source = texts["src/errors_converters.cpp"]
        # Nothing of its own is declared: the shell's enum is the type.
        self.assertNotIn("enum class Phase", values)
        self.assertNotIn("BoundaryEnumCases<Phase>", values)
        self.assertIn("Shell::Phase phase;", values)
        self.assertIn('#include "Shell/phase.hpp"', values)
        self.assertIn('#include "Shell/phase.hpp"', header)
        self.assertIn("struct BoundaryConverter<Shell::Phase> {", header)
        self.assertNotIn("struct std::hash<VelunorCore::Phase>", header)
        # The shell describes its own enum; the error's description uses it.
        self.assertNotIn("describe(const Shell::Phase", header)
        self.assertIn('return std::string("VelunorCore.Failure.stalled") + "(" + describe(', source)
        # Each enumerator is checked at its place, and crosses as its case
        # number, skipped numbers and renamed keywords included.
        for i, name in enumerate(("idle", "busy", "default_")):
            self.assertIn(f"static_assert(static_cast<std::size_t>(Shell::Phase::{name}) == {i}, ", source)
        self.assertIn("  switch (value) {\n    case Shell::Phase::idle:\n      out.writeInt<std::int32_t>(1);\n"
                      "      return;\n    case Shell::Phase::busy:\n      out.writeInt<std::int32_t>(4);\n"
                      "      return;\n    case Shell::Phase::default_:\n      out.writeInt<std::int32_t>(5);\n"
                      "      return;\n  }\n  unexpectedEnumCase(\"Phase\", static_cast<std::int32_t>(value));\n", source)
        self.assertIn("    case 4:\n      return Shell::Phase::busy;\n", source)
        self.assertIn("    case 5:\n      return Shell::Phase::default_;\n", source)
        self.assertIn("void hashInto(BoundaryHasher& hasher, const Shell::Phase& value) noexcept {\n"
                      "  hasher.combine(static_cast<std::size_t>(value));\n}", source)

    def test_the_shell_option_leaves_the_core_and_the_checksums_as_they_are(self):
        text = '''
enum Phase both maps velunor::ffi::sample::Phase "hand_types.hpp"{shell}
  idle
  busy
interface Watcher
  method seen
    phase: Phase
'''
        outputs = []
        for shell in ("", ' shell Shell::Phase "Shell/phase.hpp"'):
            done, _, out = run_tool_on(self, TOOL, {"defs/watch.def": family(text.replace("{shell}", shell))})
            self.assertEqual(done.returncode, 0, done.stderr)
            files = {}
            for base, _, names in os.walk(out):
                for name in names:
                    path = os.path.relpath(os.path.join(base, name), out)
                    if not path.startswith("shell"):
                        with open(os.path.join(base, name), encoding="utf-8") as f:
                            files[path] = f.read()
            outputs.append(files)
        self.assertEqual(outputs[0], outputs[1])


if __name__ == "__main__":
    unittest.main()


class TheBoundaryDefinitions(unittest.TestCase):
    DIR = os.path.join(os.path.dirname(__file__), "..", "..", "..", "core", "velunor-ffi", "definitions")

    def test_every_constructor_exports_under_new_and_the_core_alone_has_a_second(self):
        # The exported names are velunor_ffi_fn_constructor_<object>_<name>:
        # the shell loads them by those names, which the callers document.
        named = {}
        for entry in sorted(os.listdir(self.DIR)):
            if not entry.endswith(".def"):
                continue
            for decl in parse_file(os.path.join(self.DIR, entry)).decls:
                for member in decl.members:
                    if member.kind == "constructor":
                        named.setdefault(member.name, set()).add(decl.name)
        self.assertGreater(len(named.get("new", ())), 1)
        self.assertEqual({name: owners for name, owners in named.items() if name != "new"},
                         {"without_client": {"Core"}})
