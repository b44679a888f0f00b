"""Writes the shell's half of the boundary's values into the shell binding
module: per family a header of mirror types, a header declaring their
converters and a source defining them, all in namespace VelunorCore.

The shell sees the core only through the C header, so nothing here names a
core type: a wire text type is a plain string on this side, a core type that
crosses as a mirror record is that record, and types written by hand in the
core are generated here like any other. Names are the boundary's own (lower
camel fields, the documented case spellings); a C++ keyword takes the name
its definition renamed it to.

The shell's reader throws its failures, so a read is a plain sequence of
calls; as on the core side every primitive is a call into the runtime, and
optionals and sequences get one small function per shape in the family's
source."""

from __future__ import annotations

from gencommon.names import CPP_KEYWORDS, type_snake

from .emit_callbacks import checksum_export
from .emit_cpp import C_HEADER, HEADER_NOTE, Emitter, cpp_string, switch_on_case
from .emit_shell_objects import ShellObjects, shell_objects_header
from .headers import MODULE, shell_converters_header, shell_values_header
from .checksums import checksum
from .model import Decl, Family, TypeRef

# Where the shell's half goes in the generated tree.
SHELL_DIR = f"shell/{MODULE}"
SHELL_BUILTINS = {
    "bool": "bool", "u8": "std::uint8_t", "u16": "std::uint16_t", "u32": "std::uint32_t",
    "u64": "std::uint64_t", "i32": "std::int32_t", "i64": "std::int64_t", "f32": "float", "f64": "double",
    # Seconds, as the platform's time interval.
    "duration": "double", "string": "std::string", "bytes": "std::vector<std::uint8_t>",
}
# The reader's and writer's call for each builtin kind.
PRIMITIVE_CALLS = {
    "bool": "Bool", "u8": "Int<std::uint8_t>", "u16": "Int<std::uint16_t>", "u32": "Int<std::uint32_t>",
    "u64": "Int<std::uint64_t>", "i32": "Int<std::int32_t>", "i64": "Int<std::int64_t>", "f32": "Float",
    "f64": "Double", "duration": "Duration", "string": "String", "bytes": "Data",
}
RUNTIME_HEADER = f"{MODULE}/boundary_converter.hpp"
# Descriptions and hashes of the values errors hold.
DESCRIPTION_HEADER = f"{MODULE}/boundary_description.hpp"
# The case lists of payload-free enums.
ENUM_CASES_HEADER = f"{MODULE}/boundary_enum_cases.hpp"
# The variant a value with cases holds, and its members, which the value's
# source instantiates once.
ONE_OF_HEADER = f"{MODULE}/one_of.hpp"
ONE_OF_MEMBERS_HEADER = f"{MODULE}/one_of_members.hpp"
# The runtime of calls, handles and the load-time check.
RUNTIME = f"{MODULE}/boundary_runtime.hpp"


CONTRACT_HEADER = f"{MODULE}/generated/boundary_contract.hpp"


def shell_type(d: Decl) -> str:
    """The shell's C++ type of a declaration: the shell's own type it maps
    onto, else the generated one of its name."""
    return d.shell[0] if d.shell is not None else d.name


def names_of(d: Decl) -> str:
    """The namespace whose ClientNames reads and writes a shell-mapped named
    type."""
    return d.shell[0].rsplit("::", 1)[0] + "::ClientNames"


def shell_name(name: str, renamed: str) -> str:
    """The shell's spelling of a boundary name: as written, unless it is a
    C++ keyword, which takes the name the definition gave it."""
    return renamed if name in CPP_KEYWORDS else name


def field_name(f) -> str:
    """The shell's spelling of a field: its boundary name, unless that is a
    C++ keyword or the name of its case (a member cannot be named as its
    struct), which take the name the definition gave it."""
    return f.cpp if f.name in CPP_KEYWORDS or f.case_clash else f.name


class ShellEmitter:
    def __init__(self, core: Emitter):
        self.core = core
        self.b = core.b
        self.objects = ShellObjects(self)
        self._described = None

    # -- names ------------------------------------------------------------------

    def stands_for(self, d: Decl) -> Decl | None:
        """The declaration whose shell type a custom type crosses as: its
        mirror record; None for a text type, which is a string here."""
        if d.kind != "custom":
            return d
        return self.b.decl(d.custom.mirror) if d.custom.how == "mirror" else None

    def type_of(self, ref: TypeRef) -> str:
        if ref.kind == "optional":
            return f"std::optional<{self.type_of(ref.item)}>"
        if ref.kind == "sequence":
            return f"std::vector<{self.type_of(ref.item)}>"
        if ref.kind == "builtin":
            return SHELL_BUILTINS[ref.name]
        d = self.b.decl(ref.name)
        if d.is_handle():
            return f"std::shared_ptr<{d.name}>"
        target = self.stands_for(d)
        return "std::string" if target is None else shell_type(target)

    def family_of(self, ref: TypeRef) -> Family | None:
        inner = ref.innermost()
        if inner.kind != "named":
            return None
        target = self.stands_for(self.b.decl(inner.name))
        return None if target is None else self.b.family_of(target.name)

    def roles(self, d: Decl) -> tuple:
        """(writes, reads) on this side: the shell writes what goes into
        the core and reads what comes out of it."""
        return "in" in d.directions, "out" in d.directions

    def emitted(self, family: Family) -> list:
        return [d for d in self.b.emitted(family) if d.kind != "custom"]

    def described(self) -> set:
        """The names of the types the binding describes and hashes: every
        error, and every value an error holds, however deep."""
        if self._described is None:
            out, stack = set(), [d for f in self.b.families for d in self.emitted(f) if d.kind == "error"]
            while stack:
                d = stack.pop()
                if d.name in out:
                    continue
                out.add(d.name)
                for f in self.core.held(d):
                    inner = f.type.innermost()
                    if inner.kind == "named":
                        target = self.stands_for(self.b.decl(inner.name))
                        if target is not None and not target.is_handle():
                            stack.append(target)
            self._described = out
        return self._described

    def declared(self, family: Family) -> list:
        """The family's types this half declares: not those the shell has
        of its own."""
        return [d for d in self.emitted(family) if d.shell is None]

    # -- the load-time check's data ----------------------------------------------

    def checksum_order(self) -> list:
        """The exported checksums in the order the load-time check reads
        them: free functions, then the methods of each object and interface
        together, then constructors."""
        entries = self.core.callbacks.bound_entries()
        return ([m for m in entries if m.kind == "function"] + [m for m in entries if m.kind == "method"] +
                [m for m in entries if m.kind == "constructor"])

    def contract_header(self) -> str:
        count = len(self.checksum_order())
        registrations = len(self.objects.registrations())
        return (HEADER_NOTE.format(file="the boundary definition") + "#pragma once\n\n#include <array>\n"
                f'#include <cstdint>\n\n#include "{RUNTIME}"\n\nnamespace {MODULE} {{\n\n'
                "// The contract version this half was generated for.\n"
                f"inline constexpr std::uint32_t BoundaryContractVersion = {self.b.contract};\n\n"
                "// The core's checksum entries with the values this half was generated with,\n"
                "// in the order the load-time check reads them: free functions, the methods\n"
                "// of each object and interface together, constructors.\n"
                f"extern const std::array<ExpectedChecksum, {count}> expectedChecksums;\n\n"
                "// Every callback interface with the function that registers its table, in\n"
                "// byte order of the names.\n"
                f"extern const std::array<CallbackRegistration, {registrations}> boundaryRegistrations;\n\n"
                f"}}  // namespace {MODULE}\n")

    def contract_source(self) -> str:
        rows = "".join(f"    ExpectedChecksum{{{checksum_export(m)}, {checksum(self.b, m)}}},\n"
                       for m in self.checksum_order())
        count = len(self.checksum_order())
        registrations = len(self.objects.registrations())
        includes = "".join(f'#include "{h}"\n' for h in self.objects.registration_includes())
        return (HEADER_NOTE.format(file="the boundary definition") + f'#include "{CONTRACT_HEADER}"\n\n'
                f'#include "{C_HEADER}"\n' + includes + f"\nnamespace {MODULE} {{\n\n"
                f"const std::array<ExpectedChecksum, {count}> expectedChecksums{{{{\n{rows}}}}};\n\n"
                f"const std::array<CallbackRegistration, {registrations}> boundaryRegistrations{{{{\n"
                f"{self.objects.registration_rows()}}}}};\n\n"
                "const BoundaryContract& boundaryContract() {\n"
                "  static const BoundaryContract contract{BoundaryContractVersion, expectedChecksums, "
                "boundaryRegistrations};\n  return contract;\n}\n\n"
                f"}}  // namespace {MODULE}\n")

    # -- mirror types -----------------------------------------------------------

    def declare_fields(self, fields: list, indent: str, type_of=None) -> str:
        type_of = type_of or self.type_of
        out = []
        for f in fields:
            init = "{}" if f.type.kind == "builtin" and f.type.name not in ("string", "bytes") else ""
            # A defaulted field may be left out of a value's initialiser.
            init = "{}" if f.defaulted else init
            note = "  // absent unless given" if f.defaulted else ""
            out.append(f"{indent}{type_of(f.type)} {field_name(f)}{init};{note}\n")
        return "".join(out)

    def declare(self, d: Decl, type_of=None, variant: str = "OneOf", listed: bool = True) -> str:
        """The mirror type of a declaration, its fields' types spelled by
        type_of (the shell's own by default) and its cases held in variant;
        listed adds a payload-free enum's case list."""
        eq = f"  friend bool operator==(const {d.name}&, const {d.name}&) = default;\n"
        if d.kind == "record":
            return f"struct {d.name} {{\n" + self.declare_fields(d.fields, "  ", type_of) + eq + "};\n"
        if d.kind == "named":
            cases = ", ".join(shell_name(c.name, c.cpp) for c in d.cases)
            return (f"// Crosses as the name of its case.\nenum class {d.name} : std::uint8_t {{ {cases} }};\n"
                    + (self.declare_cases(d) if listed else ""))
        if d.fieldless():
            cases = ", ".join(f"{shell_name(c.name, c.cpp)} = {c.number}" for c in d.cases)
            return f"enum class {d.name} : std::int32_t {{ {cases} }};\n" + (self.declare_cases(d) if listed else "")
        out = [f"// One of its cases, each with its fields.\nstruct {d.name} {{\n"]
        for c in d.cases:
            name = shell_name(c.name, c.cpp)
            case_eq = f"    friend bool operator==(const {name}&, const {name}&) = default;\n"
            out.append(f"  struct {name} {{\n" + self.declare_fields(c.fields, "    ", type_of) + case_eq + "  };\n")
        out.append(f"  {variant}<{self.case_list(d)}> value;\n" + eq + "};\n")
        return "".join(out)

    def case_list(self, d: Decl, of: str = "") -> str:
        return ", ".join(of + shell_name(c.name, c.cpp) for c in d.cases)

    def holds_cases(self, d: Decl) -> bool:
        return d.kind in ("enum", "error") and not d.fieldless()

    def declare_cases(self, d: Decl) -> str:
        """A payload-free enum's cases in tag order, with their own names."""
        count = len(d.cases)
        cases = ", ".join(f"{d.name}::{shell_name(c.name, c.cpp)}" for c in d.cases)
        names = ", ".join(cpp_string(c.name) for c in d.cases)
        return (f"template <>\nstruct BoundaryEnumCases<{d.name}> {{\n"
                f"  static constexpr std::array<{d.name}, {count}> all{{{cases}}};\n"
                f"  static constexpr std::array<std::string_view, {count}> names{{{names}}};\n}};\n")

    def includes(self, family: Family) -> list:
        std, own = {"cstdint"}, set()
        if any(d.kind == "named" or d.fieldless() for d in self.declared(family)):
            own.add(ENUM_CASES_HEADER)
        for d in self.emitted(family):
            if self.holds_cases(d):
                own.add(ONE_OF_HEADER)
            for f in self.core.held(d):
                ref = f.type
                while ref.item is not None:
                    std.add("optional" if ref.kind == "optional" else "vector")
                    ref = ref.item
                if ref.kind == "builtin" and ref.name in ("string", "bytes"):
                    std.add("string" if ref.name == "string" else "vector")
                elif ref.kind == "named" and self.stands_for(self.b.decl(ref.name)) is None:
                    std.add("string")
                other = self.family_of(f.type)
                if other is not None and other is not family:
                    own.add(shell_values_header(other))
                inner = f.type.innermost()
                if inner.kind == "named" and self.b.decl(inner.name).shell is not None:
                    own.add(self.b.decl(inner.name).shell[1])
        return [f"<{s}>" for s in sorted(std)] + [f'"{h}"' for h in sorted(own)]

    def ordered(self, decls: list) -> list:
        """Each type after the types of its family that it holds, a custom
        type standing for its mirror (a sequence of its own type excepted)."""
        names = {d.name: d for d in decls}
        done, out = set(), []

        def visit(d):
            if d.name in done:
                return
            done.add(d.name)
            for f in self.core.held(d):
                inner = f.type.innermost()
                if inner.kind != "named":
                    continue
                target = self.stands_for(self.b.decl(inner.name))
                if target is not None and target.name in names:
                    visit(names[target.name])
            out.append(d)

        for d in decls:
            visit(d)
        return out

    def held_handles(self, family: Family) -> list:
        """The interfaces and objects the family's values hold, by name."""
        names = set()
        for d in self.declared(family):
            for f in self.core.held(d):
                inner = f.type.innermost()
                if inner.kind == "named" and self.b.decl(inner.name).is_handle():
                    names.add(inner.name)
        return sorted(names)

    def values(self, family: Family) -> str:
        handles = self.held_handles(family)
        # The handles' classes are declared with the family's objects; the
        # values hold them by pointer only.
        ahead = ["// Interfaces and objects the values hold, by handle.\n" +
                 "".join(f"class {n};\n" for n in handles)] if handles else []
        body = "\n".join(ahead + [self.declare(d) for d in self.ordered(self.declared(family))])
        includes = "".join(f"#include {h}\n" for h in self.includes(family) + (["<memory>"] if handles else []))
        return (HEADER_NOTE.format(file=f"{family.name}.def") + "#pragma once\n\n" + includes +
                f"\nnamespace {MODULE} {{\n\n{body}\n}}  // namespace {MODULE}\n")

    # -- converters -------------------------------------------------------------

    def converter_decl(self, d: Decl) -> str:
        writes, reads = self.roles(d)
        t = shell_type(d)
        out = [f"// {d.name}: {d.kind}, {d.direction}.\ntemplate <>\nstruct BoundaryConverter<{t}> {{\n"]
        if reads:
            out.append(f"  static {t} read(BoundaryReader& in);\n")
        if writes:
            out.append(f"  static void write(const {t}& value, BoundaryWriter& out);\n")
        out.append("};\n")
        if d.name in self.described() and d.shell is None:
            out.append(f"// {MODULE}.{d.name} and its payload, as a developer reads it.\n"
                       f"std::string describe(const {t}& value);\n")
        out.append(f"void hashInto(BoundaryHasher& hasher, const {t}& value) noexcept;\n")
        return "".join(out)

    def std_hashes(self, family: Family) -> str:
        """std::hash of every type the family declares, field by field, so
        that its values key hashed containers as they compare."""
        return "".join(f"\ntemplate <>\nstruct std::hash<{MODULE}::{d.name}> {{\n"
                       f"  std::size_t operator()(const {MODULE}::{d.name}& value) const noexcept {{\n"
                       f"    return {MODULE}::boundaryHash(value);\n  }}\n}};\n"
                       for d in self.declared(family))

    def converters(self, family: Family) -> str:
        body = "\n".join(self.converter_decl(d) for d in self.emitted(family))
        own = "".join(f'#include "{h}"\n' for h in sorted({d.shell[1] for d in self.emitted(family) if d.shell}))
        std = ""
        if self.emitted(family):
            own = f'#include "{DESCRIPTION_HEADER}"\n' + own
            std = "#include <cstddef>\n#include <functional>\n#include <string>\n\n"
        return (HEADER_NOTE.format(file=f"{family.name}.def") + "#pragma once\n\n" + std +
                f'#include "{RUNTIME_HEADER}"\n#include "{shell_values_header(family)}"\n' + own +
                f"\nnamespace {MODULE} {{\n\n{body}\n}}  // namespace {MODULE}\n" + self.std_hashes(family))

    def source_writer(self, family: Family) -> "ShellSourceWriter":
        return ShellSourceWriter(self, family)

    def source(self, family: Family) -> str:
        gen = ShellSourceWriter(self, family)
        body = "\n".join([gen.define(d) for d in self.emitted(family)] +
                         [gen.define_description(d, d.name in self.described()) for d in self.emitted(family)])
        used = sorted(gen.families_used - {family.name})
        includes = "".join(f'#include "{shell_converters_header(self.core._family(n))}"\n' for n in used)
        # The handle conversions of the interfaces and objects the values hold.
        includes += "".join(f'#include "{shell_objects_header(self.core._family(n))}"\n'
                            for n in sorted(gen.handle_families))
        helpers = "".join(gen.helpers)
        anonymous = f"namespace {{\n\n{helpers}}}  // namespace\n\n" if helpers else ""
        held = [d for d in self.declared(family) if self.holds_cases(d)]
        if held:
            includes += f'#include "{ONE_OF_MEMBERS_HEADER}"\n'
            # The OneOfs of the families this one holds are compiled in
            # their own sources: declared here, their members are not
            # compiled again for every case list of theirs this family's
            # members reach. (Guarded: a combined unit may have compiled
            # them already, after which a declaration is an error.)
            others = [d for n in used for d in self.declared(self.core._family(n)) if self.holds_cases(d)]
            body += "\n" + "".join(f"#ifndef VELUNOR_CORE_ONE_OF_{d.name}\n"
                                   f"extern template struct OneOf<{self.case_list(d, d.name + '::')}>;\n#endif\n"
                                   for d in others)
            body += "\n" + "".join(f"template struct OneOf<{self.case_list(d, d.name + '::')}>;\n"
                                   f"#define VELUNOR_CORE_ONE_OF_{d.name}\n" for d in held)
        return (HEADER_NOTE.format(file=f"{family.name}.def") + f'#include "{shell_converters_header(family)}"\n\n'
                "#include <array>\n#include <cstddef>\n#include <string_view>\n#include <utility>\n"
                + includes + f"\nnamespace {MODULE} {{\n\n{anonymous}{body}\n}}  // namespace {MODULE}\n")


class ShellSourceWriter:
    """The definitions of one family's shell converters and the shape
    helpers they use."""

    def __init__(self, emitter: ShellEmitter, family: Family):
        self.e = emitter
        self.family = family
        self.helpers: list = []
        self._shapes: set = set()
        self.families_used: set = set()
        self.handle_families: set = set()

    def converter(self, ref: TypeRef) -> str | None:
        """The converter of a declared type, or None when it crosses as a
        plain string."""
        target = self.e.stands_for(self.e.b.decl(ref.name))
        if target is None:
            return None
        self.families_used.add(self.e.b.family_of(target.name).name)
        if target.is_handle():
            self.handle_families.add(self.e.b.family_of(target.name).name)
            return f"BoundaryConverter<std::shared_ptr<{target.name}>>"
        return f"BoundaryConverter<{shell_type(target)}>"

    def shape_name(self, ref: TypeRef) -> str:
        if ref.kind == "builtin":
            return ref.name
        if ref.kind == "named":
            target = self.e.stands_for(self.e.b.decl(ref.name))
            return "string" if target is None else type_snake(target.name)
        return ("opt_" if ref.kind == "optional" else "seq_") + self.shape_name(ref.item)

    def role_call(self, ref: TypeRef, role: str, converter_call: str, primitive_call: str, shape_call: str) -> str:
        """The call that writes or reads a value: its converter's, the
        runtime's for a primitive (a text type being a string here), or the
        family's shape helper; each pattern names {conv} or {kind}."""
        if ref.kind == "named":
            conv = self.converter(ref)
            if conv is not None:
                return converter_call.format(conv=conv)
            ref = TypeRef("builtin", name="string")
        if ref.kind == "builtin":
            return primitive_call.format(kind=PRIMITIVE_CALLS[ref.name])
        return shape_call.format(kind=self.shape(ref, role))

    def write_stmt(self, ref: TypeRef, expr: str, indent: str) -> str:
        call = self.role_call(ref, "write", "{conv}::write(EXPR, out)", "out.write{kind}(EXPR)", "write_{kind}(EXPR, out)")
        return f"{indent}{call.replace('EXPR', expr)};\n"

    def read_expr(self, ref: TypeRef) -> str:
        return self.role_call(ref, "read", "{conv}::read(in)", "in.read{kind}()", "read_{kind}(in)")

    def shape(self, ref: TypeRef, role: str) -> str:
        """The helper that writes or reads an optional or a sequence,
        defined once per family and role, before its first use."""
        name = self.shape_name(ref)
        if (name, role) in self._shapes:
            return name
        self._shapes.add((name, role))
        cpp = self.e.type_of(ref)
        if ref.kind == "optional" and role == "write":
            text = (f"void write_{name}(const {cpp}& value, BoundaryWriter& out) {{\n"
                    "  out.writeTag(value.has_value());\n"
                    "  if (value) {\n" + self.write_stmt(ref.item, "*value", "    ") + "  }\n}\n\n")
        elif ref.kind == "optional":
            text = (f"{cpp} read_{name}(BoundaryReader& in) {{\n"
                    f"  if (!in.readTag()) return {cpp}{{}};\n"
                    f"  return {cpp}{{{self.read_expr(ref.item)}}};\n}}\n\n")
        elif role == "write":
            text = (f"void write_{name}(const {cpp}& value, BoundaryWriter& out) {{\n"
                    "  out.writeCount(value.size());\n"
                    "  for (const auto& item : value) {\n" + self.write_stmt(ref.item, "item", "    ") +
                    "  }\n}\n\n")
        else:
            text = (f"{cpp} read_{name}(BoundaryReader& in) {{\n"
                    "  const auto count = in.readCount();\n"
                    f"  {cpp} items;\n"
                    f"  items.reserve(in.reservable(count, {self.e.b.smallest_encoding(ref.item)}));\n"
                    "  for (std::size_t i = 0; i < count; ++i) {\n"
                    f"    items.push_back({self.read_expr(ref.item)});\n"
                    "  }\n"
                    "  return items;\n}\n\n")
        # A shape's helper reads the same in every family that uses it: when
        # several generated files are compiled as one unit, the first
        # definition serves them all.
        guard = f"VELUNOR_CORE_SHAPE_{role}_{name}"
        self.helpers.append(f"#ifndef {guard}\n#define {guard}\n{text.rstrip()}\n#endif\n\n")
        return name

    # -- definitions ------------------------------------------------------------

    def define(self, d: Decl) -> str:
        writes, reads = self.e.roles(d)
        out = []
        if d.kind == "enum" and d.shell is not None:
            return self.define_shell_enum(d)
        if d.kind == "named" and d.shell is not None:
            t, names = shell_type(d), names_of(d)
            if writes:
                out.append(f"void BoundaryConverter<{t}>::write(const {t}& value, BoundaryWriter& out) {{\n"
                           f"  out.writeString({names}::name(value));\n}}\n")
            if reads:
                out.append(f"{t} BoundaryConverter<{t}>::read(BoundaryReader& in) {{\n"
                           f"  return {names}::lift<{t}>(in.readString());\n}}\n")
            return "\n".join(out)
        if d.kind == "named":
            names = f"{type_snake(d.name)}_names"
            self.helpers.append(f"constexpr std::array<std::string_view, {len(d.cases)}> {names}{{"
                                + ", ".join(cpp_string(c.name) for c in d.cases) + "};\n\n")
            if writes:
                out.append(f"void BoundaryConverter<{d.name}>::write(const {d.name}& value, BoundaryWriter& out) {{\n"
                           f"  out.writeString({names}[static_cast<std::size_t>(value)]);\n}}\n")
            if reads:
                out.append(f"{d.name} BoundaryConverter<{d.name}>::read(BoundaryReader& in) {{\n"
                           f"  return static_cast<{d.name}>(in.readName({names}, {cpp_string(d.name)}));\n}}\n")
            return "\n".join(out)
        if writes:
            out.append(f"void BoundaryConverter<{d.name}>::write(const {d.name}& value, BoundaryWriter& out) {{\n"
                       + self.write_body(d) + "}\n")
        if reads:
            guard = "  BoundaryReader::Nesting depth(in);\n" if d.name in self.e.b.recursive else ""
            out.append(f"{d.name} BoundaryConverter<{d.name}>::read(BoundaryReader& in) {{\n" + guard
                       + self.read_body(d) + "}\n")
        return "\n".join(out)

    def define_shell_enum(self, d: Decl) -> str:
        """The converters of an enum that is the shell's own: case by case
        through the enumerators of the definition's names, so a case the
        shell's enum lacks does not compile, and where the shell writes it
        one it adds is an unhandled switch case. Its enumerators must be the
        definition's cases in their order from 0, which the shell's lists of
        cases and the hash rely on."""
        writes, reads = self.e.roles(d)
        t = shell_type(d)
        checks = "".join(f"static_assert(static_cast<std::size_t>({t}::{shell_name(c.name, c.cpp)}) == {i}, "
                         f"{cpp_string(f'{t} lists {c.name} as case {i}')});\n" for i, c in enumerate(d.cases))
        out = [checks]
        if writes:
            cases = "".join(f"    case {t}::{shell_name(c.name, c.cpp)}:\n"
                            f"      out.writeInt<std::int32_t>({c.number});\n      return;\n" for c in d.cases)
            out.append(f"void BoundaryConverter<{t}>::write(const {t}& value, BoundaryWriter& out) {{\n"
                       f"  switch (value) {{\n{cases}  }}\n"
                       f"  unexpectedEnumCase({cpp_string(d.name)}, static_cast<std::int32_t>(value));\n}}\n")
        if reads:
            out.append(f"{t} BoundaryConverter<{t}>::read(BoundaryReader& in) {{\n" + self.read_body(d) + "}\n")
        return "\n".join(out)

    def define_description(self, d: Decl, described: bool) -> str:
        """hashInto of every type, and describe of a type an error holds:
        the module, type and case joined by full stops, the payload in
        parentheses (the fields labelled when there are several); the hash
        combines the case index, then each field in order."""
        t = shell_type(d)
        if d.shell is not None and d.kind == "named":
            # The shell's own enum: its name is what crosses, and what is hashed.
            return (f"void hashInto(BoundaryHasher& hasher, const {t}& value) noexcept {{\n"
                    f"  hashInto(hasher, {names_of(d)}::name(value));\n}}\n")
        if d.shell is not None:
            # The shell's own enum, described by the shell; its enumerators
            # are the case indexes.
            return (f"void hashInto(BoundaryHasher& hasher, const {t}& value) noexcept {{\n"
                    f"  hasher.combine(static_cast<std::size_t>(value));\n}}\n")
        full = f"{MODULE}.{d.name}"

        def payload(fields, of):
            if len(fields) == 1:
                return f'"(" + describe({of}{field_name(fields[0])}) + ")"'
            parts = [f'"{", " if i else "("}{f.name}: " + describe({of}{field_name(f)})'
                     for i, f in enumerate(fields)]
            return " + ".join(parts) + ' + ")"'

        hashes = lambda fields, of, indent: "".join(
            f"{indent}hashInto(hasher, {of}{field_name(f)});\n" for f in fields)
        if d.kind == "record":
            text = f'  return std::string("{full}") + {payload(d.fields, "value.")};\n'
            hashed = hashes(d.fields, "value.", "  ")
        elif d.kind == "named" or d.fieldless():
            cases = "".join(f'    case {t}::{shell_name(c.name, c.cpp)}:\n      return "{full}.{c.name}";\n'
                            for c in d.cases)
            text = f"  switch (value) {{\n{cases}  }}\n  return \"{full}\";\n"
            position = ("static_cast<std::size_t>(value)" if d.kind == "named" else
                        "static_cast<std::size_t>(static_cast<std::int32_t>(value) - 1)")
            hashed = f"  hasher.combine({position});\n"
        else:
            cases, hashed_cases = [], []
            for i, c in enumerate(d.cases):
                name = f'"{full}.{c.name}"'
                if not c.fields:
                    cases.append(f"    case {i}:\n      return {name};\n")
                    continue
                item = f"std::get_if<{i}>(&value.value)->"
                cases.append(f"    case {i}:\n      return std::string({name}) + {payload(c.fields, item)};\n")
                hashed_cases.append(f"    case {i}:\n" + hashes(c.fields, item, "      ") + "      return;\n")
            text = f"  switch (value.value.index()) {{\n{''.join(cases)}  }}\n  return \"{full}\";\n"
            hashed = "  hasher.combine(value.value.index());\n"
            if hashed_cases:
                hashed += f"  switch (value.value.index()) {{\n{''.join(hashed_cases)}    default:\n      return;\n  }}\n"
        hash_definition = f"void hashInto(BoundaryHasher& hasher, const {t}& value) noexcept {{\n{hashed}}}\n"
        if not described:
            return hash_definition
        return f"std::string describe(const {t}& value) {{\n{text}}}\n\n" + hash_definition

    def write_body(self, d: Decl) -> str:
        if d.kind == "record":
            return "".join(self.write_stmt(f.type, f"value.{field_name(f)}", "  ") for f in d.fields)
        if d.fieldless():
            return "  out.writeInt<std::int32_t>(static_cast<std::int32_t>(value));\n"
        return switch_on_case(d, lambda number: f"out.writeInt<std::int32_t>({number});",
                              lambda f: self.write_stmt(f.type, f"item.{field_name(f)}", "      "))

    def read_fields(self, fields: list, indent: str) -> str:
        # Named values: the fields are read in order, whatever order the
        # compiler would give to the arguments of one expression.
        return "".join(f"{indent}auto {field_name(f)}_ = {self.read_expr(f.type)};\n" for f in fields)

    def moved(self, fields: list) -> str:
        return ", ".join(f"std::move({field_name(f)}_)" for f in fields)

    def read_body(self, d: Decl) -> str:
        if d.kind == "record":
            return self.read_fields(d.fields, "  ") + f"  return {d.name}{{{self.moved(d.fields)}}};\n"
        out = ["  const auto number = in.readInt<std::int32_t>();\n  switch (number) {\n"]
        for c in d.cases:
            name = shell_name(c.name, c.cpp)
            if d.fieldless():
                out.append(f"    case {c.number}:\n      return {shell_type(d)}::{name};\n")
            elif not c.fields:
                out.append(f"    case {c.number}:\n      return {d.name}{{{d.name}::{name}{{}}}};\n")
            else:
                out.append(f"    case {c.number}: {{\n" + self.read_fields(c.fields, "      ") +
                           f"      return {d.name}{{{d.name}::{name}{{{self.moved(c.fields)}}}}};\n    }}\n")
        out.append(f"  }}\n  unexpectedEnumCase({cpp_string(d.name)}, number);\n")
        return "".join(out)
