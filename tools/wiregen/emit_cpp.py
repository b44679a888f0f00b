"""Writes one C++ header and one source per family. The generated code holds
the types, their tables (allowed keys, checks, union members) and short
decode and write functions that call the shared runtime walk."""

from __future__ import annotations

import math

from .model import Check, DefinitionError, Group, TypeDef, TypeRef
from .resolve import Schema

NAMESPACE = "velunor::protocol::generated"
INCLUDE_DIR = "velunor/protocol/generated"


def snake(name: str) -> str:
    out = []
    for i, c in enumerate(name):
        if c.isupper() and i and (not name[i - 1].isupper() or (i + 1 < len(name) and name[i + 1].islower())):
            out.append("_")
        out.append(c.lower())
    return "".join(out)


def cpp_string(text: str) -> str:
    """A C++ string literal of the UTF-8 text; raw when that reads better."""
    data = text.encode("utf-8")
    printable = all(0x20 <= b < 0x7F for b in data)
    if printable and "\\" in text and ')"' not in text:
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
        if not -(2 ** 63) <= value < 2 ** 63:
            raise ValueError(f"integer {value} does not fit in 64 bits")
        return f"json::JsonValue::integer({value})" if value != -(2 ** 63) else \
            "json::JsonValue::integer(INT64_MIN)"
    if isinstance(value, float):
        if not math.isfinite(value):
            raise ValueError("a JSON number must be finite")
        return f"json::JsonValue::number({value!r})"
    if isinstance(value, str):
        return f"json::JsonValue::string({cpp_string(value)})"
    if isinstance(value, list):
        return "json::JsonValue::array({" + ", ".join(cpp_json(v) for v in value) + "})"
    if isinstance(value, dict):
        if not value:
            return "json::JsonValue::object()"
        return "json::JsonValue::ordered({" + ", ".join(
            f"{{{cpp_string(k)}, {cpp_json(v)}}}" for k, v in value.items()) + "})"
    raise TypeError(type(value))


class Emitter:
    def __init__(self, schema: Schema):
        self.schema = schema
        self._pair_memo: dict[str, bool] = {}

    # -- type facts -------------------------------------------------------------

    def has_pair(self, t: TypeDef) -> bool:
        """Whether the decoded form of t can differ from its wire form."""
        if t.name in self._pair_memo:
            return self._pair_memo[t.name]
        self._pair_memo[t.name] = False
        result = t.kind == "pair"
        refs = [m.type for m in t.members if m.kind == "value"]
        for ref in refs:
            while ref.kind == "array":
                ref = ref.item
            if ref.kind == "named" and self.has_pair(self.schema.type(ref.name)):
                result = True
        for a in t.alternatives:
            if self.has_pair(self.schema.type(a.type_name)):
                result = True
        self._pair_memo[t.name] = result
        return result

    def cpp_type(self, ref: TypeRef) -> str:
        if ref.kind == "bool":
            return "bool"
        if ref.kind == "string":
            return "runtime::NativeText"
        if ref.kind == "integer":
            return "std::int64_t"
        if ref.kind == "json":
            return "json::JsonValue"
        if ref.kind == "array":
            return f"std::vector<{self.cpp_type(ref.item)}>"
        return ref.name

    def field_type(self, m) -> str:
        if m.kind == "literal":
            return "runtime::NativeText"
        base = self.cpp_type(m.type)
        return f"std::optional<{base}>" if m.optional else base

    def is_small(self, m) -> bool:
        if m.kind != "value" or m.optional:
            return False
        if m.type.kind in ("bool", "integer"):
            return True
        return m.type.kind == "named" and self.schema.type(m.type.name).kind == "enum"

    def unit_value(self, t: TypeDef) -> str:
        """C++ for the one value of a unit type."""
        if t.kind == "enum":
            return f"{t.name}({t.name}::{t.cases[0].name})"
        return f"{t.name}{{}}"

    # -- checks -----------------------------------------------------------------

    def check(self, c, indent: str) -> str:
        if isinstance(c, Group):
            inner = ",\n".join(self.check(x, indent + "    ") for x in c.checks)
            return f"{indent}runtime::Check::group({{\n{inner}}})"
        params = cpp_json(c.params)
        rule = cpp_string(c.rule)
        desc = cpp_string(c.description) if c.description is not None else "std::nullopt"
        if c.nested == [] and c.issue is None and not c.stop:
            return f"{indent}runtime::Check::field({rule}, {cpp_string(c.node_kind)}, {params}, {desc})"
        if c.description is None and c.node_kind == "Objects" and c.nested is not None and c.issue is not None:
            nested = "{" + ", ".join(cpp_string(s) for s in c.nested) + "}"
            stop = ", true" if c.stop else ""
            return f"{indent}runtime::Check::record({rule}, {params}, {nested}, {cpp_string(c.issue)}{stop})"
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
                f"  static const std::vector<runtime::Check> checks{{\n{body}}};\n"
                f"  return checks;\n}}\n")

    # -- per type: declarations ---------------------------------------------------

    def declare(self, t: TypeDef) -> str:
        return getattr(self, f"declare_{t.kind}")(t)

    def common_decls(self, t: TypeDef) -> str:
        return (f"  static std::expected<{t.name}, runtime::DecodeError> decode(const json::JsonValue& value,\n"
                f"      const json::DataPath& path, const runtime::Context& context);\n"
                f"  json::JsonValue canonical_json() const;\n"
                f"  json::JsonValue decoded_json() const;\n"
                f"  std::string debug() const;\n"
                f"  friend bool operator==(const {t.name}&, const {t.name}&) = default;\n"
                f"  friend std::ostream& operator<<(std::ostream& out, const {t.name}& value) {{\n"
                f"    return out << value.debug();\n  }}\n")

    def comment(self, t: TypeDef, what: str) -> str:
        where = f", decoded as {t.at[0]} at {t.at[1]}" if t.at else ""
        return f"// {t.name}: {what}{where}.\n"

    def declare_text(self, t: TypeDef) -> str:
        cpp = "runtime::NativeText" if t.kind == "text" else "std::int64_t"
        ret = f"const {cpp}&" if t.kind == "text" else cpp
        make = (f"  // The value when it passes every check of the type.\n"
                f"  static std::expected<{t.name}, runtime::DecodeError> make({cpp} value);\n") if t.new else ""
        text = "  std::string text() const { return value_.text(); }\n" if t.kind == "text" else ""
        what = "a checked text" if t.kind == "text" else "a checked whole number"
        return (self.comment(t, what) + f"class {t.name} {{\n public:\n" + self.common_decls(t) + make +
                f"  {ret} value() const noexcept {{ return value_; }}\n" + text +
                f"\n private:\n  explicit {t.name}({cpp} value) noexcept : value_(std::move(value)) {{}}\n"
                f"  {cpp} value_;\n}};\n")

    declare_number = declare_text

    def declare_enum(self, t: TypeDef) -> str:
        cases = ", ".join(c.name for c in t.cases)
        return (self.comment(t, "one literal out of a fixed list") + f"class {t.name} {{\n public:\n"
                f"  enum Case : std::uint8_t {{ {cases} }};\n"
                f"  constexpr {t.name}(Case value) noexcept : case_(value) {{}}\n\n" + self.common_decls(t) +
                f"  constexpr Case value() const noexcept {{ return case_; }}\n\n"
                f" private:\n  Case case_;\n}};\n")

    def declare_literal(self, t: TypeDef) -> str:
        return (self.comment(t, f"the single literal {t.value!r}") + f"class {t.name} {{\n public:\n" +
                self.common_decls(t) + "};\n")

    def ctor_params(self, t: TypeDef) -> list:
        params = [(self.field_type(m), m.field) for m in self.schema.held_members(t) if m.kind == "value"]
        if t.open:
            params.append(("std::vector<runtime::MapEntry>", "extras"))
        return params

    def declare_record(self, t: TypeDef) -> str:
        held = self.schema.held_members(t)
        lines = [self.comment(t, "a pair read through its wire record " + t.encodes if t.kind == "pair"
                              else "a record" + (" that keeps the members it does not name" if t.open else "")),
                 f"class {t.name} {{\n public:\n", self.common_decls(t)]
        params = self.ctor_params(t)
        if t.new:
            args = ", ".join(f"{ty} {name}" for ty, name in params)
            lines.append(f"  // The value when the record built from these members decodes.\n"
                         f"  static std::expected<{t.name}, runtime::DecodeError> make({args});\n")
        for m in held:
            ty = self.field_type(m)
            ret = ty if self.is_small(m) else f"const {ty}&"
            lines.append(f"  {ret} {m.field}() const noexcept {{ return {m.field}_; }}\n")
        if t.open:
            lines.append("  const std::vector<runtime::MapEntry>& extras() const noexcept { return extras_; }\n")
        lines.append("\n private:\n")
        if params:
            args = ", ".join(f"{ty} {name}" for ty, name in params)
            inits = ", ".join(f"{name}_(std::move({name}))" for _, name in params)
            explicit = "explicit " if len(params) == 1 else ""
            lines.append(f"  {explicit}{t.name}({args}) noexcept\n      : {inits} {{}}\n")
        else:
            lines.append(f"  {t.name}() noexcept = default;\n")
        lines.append(f"  static json::JsonValue wire_json({self.wire_params(t)});\n")
        for m in held:
            init = f"{{{cpp_string(m.literal)}}}" if m.kind == "literal" else ""
            if m.kind == "literal":
                lines.append(f"  runtime::NativeText {m.field}_ = runtime::NativeText::from_text({cpp_string(m.literal)});\n")
            else:
                lines.append(f"  {self.field_type(m)} {m.field}_{init};\n")
        if t.open:
            lines.append("  std::vector<runtime::MapEntry> extras_;\n")
        lines.append("};\n")
        return "".join(lines)

    declare_pair = declare_record

    def declare_union(self, t: TypeDef) -> str:
        types = [a.type_name for a in t.alternatives]
        seen = set()
        for a in t.alternatives:
            if a.type_name in seen:
                raise DefinitionError(a.loc, f"{a.type_name} appears twice in union {t.name}")
            seen.add(a.type_name)
        how = ("tried member by member" if t.tried
               else "chosen by " + ", ".join(f'"{k}"' for k in t.discriminators))
        ctors = "".join(f"  {t.name}({n} value) noexcept : value_(std::move(value)) {{}}\n" for n in types)
        return (self.comment(t, f"a union {how}") + f"class {t.name} {{\n public:\n"
                f"  using Value = std::variant<{', '.join(types)}>;\n\n" + ctors + self.common_decls(t) +
                f"  const Value& value() const noexcept {{ return value_; }}\n\n private:\n  Value value_;\n}};\n")

    # -- per type: definitions ------------------------------------------------------

    def define(self, t: TypeDef) -> str:
        return getattr(self, f"define_{t.kind}")(t)

    def decoded_from_canonical(self, t: TypeDef) -> str:
        return f"json::JsonValue {t.name}::decoded_json() const {{ return canonical_json(); }}\n"

    def decode_head(self, t: TypeDef) -> str:
        # Literals run no checks, so nothing of the context reaches them.
        context = "/*context*/" if t.kind in ("enum", "literal") else "context"
        return (f"std::expected<{t.name}, runtime::DecodeError> {t.name}::decode(const json::JsonValue& value,\n"
                f"    const json::DataPath& path, const runtime::Context& {context}) {{\n")

    def define_text(self, t: TypeDef) -> str:
        s = snake(t.name)
        reader = "codec::text" if t.kind == "text" else "codec::whole_number"
        cpp = "runtime::NativeText" if t.kind == "text" else "std::int64_t"
        checks = f"{s}_checks()" if t.checks else "{}"
        out = []
        if t.checks:
            out.append("namespace {\n" + self.checks_function(f"{s}_checks", t.checks) + "}  // namespace\n\n")
        out.append(self.decode_head(t) +
                   f"  const runtime::Context entered = context.enter({cpp_string(t.wire_name)}, "
                   f"{cpp_string(t.schema_root)}, false);\n"
                   f"  auto read = {reader}(value, path, entered, {checks});\n"
                   f"  if (!read) return std::unexpected(std::move(read.error()));\n"
                   f"  return {t.name}(std::move(*read));\n}}\n\n")
        if t.new:
            wire = ("json::JsonValue::string_units(std::move(value.units))" if t.kind == "text"
                    else "json::JsonValue::integer(value)")
            out.append(f"std::expected<{t.name}, runtime::DecodeError> {t.name}::make({cpp} value) {{\n"
                       f"  return runtime::schema::from_json<{t.name}>({wire});\n}}\n\n")
        canon = "json::JsonValue::string_units(value_.units)" if t.kind == "text" else "json::JsonValue::integer(value_)"
        out.append(f"json::JsonValue {t.name}::canonical_json() const {{ return {canon}; }}\n")
        out.append(self.decoded_from_canonical(t))
        form = "codec::redacted()" if t.redacted else "codec::debug(value_)"
        out.append(f"\nstd::string {t.name}::debug() const {{\n"
                   f"  return codec::debug_record({cpp_string(t.name)}, {{{{\"value\", {form}}}}});\n}}\n")
        return "".join(out)

    define_number = define_text

    def define_enum(self, t: TypeDef) -> str:
        s = snake(t.name)
        n = len(t.cases)
        literals = ", ".join(cpp_string(c.literal) for c in t.cases)
        names = ", ".join(cpp_string(c.name) for c in t.cases)
        return ("namespace {\n"
                f"constexpr std::array<std::string_view, {n}> {s}_literals{{{literals}}};\n"
                f"constexpr std::array<std::string_view, {n}> {s}_case_names{{{names}}};\n"
                "}  // namespace\n\n" + self.decode_head(t) +
                f"  auto index = codec::literal_case(value, path, {s}_literals);\n"
                f"  if (!index) return std::unexpected(std::move(index.error()));\n"
                f"  return {t.name}(static_cast<Case>(*index));\n}}\n\n"
                f"json::JsonValue {t.name}::canonical_json() const {{ return json::JsonValue::string({s}_literals[case_]); }}\n"
                + self.decoded_from_canonical(t) +
                f"std::string {t.name}::debug() const {{ return std::string({s}_case_names[case_]); }}\n")

    def define_literal(self, t: TypeDef) -> str:
        return (self.decode_head(t) +
                f"  auto read = codec::plain_literal(value, path, {cpp_string(t.value)});\n"
                f"  if (!read) return std::unexpected(std::move(read.error()));\n"
                f"  return {t.name}{{}};\n}}\n\n"
                f"json::JsonValue {t.name}::canonical_json() const {{ return json::JsonValue::string("
                f"{cpp_string(t.value)}); }}\n" + self.decoded_from_canonical(t) +
                f"\nstd::string {t.name}::debug() const {{ return {cpp_string(t.name)}; }}\n")

    def member_reader(self, t: TypeDef, m, fn_prefix: str) -> tuple:
        """(helper function text or "", call on `record`) for a value member."""
        call = "optional" if m.optional else "required"
        key = cpp_string(m.key)
        ref = m.type
        needs_fn = bool(m.checks) or (ref.kind == "array" and ref.non_empty)
        if not needs_fn:
            return "", f"record->{call}<{self.cpp_type(ref)}>({key})"
        fn = f"{fn_prefix}_{m.field}"
        checks = f"{fn}_checks()" if m.checks else "{}"
        helper = self.checks_function(f"{fn}_checks", m.checks) + "\n" if m.checks else ""
        if ref.kind == "string":
            body = f"codec::text(value, path, context, {checks})"
            ret = "runtime::NativeText"
        elif ref.kind == "integer":
            body = f"codec::whole_number(value, path, context, {checks})"
            ret = "std::int64_t"
        else:
            item = self.cpp_type(ref.item)
            body = (f"codec::array<{item}>(value, path, context, "
                    f"{'true' if ref.non_empty else 'false'}, {checks})")
            ret = f"std::vector<{item}>"
        helper += (f"std::expected<{ret}, runtime::DecodeError> {fn}(const json::JsonValue& value,\n"
                   f"    const json::DataPath& path, const runtime::Context& context) {{\n"
                   f"  return {body};\n}}\n")
        return helper, f"record->{call}_with({key}, &{fn})"

    def read_members(self, t: TypeDef, helpers: list, prefix: str) -> list:
        """Statements reading every member through `record`, in declaration order."""
        out = []
        for m in t.members:
            if m.kind == "literal":
                out.append(f"  if (auto literal = record->literal({cpp_string(m.key)}, {cpp_string(m.literal)}); !literal) {{\n"
                           f"    return std::unexpected(std::move(literal.error()));\n  }}\n")
            elif m.kind == "absent":
                out.append(f"  if (auto absent = codec::absent(*record, {cpp_string(m.key)}); !absent) {{\n"
                           f"    return std::unexpected(std::move(absent.error()));\n  }}\n")
            else:
                helper, call = self.member_reader(t, m, prefix)
                if helper:
                    helpers.append(helper)
                name = m.field if not self.schema.is_unit_member(m) else f"{m.field}_unit"
                out.append(f"  auto {name} = {call};\n"
                           f"  if (!{name}) return std::unexpected(std::move({name}.error()));\n")
        return out

    def keys_array(self, name: str, keys: list) -> str:
        items = ", ".join(cpp_string(k) for k in keys)
        return f"constexpr std::array<std::string_view, {len(keys)}> {name}{{{items}}};\n"

    def wire_params(self, t: TypeDef) -> str:
        params = [(self.field_type(m), m.field) for m in self.schema.held_members(t) if m.kind == "value"]
        if t.open:
            params.append(("std::vector<runtime::MapEntry>", "extras"))
        return ", ".join(f"const {ty}& {name}" for ty, name in params)

    def member_json(self, m, writer: str, field_expr: str) -> str:
        """C++ for the JSON of one member in a (key, value) pair list."""
        if m.kind == "literal":
            return f"json::JsonValue::string({cpp_string(m.literal)})"
        if self.schema.is_unit_member(m):
            return f"codec::{writer}({self.unit_value(self.schema.type(m.type.name))})"
        return f"codec::{writer}({field_expr})"

    def object_json(self, members: list, open_: bool, writer: str, field_of, extras: str) -> str:
        """An object of the members in order; field_of(member) names the C++
        value of a held member."""
        pairs = ",\n".join(f"      {{{cpp_string(m.key)}, {self.member_json(m, writer, field_of(m))}}}"
                           for m in members if m.kind != "absent")
        body = f"json::JsonValue::ordered({{\n{pairs}}})"
        if open_:
            return f"codec::with_extras({body}, {extras})"
        return body

    def define_record(self, t: TypeDef) -> str:
        s = snake(t.name)
        helpers: list = []
        out = []
        if t.kind == "pair":
            wire = self.schema.type(t.encodes)
            head = (self.decode_head(t) +
                    f"  const runtime::Context entered = context.enter({cpp_string(t.wire_name)}, "
                    f"{cpp_string(t.schema_root)}, false);\n"
                    f"  auto encoded = {wire.name}::decode(value, path, entered.child(\"encoding[0]\"));\n"
                    f"  if (!encoded) return std::unexpected(std::move(encoded.error()));\n"
                    f"  // The decoded form, read again at the same data path.\n"
                    f"  const json::JsonValue decoded = {self.decoded_from_wire(t, wire)};\n"
                    f"  auto record = codec::Record::read(decoded, path, entered, {s}_keys, \"decoded.fields.\");\n")
        else:
            opener = "codec::open_indexed" if t.open else "codec::Record::open"
            head = (self.decode_head(t) +
                    f"  auto record = {opener}(value, path, context, {cpp_string(t.wire_name)}, "
                    f"{cpp_string(t.schema_root)}, {s}_keys);\n")
        head += "  if (!record) return std::unexpected(std::move(record.error()));\n"
        body = self.read_members(t, helpers, s)
        if t.open:
            body.append(f"  auto extras = record->extras({s}_keys);\n"
                        f"  if (!extras) return std::unexpected(std::move(extras.error()));\n")
        params = self.ctor_params(t)
        built = f"{t.name}(" + ", ".join(f"std::move(*{name})" for _, name in params) + ")"
        if not params:
            built = f"{t.name}()"
        if t.checks:
            body.append(f"  return record->finish({built}, {s}_checks());\n}}\n\n")
        else:
            body.append(f"  return {built};\n}}\n\n")

        keys = [m.key for m in t.members]
        tables = self.keys_array(f"{s}_keys", keys)
        if t.checks:
            tables += "\n" + self.checks_function(f"{s}_checks", t.checks)
        out.append("namespace {\n" + tables + "".join("\n" + h for h in helpers) + "}  // namespace\n\n")
        out.append(head + "".join(body))

        held_values = [m for m in self.schema.held_members(t) if m.kind == "value"]
        args = ", ".join([f"{m.field}_" for m in held_values] + (["extras_"] if t.open else []))
        if t.kind == "pair":
            # The wire form: the wire record's members, each from the field of the same key.
            by_key = {m.key: m for m in t.members}
            wire_members = self.schema.type(t.encodes).members
            wire_body = self.object_json(wire_members, False, "canonical", lambda w: by_key[w.key].field, "extras")
        else:
            wire_body = self.object_json(t.members, t.open, "canonical", lambda m: m.field, "extras")
        out.append(f"json::JsonValue {t.name}::wire_json({self.wire_params(t)}) {{\n  return {wire_body};\n}}\n\n")
        out.append(f"json::JsonValue {t.name}::canonical_json() const {{ return wire_json({args}); }}\n")
        if self.has_pair(t):
            decoded_body = self.object_json(t.members, t.open, "decoded", lambda m: m.field + "_", "extras_")
            out.append(f"\njson::JsonValue {t.name}::decoded_json() const {{\n  return {decoded_body};\n}}\n")
        else:
            out.append(self.decoded_from_canonical(t))
        if t.new:
            margs = ", ".join(f"{ty} {name}" for ty, name in params)
            wargs = ", ".join(name for _, name in params)
            out.append(f"\nstd::expected<{t.name}, runtime::DecodeError> {t.name}::make({margs}) {{\n"
                       f"  return runtime::schema::from_json<{t.name}>(wire_json({wargs}));\n}}\n")
        out.append(self.record_debug(t))
        return "".join(out)

    define_pair = define_record

    def decoded_from_wire(self, t: TypeDef, wire: TypeDef) -> str:
        """The decoded form built from the wire record held in `encoded`."""
        pairs = []
        for m in t.members:
            if m.kind == "literal":
                pairs.append(f"{{{cpp_string(m.key)}, json::JsonValue::string({cpp_string(m.literal)})}}")
            else:
                w = next(x for x in wire.members if x.key == m.key)
                if self.schema.is_unit_member(w):
                    source = self.unit_value(self.schema.type(w.type.name))
                else:
                    source = f"encoded->{w.field}()"
                pairs.append(f"{{{cpp_string(m.key)}, codec::decoded({source})}}")
        return "json::JsonValue::ordered({" + ", ".join(pairs) + "})"

    def record_debug(self, t: TypeDef) -> str:
        fields = []
        for m in self.schema.held_members(t):
            form = "codec::redacted()" if m.redacted else f"codec::debug({m.field}_)"
            fields.append(f"{{{cpp_string(m.field)}, {form}}}")
        if t.open:
            fields.append('{"extras", codec::debug(extras_)}')
        listed = "".join(f",\n      {f}" for f in fields)[1:]
        return (f"\nstd::string {t.name}::debug() const {{\n"
                f"  return codec::debug_record({cpp_string(t.name)}, {{{listed}}});\n}}\n")

    def define_union(self, t: TypeDef) -> str:
        s = snake(t.name)
        n = len(t.alternatives)
        if t.tried:
            rows = ",\n".join(f"    &codec::decode_case<{t.name}, {a.type_name}>" for a in t.alternatives)
            table = f"constexpr std::array<codec::Decoder<{t.name}>, {n}> {s}_members{{\n{rows}}};\n"
            call = (f"codec::first_match<{t.name}>(value, path, context, {cpp_string(t.wire_name)}, "
                    f"{cpp_string(t.schema_root)}, {s}_members)")
        elif len(t.discriminators) == 1 and all(isinstance(v, str) for a in t.alternatives for v in a.when.values()):
            rows = ",\n".join(f"    codec::Alternative<{t.name}>{{{cpp_string(a.when[t.discriminators[0]])}, "
                              f"&codec::decode_case<{t.name}, {a.type_name}>}}" for a in t.alternatives)
            table = f"constexpr std::array<codec::Alternative<{t.name}>, {n}> {s}_members{{\n{rows}}};\n"
            call = (f"codec::discriminated<{t.name}>(value, path, context, {cpp_string(t.wire_name)}, "
                    f"{cpp_string(t.schema_root)}, {cpp_string(t.discriminators[0])}, {s}_members)")
        else:
            rows = []
            for a in t.alternatives:
                when = ", ".join(f"codec::Discriminator{{{cpp_string(k)}, {cpp_string(v)}}}" for k, v in a.when.items())
                rows.append(f"    codec::KeyedAlternative<{t.name}>{{{{{when}}}, "
                            f"&codec::decode_case<{t.name}, {a.type_name}>}}")
            table = (f"const std::array<codec::KeyedAlternative<{t.name}>, {n}> {s}_members{{\n"
                     + ",\n".join(rows) + "};\n")
            call = (f"codec::discriminated_by<{t.name}>(value, path, context, {cpp_string(t.wire_name)}, "
                    f"{cpp_string(t.schema_root)}, {s}_members)")
        cases = "".join(f"    {cpp_string(a.case_name)},\n" for a in t.alternatives)
        out = ["namespace {\n", table,
               f"constexpr std::array<std::string_view, {n}> {s}_case_names{{\n{cases}}};\n", "}  // namespace\n\n",
               self.decode_head(t), f"  return {call};\n}}\n\n",
               f"json::JsonValue {t.name}::canonical_json() const {{\n"
               f"  return std::visit([](const auto& member) {{ return codec::canonical(member); }}, value_);\n}}\n"]
        if self.has_pair(t):
            out.append(f"\njson::JsonValue {t.name}::decoded_json() const {{\n"
                       f"  return std::visit([](const auto& member) {{ return codec::decoded(member); }}, value_);\n}}\n")
        else:
            out.append(self.decoded_from_canonical(t))
        out.append(f"\nstd::string {t.name}::debug() const {{\n"
                   f"  return std::string({s}_case_names[value_.index()]) + \"(\" +\n"
                   f"         std::visit([](const auto& member) {{ return codec::debug(member); }}, value_) + \")\";\n}}\n")
        return "".join(out)

    # -- files ----------------------------------------------------------------------

    def header(self, family) -> str:
        deps = self.schema.family_deps(family)
        includes = "".join(f'#include "{INCLUDE_DIR}/{d}.hpp"\n' for d in deps)
        body = "\n".join(self.declare(t) for t in family.types)
        return (f"// Generated from {family.name}.def by tools/wiregen. Do not edit.\n#pragma once\n\n"
                "#include <array>\n#include <cstdint>\n#include <expected>\n#include <optional>\n#include <ostream>\n"
                "#include <string>\n#include <string_view>\n#include <utility>\n#include <variant>\n#include <vector>\n\n"
                '#include "velunor/protocol/json/value.hpp"\n'
                '#include "velunor/protocol/json/violation.hpp"\n'
                '#include "velunor/protocol/runtime/codec.hpp"\n'
                '#include "velunor/protocol/runtime/context.hpp"\n'
                '#include "velunor/protocol/runtime/decode_error.hpp"\n'
                '#include "velunor/protocol/runtime/native_text.hpp"\n'
                '#include "velunor/protocol/runtime/wire_support.hpp"\n'
                + includes +
                f"\nnamespace {NAMESPACE} {{\n\n{body}\n}}  // namespace {NAMESPACE}\n")

    def source(self, family) -> str:
        body = "\n".join(self.define(t) for t in family.types)
        return (f"// Generated from {family.name}.def by tools/wiregen. Do not edit.\n"
                f'#include "{INCLUDE_DIR}/{family.name}.hpp"\n\n'
                "#include \"velunor/protocol/runtime/schema.hpp\"\n\n"
                f"namespace {NAMESPACE} {{\n\nnamespace codec = runtime::codec;\n\n{body}\n"
                f"}}  // namespace {NAMESPACE}\n")
