"""Writes one C++ header and one source per family. The generated code holds
the types, their tables (allowed keys, checks, literals, union members) and
short decode and write functions that call the shared runtime walk."""

from __future__ import annotations

import math

from .model import Group, TypeDef, TypeRef, type_snake as snake
from .resolve import Schema

NAMESPACE = "velunor::protocol::generated"
INCLUDE_DIR = "velunor/protocol/generated"
LINE = 120

# Names a generated decode already uses for its parameters and locals; a
# member field of one of these names is read into a local with a suffix.
DECODE_NAMES = frozenset("value path context record entered encoded decoded".split())


def local_name(field: str) -> str:
    """The decode's local variable that holds a member field."""
    return f"{field}_member" if field in DECODE_NAMES else field


def cpp_string(text: str) -> str:
    """A C++ string literal of the UTF-8 text; raw when that reads better."""
    data = text.encode("utf-8")
    if all(0x20 <= b < 0x7F for b in data) and "\\" in text and ')"' not in text:
        return f'R"({text})"'
    out = []
    for b in data:
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= b < 0x7F:
            out.append(c)
        else:
            out.append(f"\\{b:03o}")
    return '"' + "".join(out) + '"'


def cpp_json(value) -> str:
    """C++ that builds the JSON value."""
    if value is None:
        return "json::JsonValue::null()"
    if isinstance(value, bool):
        return f"json::JsonValue::boolean({'true' if value else 'false'})"
    if isinstance(value, int):
        if value == -(2 ** 63):
            return "json::JsonValue::integer(std::numeric_limits<std::int64_t>::min())"
        return f"json::JsonValue::integer({value})"
    if isinstance(value, float):
        assert math.isfinite(value)
        return f"json::JsonValue::number({value!r})"
    if isinstance(value, str):
        return f"json::JsonValue::string({cpp_string(value)})"
    if isinstance(value, list):
        return "json::JsonValue::array({" + ", ".join(cpp_json(v) for v in value) + "})"
    if not value:
        return "json::JsonValue::object()"
    return "json::JsonValue::ordered({" + ", ".join(
        f"{{{cpp_string(k)}, {cpp_json(v)}}}" for k, v in value.items()) + "})"


def is_number(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def literal_json(value) -> str:
    """C++ that builds a fixed literal: a string or a number."""
    return cpp_json(value) if is_number(value) else f"json::JsonValue::string({cpp_string(value)})"


def cpp_double(value) -> str:
    return repr(float(value))


def titled(literal: str) -> str:
    """The debug form of a titled case: each dot-separated segment with its
    first letter raised, the dots removed ("noSnapshot.overBudget" is
    NoSnapshotOverBudget)."""
    return "".join(seg[:1].upper() + seg[1:] for seg in literal.split("."))


def call(head: str, args: list, tail: str = "", indent: str = "") -> str:
    """head(args)tail on one line, or with one argument per line when long."""
    one = f"{indent}{head}({', '.join(args)}){tail}"
    if len(one) <= LINE or len(args) < 2:
        return one
    inner = indent + "    "
    return f"{indent}{head}(\n" + ",\n".join(inner + a for a in args) + f"){tail}"


def string_array(name: str, items: list) -> str:
    head = f"constexpr std::array<std::string_view, {len(items)}> {name}"
    one = head + "{" + ", ".join(cpp_string(i) for i in items) + "};"
    if len(one) <= LINE:
        return one
    return head + "{\n" + ",\n".join("    " + cpp_string(i) for i in items) + "};"


class Emitter:
    def __init__(self, schema: Schema):
        self.schema = schema
        self._pair_memo: dict[str, bool] = {}

    # -- facts about types ----------------------------------------------------------

    def has_pair(self, t: TypeDef) -> bool:
        """Whether the decoded form of t can differ from its wire form."""
        if t.name not in self._pair_memo:
            self._pair_memo[t.name] = False
            refs = [m.type for m in t.members if m.kind == "value"]
            named = [a.type_name for a in t.alternatives if a.type_name is not None]
            for ref in refs:
                while ref.kind == "array":
                    ref = ref.item
                if ref.kind == "named":
                    named.append(ref.name)
            self._pair_memo[t.name] = t.kind == "pair" or any(self.has_pair(self.schema.type(n)) for n in named)
        return self._pair_memo[t.name]

    def cpp_type(self, ref: TypeRef) -> str:
        builtin = {"bool": "bool", "string": "runtime::NativeText", "integer": "std::int64_t",
                   "json": "json::JsonValue"}
        if ref.kind in builtin:
            return builtin[ref.kind]
        if ref.kind == "array":
            return f"std::vector<{self.cpp_type(ref.item)}>"
        return ref.name

    def field_type(self, m) -> str:
        if m.kind == "literal":
            return "bool" if m.is_flag() else "runtime::NativeText"
        base = self.cpp_type(m.type)
        return f"std::optional<{base}>" if m.optional else base

    def by_value(self, m) -> bool:
        """Fields returned by value: booleans, integers and enumerations."""
        if m.is_flag():
            return True
        if m.kind != "value" or m.optional:
            return False
        if m.type.kind in ("bool", "integer"):
            return True
        return m.type.kind == "named" and self.schema.type(m.type.name).kind == "enum"

    def unit_value(self, t: TypeDef) -> str:
        """C++ for the one value of a type that has one."""
        if t.kind == "enum":
            return f"{t.name}({t.name}::{t.cases[0].name})"
        return f"{t.name}{{}}"

    def value_params(self, t: TypeDef) -> list:
        """(C++ type, name) of the fields a value is built from, in order."""
        params = [(self.field_type(m), m.field) for m in self.schema.held_members(t)
                  if m.kind == "value" or m.is_flag()]
        if t.open:
            params.append(("std::vector<runtime::MapEntry>", "extras"))
        return params

    def small(self, cpp: str) -> bool:
        """Types passed and copied by value."""
        return cpp in ("bool", "std::int64_t") or (cpp in self.schema.types and self.schema.type(cpp).kind == "enum")

    def in_param(self, cpp: str, name: str) -> str:
        return f"{cpp} {name}" if self.small(cpp) else f"const {cpp}& {name}"

    def take(self, cpp: str, name: str) -> str:
        return name if self.small(cpp) else f"std::move({name})"

    @staticmethod
    def tables(t: TypeDef) -> str:
        """The namespace that holds the type's tables in its source file."""
        return f"{snake(t.name)}_schema"

    # -- checks -----------------------------------------------------------------------

    def check(self, c, indent: str) -> str:
        if isinstance(c, Group):
            inner = ",\n".join(self.check(x, indent + "    ") for x in c.checks)
            return f"{indent}runtime::Check::group({{\n{inner}}})"
        params = cpp_json(c.params)
        rule = cpp_string(c.rule)
        desc = cpp_string(c.description) if c.description is not None else "std::nullopt"
        if c.nested == [] and c.issue is None and not c.stop:
            return call("runtime::Check::field", [rule, cpp_string(c.node_kind), params, desc], "", indent)
        if c.description is None and c.node_kind == "Objects" and c.nested is not None and c.issue is not None:
            nested = "{" + ", ".join(cpp_string(s) for s in c.nested) + "}"
            args = [rule, params, nested, cpp_string(c.issue)] + (["true"] if c.stop else [])
            return call("runtime::Check::record", args, "", indent)
        nested = ("std::vector<std::string>{" + ", ".join(cpp_string(s) for s in c.nested) + "}"
                  if c.nested is not None else "std::nullopt")
        issue = cpp_string(c.issue) if c.issue is not None else "std::nullopt"
        pad = indent + "    "
        return (f"{indent}runtime::Check::leaf({{\n"
                f"{pad}runtime::RuleDescriptor::from_json({rule}, {cpp_string(c.node_kind)}, {params}),\n"
                f"{pad}{desc}, {nested}, {issue}, {'true' if c.stop else 'false'}}})")

    def checks_function(self, name: str, checks: list) -> str:
        body = ",\n".join(self.check(c, "      ") for c in checks)
        return (f"const std::vector<runtime::Check>& {name}() {{\n"
                f"  static const std::vector<runtime::Check> list{{\n{body}}};\n"
                f"  return list;\n}}\n")

    # -- declarations -------------------------------------------------------------------

    def declare(self, t: TypeDef) -> str:
        return getattr(self, f"declare_{t.kind}")(t)

    def comment(self, t: TypeDef, what: str) -> str:
        where = f"; decoded as part of {t.at[0]} at {t.at[1]}" if t.at else ""
        return f"// {t.name}: {what}{where}.\n"

    def common_decls(self, t: TypeDef) -> str:
        return (f"  static std::expected<{t.name}, runtime::DecodeError> decode(\n"
                f"      const json::JsonValue& value, const json::DataPath& path, const runtime::Context& context);\n"
                f"  json::JsonValue canonical_json() const;\n"
                f"  json::JsonValue decoded_json() const;\n"
                f"  std::string debug() const;\n"
                f"  friend bool operator==(const {t.name}&, const {t.name}&) = default;\n"
                f"  friend std::ostream& operator<<(std::ostream& out, const {t.name}& value) {{\n"
                f"    return out << value.debug();\n  }}\n")

    def declare_text(self, t: TypeDef) -> str:
        cpp = "runtime::NativeText" if t.kind == "text" else "std::int64_t"
        ret = f"const {cpp}&" if t.kind == "text" else cpp
        what = "a checked text" if t.kind == "text" else "a checked whole number"
        out = [self.comment(t, what), f"class {t.name} {{\n public:\n", self.common_decls(t)]
        if t.new:
            out.append(f"  // The value when it passes every check of the type.\n"
                       f"  static std::expected<{t.name}, runtime::DecodeError> make({cpp} value);\n")
        out.append(f"  {ret} value() const noexcept {{ return value_; }}\n")
        if t.kind == "text":
            out.append("  std::string text() const { return value_.text(); }\n")
        out.append(f"\n private:\n  explicit {t.name}({cpp} value) noexcept : value_({self.take(cpp, 'value')}) {{}}\n"
                   f"  {cpp} value_;\n}};\n")
        return "".join(out)

    declare_number = declare_text

    def declare_enum(self, t: TypeDef) -> str:
        cases = ", ".join(c.name for c in t.cases)
        # A titled vocabulary also tells its size and each case's literal.
        count = f"  static constexpr std::size_t case_count = {len(t.cases)};\n" if t.titled else ""
        literal = ("  // The wire literal of the case.\n  std::string_view literal() const noexcept;\n"
                   if t.titled else "")
        return (self.comment(t, "one literal out of a fixed list") + f"class {t.name} {{\n public:\n"
                f"  enum Case : std::uint8_t {{ {cases} }};\n" + count +
                f"  constexpr {t.name}(Case value) noexcept : case_(value) {{}}\n\n" + self.common_decls(t) +
                f"  constexpr Case value() const noexcept {{ return case_; }}\n" + literal +
                f"\n private:\n  Case case_;\n}};\n")

    def declare_literal(self, t: TypeDef) -> str:
        shown = t.value if is_number(t.value) else cpp_string(t.value)
        return (self.comment(t, f"the single literal {shown}") + f"class {t.name} {{\n public:\n"
                + self.common_decls(t) + "};\n")

    def declare_record(self, t: TypeDef) -> str:
        if t.kind == "pair":
            what = f"a record read through its wire form {t.encodes}"
        else:
            what = "a record" + (" that keeps the members it does not name" if t.open else "")
        out = [self.comment(t, what), f"class {t.name} {{\n public:\n", self.common_decls(t)]
        params = self.value_params(t)
        args = [f"{ty} {name}" for ty, name in params]
        if not params:
            # A record without data has one value, so building it cannot fail.
            out.append(f"  {t.name}() noexcept = default;\n")
        if t.new:
            out.append("  // The value when the object built from these members decodes.\n")
            out.append(call(f"static std::expected<{t.name}, runtime::DecodeError> make", args, ";\n", "  "))
        held = self.schema.held_members(t)
        for m in held:
            ty = self.field_type(m)
            ret = ty if self.by_value(m) else f"const {ty}&"
            out.append(f"  {ret} {m.field}() const noexcept {{ return {m.field}_; }}\n")
        if t.open:
            out.append("  const std::vector<runtime::MapEntry>& extras() const noexcept { return extras_; }\n")
        constructor = []
        if params:
            explicit = "explicit " if len(params) == 1 else ""
            inits = [f"{name}_({self.take(ty, name)})" for ty, name in params]
            joined = ", ".join(inits)
            if len(joined) > LINE - 10:
                joined = ",\n        ".join(inits)
            constructor.append(call(f"{explicit}{t.name}", args, " noexcept\n", "  ") + f"      : {joined} {{}}\n")
        if t.direct:
            # Every combination of valid members is a valid value.
            out += ["  // Any valid members make a valid value.\n"] + constructor
        out.append("\n private:\n")
        if not t.direct:
            out += constructor
        out.append(call("static json::JsonValue wire_json", [self.in_param(ty, name) for ty, name in params],
                        ";\n", "  "))
        for m in held:
            if m.kind == "literal" and not m.is_flag():
                out.append(f"  runtime::NativeText {m.field}_ = runtime::NativeText::from_text({cpp_string(m.literal)});\n")
            else:
                out.append(f"  {self.field_type(m)} {m.field}_;\n")
        if t.open:
            out.append("  std::vector<runtime::MapEntry> extras_;\n")
        out.append("};\n")
        return "".join(out)

    declare_pair = declare_record

    def alternative_type(self, a) -> str:
        return {"bool": "bool", "integer": "std::int64_t"}[a.builtin] if a.builtin else a.type_name

    def declare_number_literals(self, t: TypeDef) -> str:
        cases = ", ".join(a.case_name for a in t.alternatives)
        return (self.comment(t, "one of a few numbers, tried in turn") + f"class {t.name} {{\n public:\n"
                f"  enum Case : std::uint8_t {{ {cases} }};\n"
                f"  constexpr {t.name}(Case value) noexcept : case_(value) {{}}\n\n" + self.common_decls(t) +
                f"  constexpr Case value() const noexcept {{ return case_; }}\n\n"
                f" private:\n  Case case_;\n}};\n")

    def declare_union(self, t: TypeDef) -> str:
        if t.is_number_literals():
            return self.declare_number_literals(t)
        types = [self.alternative_type(a) for a in t.alternatives]
        how = ("tried member by member" if t.tried
               else "chosen by " + " and ".join(f'"{k}"' for k in t.discriminators))
        # Plain members are placed by position: a bool and a whole number convert into each other.
        ctors = "".join(f"  {t.name}({n} value) noexcept : value_(std::in_place_index<{i}>, value) {{}}\n"
                        if a.builtin else f"  {t.name}({n} value) noexcept : value_(std::move(value)) {{}}\n"
                        for i, (n, a) in enumerate(zip(types, t.alternatives)))
        return (self.comment(t, f"a union {how}") + f"class {t.name} {{\n public:\n"
                f"  using Value = OneOf<{', '.join(types)}>;\n\n" + ctors + self.common_decls(t) +
                f"  const Value& value() const noexcept {{ return value_; }}\n\n private:\n  Value value_;\n}};\n")

    # -- definitions ----------------------------------------------------------------------

    def define(self, t: TypeDef) -> str:
        return getattr(self, f"define_{t.kind}")(t)

    @staticmethod
    def in_tables(t: TypeDef, text: str) -> str:
        return f"namespace {{\nnamespace {Emitter.tables(t)} {{\n\n{text}\n}}  // namespace {Emitter.tables(t)}\n}}  // namespace\n\n"

    def decode_head(self, t: TypeDef) -> str:
        # Literals run no checks, so nothing of the context reaches them.
        context = "/*context*/" if t.kind in ("enum", "literal") else "context"
        return (f"std::expected<{t.name}, runtime::DecodeError> {t.name}::decode(\n"
                f"    const json::JsonValue& value, const json::DataPath& path, const runtime::Context& {context}) {{\n")

    @staticmethod
    def fail_if(name: str) -> str:
        return f"  if (!{name}) return std::unexpected(std::move({name}.error()));\n"

    def decoded_from_canonical(self, t: TypeDef) -> str:
        return f"json::JsonValue {t.name}::decoded_json() const {{ return canonical_json(); }}\n"

    def define_text(self, t: TypeDef) -> str:
        ns = self.tables(t)
        reader = "codec::text" if t.kind == "text" else "codec::whole_number"
        cpp = "runtime::NativeText" if t.kind == "text" else "std::int64_t"
        out = [self.in_tables(t, self.checks_function("checks", t.checks))] if t.checks else []
        checks = f"{ns}::checks()" if t.checks else "{}"
        out.append(self.decode_head(t) +
                   f"  const runtime::Context entered = context.enter({cpp_string(t.wire_name)}, "
                   f"{cpp_string(t.schema_root)}, false);\n"
                   f"  auto read = {reader}(value, path, entered, {checks});\n" + self.fail_if("read") +
                   f"  return {t.name}({'std::move(*read)' if t.kind == 'text' else '*read'});\n}}\n\n")
        if t.new:
            wire = ("json::JsonValue::string_units(std::move(value.units))" if t.kind == "text"
                    else "json::JsonValue::integer(value)")
            out.append(f"std::expected<{t.name}, runtime::DecodeError> {t.name}::make({cpp} value) {{\n"
                       f"  return runtime::schema::from_json<{t.name}>({wire});\n}}\n\n")
        canonical = ("json::JsonValue::string_units(value_.units)" if t.kind == "text"
                     else "json::JsonValue::integer(value_)")
        out.append(f"json::JsonValue {t.name}::canonical_json() const {{ return {canonical}; }}\n")
        out.append(self.decoded_from_canonical(t))
        form = "codec::redacted()" if t.redacted else "codec::debug(value_)"
        out.append(f"\nstd::string {t.name}::debug() const {{\n"
                   f"  return codec::debug_record({cpp_string(t.name)}, {{{{\"value\", {form}}}}});\n}}\n")
        return "".join(out)

    define_number = define_text

    def define_enum(self, t: TypeDef) -> str:
        ns = self.tables(t)
        names = [titled(c.literal) if t.titled else c.name for c in t.cases]
        tables = (string_array("literals", [c.literal for c in t.cases]) + "\n" +
                  string_array("case_names", names) + "\n")
        return (self.in_tables(t, tables) + self.decode_head(t) +
                f"  auto index = codec::literal_case(value, path, {ns}::literals);\n" + self.fail_if("index") +
                f"  return {t.name}(static_cast<Case>(*index));\n}}\n\n"
                f"json::JsonValue {t.name}::canonical_json() const {{\n"
                f"  return json::JsonValue::string({ns}::literals[case_]);\n}}\n"
                + self.decoded_from_canonical(t) +
                f"std::string {t.name}::debug() const {{ return std::string({ns}::case_names[case_]); }}\n"
                + (f"std::string_view {t.name}::literal() const noexcept {{ return {ns}::literals[case_]; }}\n"
                   if t.titled else ""))

    def define_literal(self, t: TypeDef) -> str:
        reader = (f"codec::number_literal(value, path, {cpp_double(t.value)})" if is_number(t.value)
                  else f"codec::plain_literal(value, path, {cpp_string(t.value)})")
        return (self.decode_head(t) +
                f"  auto read = {reader};\n" + self.fail_if("read") +
                f"  return {t.name}{{}};\n}}\n\n"
                f"json::JsonValue {t.name}::canonical_json() const {{ return {literal_json(t.value)}; }}\n"
                + self.decoded_from_canonical(t) +
                f"std::string {t.name}::debug() const {{ return {cpp_string(t.name)}; }}\n")

    def member_reader(self, t: TypeDef, m, helpers: list) -> str:
        """The call on `record` that reads a value member; adds the helper
        that reads it when the member carries its own checks or bounds."""
        how = "optional" if m.optional else "required"
        key = cpp_string(m.key)
        ref = m.type
        if not m.checks and not (ref.kind == "array" and ref.non_empty):
            return f"record->{how}<{self.cpp_type(ref)}>({key})"
        fn = f"member_{m.field}"
        checks = f"{fn}_checks()" if m.checks else "{}"
        if m.checks:
            helpers.append(self.checks_function(f"{fn}_checks", m.checks))
        if ref.kind == "string":
            body, ret = f"codec::text(value, path, context, {checks})", "runtime::NativeText"
        elif ref.kind == "integer":
            body, ret = f"codec::whole_number(value, path, context, {checks})", "std::int64_t"
        else:
            item = self.cpp_type(ref.item)
            body = f"codec::array<{item}>(value, path, context, {'true' if ref.non_empty else 'false'}, {checks})"
            ret = f"std::vector<{item}>"
        helpers.append(f"std::expected<{ret}, runtime::DecodeError> {fn}(\n"
                       f"    const json::JsonValue& value, const json::DataPath& path, const runtime::Context& context) {{\n"
                       f"  return {body};\n}}\n")
        return f"record->{how}_with({key}, &{self.tables(t)}::{fn})"

    def read_members(self, t: TypeDef, helpers: list) -> list:
        """Statements reading every member through `record`, in declaration order."""
        out = []
        for m in t.members:
            key = cpp_string(m.key)
            if m.is_flag():
                out.append(f"  auto {m.field} = codec::optional_literal(*record, {key}, {cpp_json(m.literal)});\n"
                           + self.fail_if(m.field))
            elif m.kind == "literal" and is_number(m.literal):
                out.append(f"  if (auto fixed = codec::fixed_number(*record, {key}, {cpp_double(m.literal)}); !fixed) {{\n"
                           f"    return std::unexpected(std::move(fixed.error()));\n  }}\n")
            elif m.kind == "literal":
                out.append(f"  if (auto literal = record->literal({key}, {cpp_string(m.literal)}); !literal) {{\n"
                           f"    return std::unexpected(std::move(literal.error()));\n  }}\n")
            elif m.kind == "absent":
                out.append(f"  if (auto absent = codec::absent(*record, {key}); !absent) {{\n"
                           f"    return std::unexpected(std::move(absent.error()));\n  }}\n")
            else:
                # A member of a one-value type is read for its checks, not held.
                name = local_name(m.field) if not self.schema.is_unit_member(m) else f"{m.field}_read"
                out.append(f"  auto {name} = {self.member_reader(t, m, helpers)};\n" + self.fail_if(name))
        return out

    def member_json(self, m, writer: str, field_expr: str) -> str:
        if m.is_flag():
            return f"codec::flag_literal({field_expr}, {cpp_json(m.literal)})"
        if m.kind == "literal":
            return literal_json(m.literal)
        if self.schema.is_unit_member(m):
            return f"codec::{writer}({self.unit_value(self.schema.type(m.type.name))})"
        return f"codec::{writer}({field_expr})"

    def object_json(self, members: list, open_: bool, writer: str, field_of, extras: str) -> str:
        """An object of the members in order; field_of(member) names the C++
        value of a held member."""
        pairs = ",\n".join(f"      {{{cpp_string(m.key)}, {self.member_json(m, writer, field_of(m))}}}"
                           for m in members if m.kind != "absent")
        body = f"json::JsonValue::ordered({{\n{pairs}}})"
        return f"codec::with_extras({body}, {extras})" if open_ else body

    def decoded_from_wire(self, t: TypeDef, wire: TypeDef) -> str:
        """The decoded form of a pair, built from the wire record in `encoded`."""
        pairs = []
        for m in t.members:
            if m.kind == "literal":
                pairs.append(f"      {{{cpp_string(m.key)}, {literal_json(m.literal)}}}")
                continue
            w = next(x for x in wire.members if x.key == m.key)
            if self.schema.is_unit_member(w):
                source = self.unit_value(self.schema.type(w.type.name))
            else:
                source = f"encoded->{w.field}()"
            pairs.append(f"      {{{cpp_string(m.key)}, codec::decoded({source})}}")
        return "json::JsonValue::ordered({\n" + ",\n".join(pairs) + "})"

    def define_record(self, t: TypeDef) -> str:
        ns = self.tables(t)
        helpers: list = []
        if t.kind == "pair":
            wire = self.schema.type(t.encodes)
            head = (self.decode_head(t) +
                    f"  const runtime::Context entered = context.enter({cpp_string(t.wire_name)}, "
                    f"{cpp_string(t.schema_root)}, false);\n"
                    f"  auto encoded = {wire.name}::decode(value, path, entered.child(\"encoding[0]\"));\n"
                    + self.fail_if("encoded") +
                    f"  // The decoded form is read again, at the same data path.\n"
                    f"  const json::JsonValue decoded = {self.decoded_from_wire(t, wire)};\n"
                    f"  auto record = codec::Record::read(decoded, path, entered, {ns}::keys, \"decoded.fields.\");\n")
        else:
            opener = "codec::open_indexed" if t.open else "codec::Record::open"
            head = (self.decode_head(t) +
                    call(f"  auto record = {opener}",
                         ["value", "path", "context", cpp_string(t.wire_name), cpp_string(t.schema_root),
                          f"{ns}::keys"], ";\n"))
        body = [head, self.fail_if("record")] + self.read_members(t, helpers)
        if t.open:
            body.append(f"  auto extras = record->extras({ns}::keys);\n" + self.fail_if("extras"))
        params = self.value_params(t)
        moved = [f"*{local_name(name)}" if self.small(ty) else f"std::move(*{local_name(name)})" for ty, name in params]
        built = f"{t.name}({', '.join(moved)})"
        if t.checks:
            body.append(call("  return record->finish", [built, f"{ns}::checks()"], ";\n}\n\n"))
        else:
            body.append(call(f"  return {t.name}", moved, ";\n}\n\n"))

        tables = string_array("keys", [m.key for m in t.members]) + "\n"
        if t.checks:
            tables += "\n" + self.checks_function("checks", t.checks)
        tables += "".join("\n" + h for h in helpers)
        out = [self.in_tables(t, tables)] + body

        if t.kind == "pair":
            # The wire form: the wire record's members, each from the field of the same key.
            by_key = {m.key: m for m in t.members}
            wire_body = self.object_json(self.schema.type(t.encodes).members, False, "canonical",
                                         lambda w: by_key[w.key].field, "extras")
        else:
            wire_body = self.object_json(t.members, t.open, "canonical", lambda m: m.field, "extras")
        wire_args = [self.in_param(ty, name) for ty, name in params]
        out.append(call(f"json::JsonValue {t.name}::wire_json", wire_args, " {\n") + f"  return {wire_body};\n}}\n\n")
        fields = [f"{name}_" for _, name in params]
        out.append(f"json::JsonValue {t.name}::canonical_json() const {{\n"
                   + call("  return wire_json", fields, ";\n") + "}\n")
        if self.has_pair(t):
            decoded_body = self.object_json(t.members, t.open, "decoded", lambda m: m.field + "_", "extras_")
            out.append(f"\njson::JsonValue {t.name}::decoded_json() const {{\n  return {decoded_body};\n}}\n")
        else:
            out.append(self.decoded_from_canonical(t))
        if t.new:
            out.append("\n" + call(f"std::expected<{t.name}, runtime::DecodeError> {t.name}::make",
                                   [f"{ty} {name}" for ty, name in params], " {\n") +
                       f"  return runtime::schema::from_json<{t.name}>(" +
                       call("wire_json", [name for _, name in params]) + ");\n}\n")
        out.append(self.record_debug(t))
        return "".join(out)

    define_pair = define_record

    def record_debug(self, t: TypeDef) -> str:
        fields = []
        for m in self.schema.held_members(t):
            form = "codec::redacted()" if m.redacted else f"codec::debug({m.field}_)"
            fields.append(f"{{{cpp_string(m.field)}, {form}}}")
        if t.open:
            fields.append('{"extras", codec::debug(extras_)}')
        if not fields:
            return f"\nstd::string {t.name}::debug() const {{ return {cpp_string(t.name)}; }}\n"
        listed = ",\n".join(f"      {f}" for f in fields)
        return (f"\nstd::string {t.name}::debug() const {{\n"
                f"  return codec::debug_record({cpp_string(t.name)}, {{\n{listed}}});\n}}\n")

    def define_number_literals(self, t: TypeDef) -> str:
        ns = self.tables(t)
        numbers = [a.number for a in t.alternatives]
        whole = all(isinstance(n, int) for n in numbers)
        tables = (f"constexpr std::array<double, {len(numbers)}> numbers{{{', '.join(cpp_double(n) for n in numbers)}}};\n"
                  + string_array("forms", [f"{a.case_name}({a.number})" for a in t.alternatives]) + "\n")
        number = ("json::JsonValue::integer(static_cast<std::int64_t>(" + ns + "::numbers[case_]))" if whole
                  else f"json::JsonValue::number({ns}::numbers[case_])")
        return (self.in_tables(t, tables) + self.decode_head(t).replace("& context)", "& /*context*/)") +
                f"  auto index = codec::number_case(value, path, {ns}::numbers);\n" + self.fail_if("index") +
                f"  return {t.name}(static_cast<Case>(*index));\n}}\n\n"
                f"json::JsonValue {t.name}::canonical_json() const {{ return {number}; }}\n"
                + self.decoded_from_canonical(t) +
                f"std::string {t.name}::debug() const {{ return std::string({ns}::forms[case_]); }}\n")

    def tried_member(self, t: TypeDef, a, index: int, helpers: list) -> str:
        """The decoder of one member of a tried union; a checked integer gets a helper."""
        if not a.checks:
            return f"&codec::decode_case<{t.name}, {self.alternative_type(a)}>"
        fn = f"member_{index}"
        helpers.append(self.checks_function(f"{fn}_checks", a.checks))
        helpers.append(f"std::expected<{t.name}, runtime::DecodeError> {fn}(\n"
                       f"    const json::JsonValue& value, const json::DataPath& path, const runtime::Context& context) {{\n"
                       f"  auto read = codec::whole_number(value, path, context, {fn}_checks());\n"
                       + self.fail_if("read") + f"  return {t.name}(*read);\n}}\n")
        return f"&{fn}"

    def define_union(self, t: TypeDef) -> str:
        if t.is_number_literals():
            return self.define_number_literals(t)
        ns = self.tables(t)
        n = len(t.alternatives)
        helpers: list = []
        numeric = any(is_number(v) for a in t.alternatives for v in a.when.values())
        if t.tried:
            rows = [f"    {self.tried_member(t, a, i, helpers)}" for i, a in enumerate(t.alternatives)]
            table = "".join(h + "\n" for h in helpers)
            table += f"constexpr std::array<codec::Decoder<{t.name}>, {n}> members{{\n" + ",\n".join(rows) + "};\n"
            walk = call(f"  return codec::first_match<{t.name}>",
                        ["value", "path", "context", cpp_string(t.wire_name), cpp_string(t.schema_root),
                         f"{ns}::members"], ";\n")
        elif len(t.discriminators) == 1:
            # One discriminator: a string compared unit for unit, or a number compared by value.
            key = t.discriminators[0]
            row, literal, walker = (("NumberAlternative", cpp_double, "discriminated_by_number") if numeric
                                    else ("Alternative", cpp_string, "discriminated"))
            rows = [f"    codec::{row}<{t.name}>{{{literal(a.when[key])}, "
                    f"&codec::decode_case<{t.name}, {a.type_name}>}}" for a in t.alternatives]
            table = (f"constexpr std::array<codec::{row}<{t.name}>, {n}> members{{\n"
                     + ",\n".join(rows) + "};\n")
            walk = call(f"  return codec::{walker}<{t.name}>",
                        ["value", "path", "context", cpp_string(t.wire_name), cpp_string(t.schema_root),
                         cpp_string(key), f"{ns}::members"], ";\n")
        else:
            rows = []
            for a in t.alternatives:
                when = ", ".join(f"{{{cpp_string(k)}, {cpp_string(v)}}}" for k, v in a.when.items())
                rows.append(f"    codec::KeyedAlternative<{t.name}>{{\n        {{{when}}},\n"
                            f"        &codec::decode_case<{t.name}, {a.type_name}>}}")
            table = (f"const std::array<codec::KeyedAlternative<{t.name}>, {n}> members{{\n"
                     + ",\n".join(rows) + "};\n")
            walk = call(f"  return codec::discriminated_by<{t.name}>",
                        ["value", "path", "context", cpp_string(t.wire_name), cpp_string(t.schema_root),
                         f"{ns}::members"], ";\n")
        tables = table + "\n" + string_array("case_names", [a.case_name for a in t.alternatives]) + "\n"
        out = [self.in_tables(t, tables), self.decode_head(t), walk, "}\n\n",
               f"json::JsonValue {t.name}::canonical_json() const {{\n"
               f"  return std::visit([](const auto& member) {{ return codec::canonical(member); }}, value_);\n}}\n"]
        if self.has_pair(t):
            out.append(f"\njson::JsonValue {t.name}::decoded_json() const {{\n"
                       f"  return std::visit([](const auto& member) {{ return codec::decoded(member); }}, value_);\n}}\n")
        else:
            out.append(self.decoded_from_canonical(t))
        out.append(f"\nstd::string {t.name}::debug() const {{\n"
                   f"  const std::string member = std::visit([](const auto& held) {{ return codec::debug(held); }}, value_);\n"
                   f"  return std::string({ns}::case_names[value_.index()]) + \"(\" + member + \")\";\n}}\n")
        return "".join(out)

    # -- files ----------------------------------------------------------------------------

    def header(self, family) -> str:
        includes = "".join(f'#include "{INCLUDE_DIR}/{d}.hpp"\n' for d in self.schema.family_deps(family))
        body = "\n".join(self.declare(t) for t in family.types)
        return (f"// Generated from {family.name}.def by tools/wiregen. Do not edit.\n#pragma once\n\n"
                "#include <cstdint>\n#include <expected>\n#include <optional>\n#include <ostream>\n"
                "#include <string>\n#include <utility>\n#include <variant>\n#include <vector>\n\n"
                '#include "velunor/protocol/json/value.hpp"\n'
                '#include "velunor/protocol/json/violation.hpp"\n'
                '#include "velunor/protocol/one_of.hpp"\n'
                '#include "velunor/protocol/runtime/codec.hpp"\n'
                '#include "velunor/protocol/runtime/context.hpp"\n'
                '#include "velunor/protocol/runtime/decode_error.hpp"\n'
                '#include "velunor/protocol/runtime/native_text.hpp"\n'
                + includes +
                f"\nnamespace {NAMESPACE} {{\n\n{body}\n}}  // namespace {NAMESPACE}\n")

    @staticmethod
    def uses_numbers(family) -> bool:
        """Whether a family fixes numbers: its source then needs their walk steps."""
        for t in family.types:
            if (t.kind == "literal" and is_number(t.value)) or t.is_number_literals():
                return True
            if any(m.kind == "literal" and is_number(m.literal) for m in t.members):
                return True
            if any(is_number(v) for a in t.alternatives for v in a.when.values()):
                return True
        return False

    def one_of_members(self, family) -> str:
        """The one place the members of the family's unions' OneOfs are
        compiled; every other unit that copies, moves, compares or destroys
        one calls them."""
        unions = [t for t in family.types if t.kind == "union" and not t.is_number_literals()]
        return "".join(f"\ntemplate struct velunor::protocol::OneOf<\n    "
                       + ",\n    ".join(self.alternative_type(a) if a.builtin else f"{NAMESPACE}::{a.type_name}"
                                          for a in t.alternatives) + ">;\n"
                       for t in unions)

    def source(self, family) -> str:
        body = "\n".join(self.define(t) for t in family.types)
        numbers = '#include "velunor/protocol/runtime/number_literals.hpp"\n' if self.uses_numbers(family) else ""
        instances = self.one_of_members(family)
        members = '#include "velunor/protocol/one_of_members.hpp"\n' if instances else ""
        return (f"// Generated from {family.name}.def by tools/wiregen. Do not edit.\n"
                f'#include "{INCLUDE_DIR}/{family.name}.hpp"\n\n'
                "#include <array>\n#include <limits>\n#include <string_view>\n\n"
                '#include "velunor/protocol/runtime/schema.hpp"\n'
                '#include "velunor/protocol/runtime/wire_support.hpp"\n' + members + numbers + "\n"
                f"namespace {NAMESPACE} {{\n\nnamespace codec = runtime::codec;\n\n{body}\n"
                f"}}  // namespace {NAMESPACE}\n" + instances)
