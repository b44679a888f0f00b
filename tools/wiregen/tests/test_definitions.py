"""Malformed definitions are refused with the file, the line and a reason;
well-formed ones parse into the shapes they spell."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))

from gencommon.testing import assert_refusals, run_tool_on  # noqa: E402
from wiregen.model import DefinitionError  # noqa: E402
from wiregen.parser import parse_file, snake_case  # noqa: E402
from wiregen.resolve import Schema  # noqa: E402


def load(*files):
    """Parses (name, text) pairs as one generator run."""
    return Schema([parse_file(name, text) for name, text in files])


class MalformedDefinitions(unittest.TestCase):
    # (definition text, line of the fault, part of the message)
    CASES = [
        ("recrod Foo\n  a: bool\n", 1, "expected a type definition"),
        ("record foo\n  a: bool\n", 1, "must be UpperCamel"),
        ("record Foo\n", 1, "needs at least one member"),
        ("record Foo\n  a: bool\n    check text.wellFormed String {}\n", 3, "checks under a member of type bool"),
        ("record Foo\n  a bool\n", 2, "expected a member"),
        ("record Foo\n  a: bool\n  a: bool\n", 3, "member 'a' repeated (first at line 2)"),
        ("record Foo\n  a: Nowhere\n", 2, "unknown type Nowhere"),
        ("record Foo\n  a: [Nowhere]+\n", 2, "unknown type Nowhere"),
        ("record Foo\n  a: bool\n\n\n  check object.allowedKeys Object {}\n", 5, "node kind 'Object'"),
        ("record Foo\n  a: bool\n  check object.allowedKeys Objects\n", 3, "parameters as a JSON object"),
        ("record Foo\n  a: bool\n  check object.allowedKeys Objects {\"keys\": [\"a\"}\n", 3, "expected ',' or ']'"),
        ("record Foo\n  check x.y Objects {}\n  a: bool\n", 3, "members come before the record checks"),
        ("record Foo\n  a = \"x\" redacted\n", 2, "unknown member option 'redacted'"),
        ("record Foo\n  a?: bool\n  b?= \"x\" held\n", 3, "unknown member option 'held' (allowed here: as)"),
        ("record Foo\n  a = true\n", 2, "literal as a quoted string"),
        ("record Foo\n  a?= 1\n", 2, "(or true or false when optional)"),
        ("record FooEncoded\n  a: bool\npair Foo encodes FooEncoded\n  a: bool\n  b?= true\n", 5,
         "an optional literal belongs to a plain record"),
        ("record Foo\n  aB: bool\n  a_b: bool\n", 3, "clashes with 'aB'"),
        ("record Foo\n  default: bool\n", 2, "not usable in C++"),
        ("record Foo\n  a: bool\n check x.y Objects {}\n", 3, "indentation does not match"),
        ("record Foo\n\ta: bool\n", 2, "spaces, not tabs"),
        ("  record Foo\n", 1, "first column"),
        ("record Foo new new\n  a: bool\n", 1, "given twice"),
        ("record Foo tried\n  a: bool\n", 1, "option 'tried' is not allowed on a record"),
        ("text Foo\n  check effect/schema/isPattern String {\"source\": \"^a$\", \"flags\": \"\"} \"a\n", 3 - 1, "unterminated string"),
        ("text Foo\n  check nope String {}\n", 2, "not a rule id"),
        ("text Foo\n  check x.y String {} \"d\" nested=[1]\n", 2, "array of strings"),
        ("text Foo\n  check x.y String {} \"d\" sometimes\n", 2, "unknown check option 'sometimes'"),
        ("text Foo\n  group\n", 2, "needs its checks on indented lines"),
        ("text Foo\n  a: bool\n", 2, "expected 'check' or 'group'"),
        ("enum Foo\n", 1, "at least one literal"),
        ("enum Foo \"a\" \"a\"\n", 1, "literal 'a' repeated"),
        ("enum Foo \"api-policy-2\"\n", 1, "give one with: \"api-policy-2\" as name"),
        ("enum Foo \"delete\"\n", 1, "C++ keyword"),
        ("enum Foo \"a\"\n  b\n", 2, "expected a quoted literal"),
        ("literal Foo\n", 1, "needs its value"),
        ("union Foo\n  Bar\n", 1, "needs on \"key\""),
        ("union Foo on \"type\" tried\n  Bar\n", 1, "not both"),
        ("record Bar\n  type = \"bar\"\nunion Foo on \"type\"\n  Bar\n", 4, "needs its literal"),
        ("record Bar\n  type = \"bar\"\nunion Foo on \"type\"\n  Bar kind=\"bar\"\n", 4, "not a discriminator"),
        ("enum Bar \"x\"\nunion Foo on \"type\"\n  Bar type=\"x\"\n", 3, "a discriminated union holds records"),
        ("record Bar\n  a: bool\nrecord Bar\n  a: bool\n", 3, "already defined at"),
        ("record Foo at Nowhere \"$.fields.x\"\n  a: bool\n", 1, "unknown parent type Nowhere"),
        ("record Foo at Foo \"fields.x\"\n  a: bool\n", 1, "must start with \"$.\""),
        ("pair Foo\n  a: bool\n", 1, "needs 'encodes'"),
        ("record FooEncoded\n  a: bool\npair Foo encodes FooEncoded\n  b: bool\n", 4, "no counterpart in the wire record"),
        ("record FooEncoded\n  a: bool\n  b: bool\npair Foo encodes FooEncoded\n  a: bool\n", 3, "no counterpart in the pair"),
        ("record A\n  b: B\nrecord B\n  a: A\n", 3, "type B holds itself: A -> B -> A"),
        ("record A\n  a: bool\nunion U tried\n  A\n  A as Again\n", 5, "A is already member 0 of union U"),
        ("record IOSRelease\n  a: bool\nrecord IosRelease\n  a: bool\n", 3, "differ only in letter case"),
        # A fixed number is matched by value and never held.
        ("record Foo\n  a = 1 held\n", 2, "unknown member option 'held' (allowed here: as)"),
        ("record Foo\n  a = 1e999\n", 2, "too large for binary64"),
        ("record Foo\n  a = null\n", 2, "literal as a quoted string after '=' (or a number)"),
        ("literal Foo 1 2\n", 1, "exactly one value"),
        ("enum Foo \"a.b\" \"aB\"\n", 1, "case name 'aB' repeated"),
        ("enum Foo \".a\"\n", 1, "literal '.a' is not a C++ name"),
        ("enum Foo titled \"a\"\n  titled\n", 2, "expected a quoted literal"),
        ("record A\n  version = 1\nrecord B\n  version = 2\nunion U on \"version\"\n  A version=1\n"
         "  B version=\"2\"\n", 7, "all strings or all numbers"),
        ("record A\n  v = 1\nunion U on \"v\" \"w\"\n  A v=1 w=2\n", 4, "that one discriminator"),
        ("record A\n  version = 2\nunion U on \"version\"\n  A version=1\n", 4,
         "A fixes 'version' to 2 (defs/broken.def:2), not 1"),
        ("record Bar\n  a: bool\nunion U tried\n  1\n  Bar\n", 5, "number literals only"),
        ("union U tried\n  1\n  1.0 as Again\n", 3, "number 1.0 repeated (first at line 2)"),
        ("union U tried\n  bool as Flag\n    check effect/schema/isInt Number {} \"x\"\n", 3,
         "a bool member takes no indented lines"),
        ("union U on \"type\"\n  bool type=\"x\"\n", 2, "'bool' is not a type name"),
        ("enum Foo \"on\" \"value\"\n", 1, "names an operation of the type"),
        ("record Bar\n  type = \"bar\"\nunion Foo on \"type\"\n  Bar type=\"baz\"\n", 4,
         "Bar fixes 'type' to 'bar' (defs/broken.def:2), not 'baz'"),
        ("number Foo\n  check effect/schema/isBetween Number {\"maximum\": 9223372036854775808} \"x\"\n", 2,
         "does not fit in 64 bits"),
        ("number Foo\n  check effect/schema/isBetween Number {\"maximum\": 1e999} \"x\"\n", 2, "too large"),
        ("record Foo direct\n  a: integer\n    check effect/schema/isInt Number {} \"x\"\n", 1,
         "a direct record is built without checks, but it has member 'a'"),
        ("record Foo direct\n  a: [bool]+\n", 1, "but it has member 'a'"),
        ("record Foo direct\n  a: bool\n  check x.y Objects {} nested=[\"a\"] issue=\"z\"\n", 1, "but it has record checks"),
        ("union Foo tried direct\n  Bar\n", 1, "option 'direct' is not allowed on a union"),
    ]

    def test_each_fault_names_file_line_and_reason(self):
        assert_refusals(self, lambda name, text: load((name, text)), "defs/broken.def", self.CASES)

    def test_families_that_need_each_other_are_refused(self):
        with self.assertRaises(DefinitionError) as caught:
            load(("a.def", "record A\n  b: B2\nrecord A2\n  a: bool\n"),
                 ("b.def", "record B\n  a: bool\nrecord B2\n  a: A2\n"))
        self.assertRegex(str(caught.exception), r"^b\.def:3: error: families depend on each other: a -> b -> a")

    def test_the_command_line_reports_the_fault_and_fails(self):
        tool = os.path.join(os.path.dirname(__file__), "..")
        done, d, out = run_tool_on(self, tool, {"bad.def": "record Foo\n  a: Missing\n"})
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(f"{os.path.join(d, 'bad.def')}:2: error: unknown type Missing", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(out, "include")))


class WellFormedDefinitions(unittest.TestCase):
    def test_shapes_and_options(self):
        schema = load(("shapes.def", r'''
# A comment line.
text Secret new redacted  # trailing comment
  check effect/schema/isPattern String {"source": "^[^#\s]+\d$", "flags": ""} "no hash"
  group
    check effect/schema/isInt Number {} "an integer"
    check x.y Objects {} nested=["a", "b"] issue="why" stop
enum Mode "on" "off"
  "api-policy-2" as policy2
literal Only "only"
record Holder new open at Parent "$.fields.holder"
  type = "holder"
  contract = "api-policy-2" held
  mode: Mode
  only: Only
  maybe?: Only
  gone: absent
  items: [integer]+
    check effect/schema/isMaxLength Arrays {"maxLength": 3, "unit": "elements"} "at most 3"
  "odd-key": string redacted as odd
  feature?= "available" as has_feature
  enabled?= true
record Parent direct
  holder: Holder
union Either on "type" "contract"
  Holder type="holder" contract="api-policy-2" as First
union Any tried
  Secret
  Mode
'''))
        secret = schema.type("Secret")
        self.assertTrue(secret.new and secret.redacted)
        self.assertEqual(secret.checks[0].params["source"], r"^[^#\s]+\d$")
        group = secret.checks[1]
        self.assertEqual(group.checks[1].nested, ["a", "b"])
        self.assertEqual(group.checks[1].issue, "why")
        self.assertTrue(group.checks[1].stop)
        self.assertEqual([(c.literal, c.name) for c in schema.type("Mode").cases],
                         [("on", "on"), ("off", "off"), ("api-policy-2", "policy2")])
        holder = schema.type("Holder")
        self.assertEqual(holder.at, ("Parent", "$.fields.holder"))
        self.assertEqual(holder.wire_name, "Parent")
        self.assertTrue(holder.open)
        self.assertFalse(holder.direct)
        self.assertTrue(schema.type("Parent").direct)
        self.assertEqual([m.field for m in schema.held_members(holder)],
                         ["contract", "mode", "maybe", "items", "odd", "has_feature", "enabled"])
        feature, enabled = holder.members[8], holder.members[9]
        self.assertEqual((feature.literal, feature.is_flag(), enabled.literal, enabled.is_flag()),
                         ("available", True, True, True))
        items = holder.members[6]
        self.assertEqual((str(items.type), items.checks[0].params["maxLength"]), ("[integer]+", 3))
        self.assertTrue(holder.members[7].redacted)
        either = schema.type("Either")
        self.assertEqual(either.alternatives[0].when, {"type": "holder", "contract": "api-policy-2"})
        self.assertEqual(either.alternatives[0].case_name, "First")
        self.assertTrue(schema.type("Any").tried)
        # Holder follows its member types; Parent follows Holder.
        order = [t.name for t in schema.families[0].types]
        self.assertLess(order.index("Mode"), order.index("Holder"))
        self.assertLess(order.index("Holder"), order.index("Parent"))

    def test_numbers_titles_and_plain_union_members(self):
        schema = load(("numbers.def", r'''
enum Path titled "none" "noSnapshot.overBudget" "session.InvalidProtocolMessage"
literal One 1
record First
  version = 1.0
  steps: [One]
record Third
  version = 3
union Detail on "version"
  First version=1
  Third version=3.0 as Latest
union Versions tried
  1
  2 as two
union Value tried
  Path
  bool as Member1
  integer as Member2
    check effect/schema/isInt Number {} "an integer"
'''))
        path = schema.type("Path")
        self.assertTrue(path.titled)
        self.assertEqual([c.name for c in path.cases], ["none", "noSnapshotOverBudget", "sessionInvalidProtocolMessage"])
        self.assertEqual(schema.type("One").value, 1)
        first = schema.type("First")
        self.assertEqual((first.members[0].kind, first.members[0].literal), ("literal", 1.0))
        self.assertEqual(schema.held_members(first)[0].field, "steps")
        self.assertEqual([(a.when, a.case_name) for a in schema.type("Detail").alternatives],
                         [({"version": 1}, "First"), ({"version": 3.0}, "Latest")])
        versions = schema.type("Versions")
        self.assertTrue(versions.is_number_literals())
        self.assertEqual([(a.number, a.case_name) for a in versions.alternatives], [(1, "Member0"), (2, "two")])
        value = schema.type("Value")
        self.assertFalse(value.is_number_literals())
        self.assertEqual([(a.type_name, a.builtin, len(a.checks)) for a in value.alternatives],
                         [("Path", None, 0), (None, "bool", 0), (None, "integer", 1)])

    def test_field_names(self):
        for key, name in [("protocolVersion", "protocol_version"), ("_tag", "tag"),
                          ("appStoreUrl", "app_store_url"), ("readSurroundingText", "read_surrounding_text"),
                          ("deviceID", "device_id"), ("utf8Max", "utf8_max")]:
            self.assertEqual(snake_case(key), name)


if __name__ == "__main__":
    unittest.main()
