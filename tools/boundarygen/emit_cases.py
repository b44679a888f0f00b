"""Writes the value tests' one form of each boundary value: per family a
header of neutral types (namespace velunor::ffi::value_cases::neutral,
spelled as the shell spells the values, holding no type of either side),
their field-by-field comparison, and for each side the functions that make
that side's value from a neutral one and tell a side's value in the neutral
form again. A value test writes a case once, as a neutral value and its
bytes; each side makes its own value from it, writes it, reads the bytes
back and compares what it read with the case field by field.

A type has a neutral form when every value it holds has one: not a handle
or a duration (the two sides do not hold it alike). Where the core converts
a type by hand (`hand`), the core's conversions of its neutral form are
declared here and written by hand in the ffi testing library."""

from __future__ import annotations

from .emit_cpp import HEADER_NOTE, Emitter, cpp_string
from .emit_shell import MODULE, ShellEmitter, field_name, names_of, shell_name
from .headers import converters_header, shell_converters_header
from .model import Decl, Family, TypeRef

NEUTRAL_NS = "velunor::ffi::value_cases::neutral"
CASES_NS = "velunor::ffi::value_cases"
# The hand-written part: the traits the generated code specialises, and
# the comparison of builtin values, optionals and sequences.
RUNTIME_HEADER = "velunor/ffi/testing/value_cases/neutral_values.hpp"
NEUTRAL_BUILTINS = {
    "bool": "bool", "u8": "std::uint8_t", "u16": "std::uint16_t", "u32": "std::uint32_t",
    "u64": "std::uint64_t", "i32": "std::int32_t", "i64": "std::int64_t", "f32": "float", "f64": "double",
    "string": "std::string", "bytes": "std::vector<std::uint8_t>",
}


def neutral_header(family: Family) -> str:
    return f"velunor/ffi/testing/value_cases/generated/{family.name}.hpp"


def core_cases_header(family: Family) -> str:
    return f"velunor/ffi/testing/value_cases/generated/{family.name}_core.hpp"


def shell_cases_header(family: Family) -> str:
    return f"{MODULE}/testing/generated/{family.name}_cases.hpp"


class CaseEmitter:
    def __init__(self, core: Emitter, shell: ShellEmitter):
        self.core = core
        self.shell = shell
        self.b = core.b
        self._caseable = None

    # -- which types ------------------------------------------------------------

    def caseable(self) -> set:
        """The names of the value types that have a neutral form."""
        if self._caseable is None:
            # A custom mirror type the core cannot both make from its mirror
            # and lower to it has no neutral form on the core's side.
            names = {d.name for f in self.b.families for d in self.b.emitted(f)
                     if d.is_value() and not (
                         d.kind == "custom" and d.custom.how == "mirror" and (not d.custom.lift or not d.custom.lower))}
            changed = True
            while changed:
                changed = False
                for name in sorted(names):
                    if not all(self._has_form(ref, names) for ref in self._held(self.b.decl(name))):
                        names.discard(name)
                        changed = True
            self._caseable = names
        return self._caseable

    def _held(self, d: Decl) -> list:
        if d.kind == "custom":
            return [TypeRef("named", name=d.custom.mirror)] if d.custom.how == "mirror" else []
        return [f.type for f in self.core.held(d)]

    def _has_form(self, ref: TypeRef, names: set) -> bool:
        inner = ref.innermost()
        if inner.kind == "builtin":
            return inner.name != "duration"
        return inner.name in names

    def declared(self, family: Family) -> list:
        """The family's types with a neutral type of their own (a custom type
        stands for its mirror record or a string)."""
        return [d for d in self.b.emitted(family) if d.name in self.caseable() and d.kind != "custom"]

    def stands_for(self, d: Decl) -> Decl | None:
        if d.kind != "custom":
            return d
        return self.b.decl(d.custom.mirror) if d.custom.how == "mirror" else None

    def families_held(self, family: Family) -> list:
        """The other families whose neutral types this family's hold."""
        out = set()
        for d in self.b.emitted(family):
            if d.name not in self.caseable():
                continue
            for ref in self._held(d):
                inner = ref.innermost()
                if inner.kind == "named":
                    target = self.stands_for(self.b.decl(inner.name))
                    other = self.b.family_of((target or self.b.decl(inner.name)).name)
                    if other is not family:
                        out.add(other.name)
        return sorted(out)

    # -- neutral types ----------------------------------------------------------

    def type_of(self, ref: TypeRef, of: str = "") -> str:
        """The neutral type of a use, its declared types prefixed with of."""
        if ref.kind == "optional":
            return f"std::optional<{self.type_of(ref.item, of)}>"
        if ref.kind == "sequence":
            return f"std::vector<{self.type_of(ref.item, of)}>"
        if ref.kind == "builtin":
            return NEUTRAL_BUILTINS[ref.name]
        target = self.stands_for(self.b.decl(ref.name))
        return "std::string" if target is None else of + target.name

    def declare(self, d: Decl) -> str:
        """The neutral type: the shell's mirror, spelled with neutral types
        and holding its cases in a std::variant."""
        return self.shell.declare(d, type_of=self.type_of, variant="std::variant", listed=False)

    def comparison_decl(self, d: Decl) -> str:
        t = f"{NEUTRAL_NS}::{d.name}"
        out = [f"template <>\nstruct Fields<{t}> {{\n  static constexpr std::string_view type = {cpp_string(d.name)};\n"]
        if d.kind == "named" or d.fieldless():
            out.append(f"  static std::string shown(const {t}& value);\n")
        out.append(f"  static void compare(const {t}& expected, const {t}& actual, const std::string& path,\n"
                   "                      std::vector<std::string>& out);\n};\n")
        return "".join(out)

    def compare_fields(self, fields: list, of: str, indent: str) -> str:
        return "".join(f"{indent}Fields<{self.type_of(f.type, NEUTRAL_NS + '::')}>::compare(expected{of}{field_name(f)}, "
                       f"actual{of}{field_name(f)}, path + \".{f.name}\", out);\n" for f in fields)

    def comparison(self, d: Decl) -> str:
        t = f"{NEUTRAL_NS}::{d.name}"
        head = (f"inline void Fields<{t}>::compare(const {t}& expected, const {t}& actual, const std::string& path,\n"
                "                                 std::vector<std::string>& out) {\n")
        if d.kind == "record":
            return head + self.compare_fields(d.fields, ".", "  ") + "}\n"
        if d.kind == "named" or d.fieldless():
            cases = "".join(f"    case {t}::{shell_name(c.name, c.cpp)}:\n      return {cpp_string(c.name)};\n"
                            for c in d.cases)
            return (f"inline std::string Fields<{t}>::shown(const {t}& value) {{\n  switch (value) {{\n{cases}  }}\n"
                    f"  return \"case \" + std::to_string(static_cast<int>(value));\n}}\n\n" + head +
                    "  if (expected != actual) out.push_back(path + \": \" + shown(expected) + \" expected, \" + "
                    "shown(actual) + \" seen\");\n}\n")
        names = ", ".join(cpp_string(c.name) for c in d.cases)
        out = [head, f"  constexpr std::array<std::string_view, {len(d.cases)}> names{{{names}}};\n"
               "  if (expected.value.index() != actual.value.index()) {\n"
               "    out.push_back(path + \": \" + std::string(names[expected.value.index()]) + \" expected, \" +\n"
               "                  std::string(names[actual.value.index()]) + \" seen\");\n    return;\n  }\n"]
        bodies = []
        for i, c in enumerate(d.cases):
            if not c.fields:
                continue
            bodies.append(f"    case {i}: {{\n      const auto& want = *std::get_if<{i}>(&expected.value);\n"
                          f"      const auto& have = *std::get_if<{i}>(&actual.value);\n"
                          + "".join(f"      Fields<{self.type_of(f.type, NEUTRAL_NS + '::')}>::compare(want.{field_name(f)}, "
                                    f"have.{field_name(f)}, path + \".{c.name}.{f.name}\", out);\n"
                                    for f in c.fields) + "      return;\n    }\n")
        if bodies:
            out.append("  switch (expected.value.index()) {\n" + "".join(bodies) + "    default:\n      return;\n  }\n")
        out.append("}\n")
        return "".join(out)

    def neutral(self, family: Family) -> str:
        # In the order the shell declares them: each after the types it holds.
        decls = self.shell.ordered(self.declared(family))
        includes = [f'"{RUNTIME_HEADER}"'] + [f'"{neutral_header(self.core._family(n))}"'
                                              for n in self.families_held(family)]
        std = ["<array>", "<cstdint>", "<optional>", "<string>", "<string_view>", "<variant>", "<vector>"]
        text = "".join(f"#include {h}\n" for h in std + includes)
        types = "\n".join(self.declare(d) for d in decls)
        compare = "\n".join(self.comparison_decl(d) for d in decls)
        defined = "\n".join(self.comparison(d) for d in decls)
        return (HEADER_NOTE.format(file=f"{family.name}.def") + "#pragma once\n\n" + text +
                f"\nnamespace {NEUTRAL_NS} {{\n\n{types}\n}}  // namespace {NEUTRAL_NS}\n\n"
                f"namespace {CASES_NS} {{\n\n{compare}\n{defined}\n}}  // namespace {CASES_NS}\n")

    # -- each side's values from the neutral form and back ----------------------

    def side_decl(self, d: Decl, side: str, cpp: str) -> str:
        t = f"{NEUTRAL_NS}::{d.name}"
        return (f"template <>\nstruct SideValue<{side}, {t}> {{\n  using type = {cpp};\n"
                f"  static type make(const {t}& value);\n  static {t} neutral(const type& value);\n}};\n")

    def convert(self, ref: TypeRef, expr: str, named, depth: int = 0) -> str:
        """The expression that turns expr (of ref's type on one side) into the
        other: named(decl, expr) for a declared type, a mapping of each item
        for an optional or a sequence, the value itself for a builtin."""
        if ref.kind == "builtin":
            return expr
        if ref.kind in ("optional", "sequence"):
            item = f"item{depth}"
            inner = self.convert(ref.item, item, named, depth + 1)
            how = "map_optional" if ref.kind == "optional" else "map_sequence"
            return f"{how}({expr}, [](const auto& {item}) {{ return {inner}; }})"
        return named(self.b.decl(ref.name), expr)

    def core_make(self, d: Decl, expr: str) -> str:
        if d.kind == "custom" and d.custom.how == "text":
            return f"{self.core.cpp_decl(d)}::make(velunor::protocol::runtime::NativeText::from_text({expr})).value()"
        if d.kind == "custom":
            mirror = f"SideValue<CoreSide, {NEUTRAL_NS}::{d.custom.mirror}>::make({expr})"
            return f"{d.custom.lift[0]}({mirror}).value()"
        return f"SideValue<CoreSide, {NEUTRAL_NS}::{d.name}>::make({expr})"

    def core_seen(self, d: Decl, expr: str) -> str:
        if d.kind == "custom" and d.custom.how == "text":
            return f"std::string({expr}.text())"
        if d.kind == "custom":
            return f"SideValue<CoreSide, {NEUTRAL_NS}::{d.custom.mirror}>::neutral({d.custom.lower[0]}({expr}))"
        return f"SideValue<CoreSide, {NEUTRAL_NS}::{d.name}>::neutral({expr})"

    def shell_make(self, d: Decl, expr: str) -> str:
        target = self.stands_for(d)
        if target is None:
            return expr
        return f"SideValue<ShellSide, {NEUTRAL_NS}::{target.name}>::make({expr})"

    def shell_seen(self, d: Decl, expr: str) -> str:
        target = self.stands_for(d)
        if target is None:
            return expr
        return f"SideValue<ShellSide, {NEUTRAL_NS}::{target.name}>::neutral({expr})"

    def fields_of(self, fields: list, of: str, name, make) -> str:
        return ", ".join(self.convert(f.type, f"{of}{name(f)}", make) for f in fields)

    def by_name(self, pairs: list, from_type: str, to_type: str) -> str:
        """A switch from one enum to the other, case by case by name."""
        cases = "".join(f"    case {from_type}::{a}:\n      return {to_type}::{b};\n" for a, b in pairs)
        return (f"  switch (value) {{\n{cases}  }}\n"
                f"  throw std::invalid_argument(\"no case \" + std::to_string(static_cast<int>(value)));\n")

    def side_definitions(self, d: Decl, side: str, member, make, seen, c_name) -> str:
        """make() and neutral() of one type: member(field) names a field of
        the side's type, c_name(case) a case of it."""
        t = f"{NEUTRAL_NS}::{d.name}"
        trait = f"SideValue<{side}, {t}>"
        head_make = f"inline {trait}::type {trait}::make(const {t}& value) {{\n"
        head_seen = f"inline {t} {trait}::neutral(const type& value) {{\n"
        if d.kind == "record":
            return (head_make + f"  return type{{{self.fields_of(d.fields, 'value.', field_name, make)}}};\n}}\n\n"
                    + head_seen + f"  return {t}{{{self.fields_of(d.fields, 'value.', member, seen)}}};\n}}\n")
        if d.kind == "named" or d.fieldless():
            return head_make + self.enum_make(d, side, c_name) + "}\n\n" + head_seen + \
                self.enum_seen(d, side, c_name) + "}\n"
        return head_make + self.cases_make(d, side, make, c_name) + "}\n\n" + head_seen + \
            self.cases_seen(d, side, member, seen) + "}\n"

    def enum_make(self, d: Decl, side: str, c_name) -> str:
        t = f"{NEUTRAL_NS}::{d.name}"
        if side == "ShellSide" and d.kind == "named" and d.shell is not None:
            cases = "".join(f"    case {t}::{shell_name(c.name, c.cpp)}:\n"
                            f"      return {names_of(d)}::lift<type>(std::string({cpp_string(c.name)}));\n"
                            for c in d.cases)
            return f"  switch (value) {{\n{cases}  }}\n  throw std::invalid_argument(\"no case\");\n"
        if side == "CoreSide" and d.remote:
            return "  return type(static_cast<type::Case>(static_cast<std::int32_t>(value) - 1));\n"
        if self.generated_on(d, side):
            width = "std::uint8_t" if d.kind == "named" else "std::int32_t"
            return f"  return static_cast<type>(static_cast<{width}>(value));\n"
        return self.by_name([(shell_name(c.name, c.cpp), c_name(c)) for c in d.cases], t, "type")

    def enum_seen(self, d: Decl, side: str, c_name) -> str:
        t = f"{NEUTRAL_NS}::{d.name}"
        if side == "ShellSide" and d.kind == "named" and d.shell is not None:
            tests = "".join(f"  if (name == {cpp_string(c.name)}) return {t}::{shell_name(c.name, c.cpp)};\n"
                            for c in d.cases)
            return (f"  const std::string name({names_of(d)}::name(value));\n" + tests +
                    "  throw std::invalid_argument(\"no case \" + name);\n")
        if side == "CoreSide" and d.remote:
            return f"  return static_cast<{t}>(static_cast<std::int32_t>(value.value()) + 1);\n"
        if self.generated_on(d, side):
            width = "std::uint8_t" if d.kind == "named" else "std::int32_t"
            return f"  return static_cast<{t}>(static_cast<{width}>(value));\n"
        return self.by_name([(c_name(c), shell_name(c.name, c.cpp)) for c in d.cases], "type", t)

    def generated_on(self, d: Decl, side: str) -> bool:
        """Whether the side's enum is the generated one, numbered as the
        neutral one is."""
        return d.maps is None and not d.remote if side == "CoreSide" else d.shell is None

    def cases_make(self, d: Decl, side: str, make, c_name) -> str:
        mapped = side == "CoreSide" and d.maps is not None
        out = ["  switch (value.value.index()) {\n"]
        for i, c in enumerate(d.cases):
            item = f"*std::get_if<{i}>(&value.value)"
            fields = self.fields_of(c.fields, "item.", field_name, make)
            if mapped:
                variant = "decltype(type::value)"
                if c.direct:
                    made = self.convert(c.fields[0].type, f"item.{field_name(c.fields[0])}", make)
                else:
                    made = f"std::variant_alternative_t<{i}, {variant}>{{{fields}}}"
                made = f"type{{{variant}(std::in_place_index<{i}>{', ' + made if c.fields else ''})}}"
            else:
                made = f"type{{type::{c_name(c)}{{{fields}}}}}"
            if c.fields:
                out.append(f"    case {i}: {{\n      const auto& item = {item};\n      return {made};\n    }}\n")
            else:
                out.append(f"    case {i}:\n      return {made};\n")
        out.append(f"  }}\n  throw std::invalid_argument({cpp_string('no case of ' + d.name)});\n")
        return "".join(out)

    def cases_seen(self, d: Decl, side: str, member, seen) -> str:
        t = f"{NEUTRAL_NS}::{d.name}"
        mapped = side == "CoreSide" and d.maps is not None
        out = ["  switch (value.value.index()) {\n"]
        for i, c in enumerate(d.cases):
            name = shell_name(c.name, c.cpp)
            if mapped and c.direct:
                fields = self.convert(c.fields[0].type, "item", seen)
            else:
                fields = self.fields_of(c.fields, "item.", member, seen)
            made = f"{t}{{{t}::{name}{{{fields}}}}}"
            if c.fields:
                out.append(f"    case {i}: {{\n      const auto& item = *std::get_if<{i}>(&value.value);\n"
                           f"      return {made};\n    }}\n")
            else:
                out.append(f"    case {i}:\n      return {made};\n")
        out.append(f"  }}\n  throw std::invalid_argument({cpp_string('no case of ' + d.name)});\n")
        return "".join(out)

    def core_side(self, family: Family) -> str:
        decls = self.declared(family)
        extra = set()
        for d in self.b.emitted(family):
            if d.name in self.caseable() and d.kind == "custom" and d.custom.how == "mirror":
                extra |= {d.custom.lift[1], d.custom.lower[1]}
        includes = ([f'"{neutral_header(family)}"', f'"{converters_header(family)}"'] +
                    [f'"{core_cases_header(self.core._family(n))}"' for n in self.families_held(family)] +
                    [f'"{h}"' for h in sorted(extra)])
        text = "".join(f"#include {h}\n" for h in ["<stdexcept>", "<string>", "<variant>"] + includes)
        declared = "\n".join(self.side_decl(d, "CoreSide", self.core.cpp_decl(d)) for d in decls)
        # A type the core converts by hand is made and told by hand too: its
        # conversions are declared here and defined in the testing library.
        defined = "\n".join(self.side_definitions(
            d, "CoreSide", lambda f: f.cpp,
            self.core_make, self.core_seen, lambda c: c.cpp) for d in decls if not d.hand)
        return (HEADER_NOTE.format(file=f"{family.name}.def") + "#pragma once\n\n" + text +
                f"\nnamespace {CASES_NS} {{\n\n{declared}\n{defined}\n}}  // namespace {CASES_NS}\n")

    def shell_cpp(self, d: Decl) -> str:
        """The shell's type, qualified: its own type, or the generated one."""
        return d.shell[0] if d.shell is not None else f"{MODULE}::{d.name}"

    def shell_side(self, family: Family) -> str:
        decls = self.declared(family)
        includes = ([f'"{neutral_header(family)}"', f'"{shell_converters_header(family)}"'] +
                    [f'"{shell_cases_header(self.core._family(n))}"' for n in self.families_held(family)])
        text = "".join(f"#include {h}\n" for h in ["<stdexcept>", "<string>", "<variant>"] + includes)
        declared = "\n".join(self.side_decl(d, "ShellSide", self.shell_cpp(d)) for d in decls)
        defined = "\n".join(self.side_definitions(
            d, "ShellSide", field_name,
            self.shell_make, self.shell_seen, lambda c: shell_name(c.name, c.cpp)) for d in decls)
        return (HEADER_NOTE.format(file=f"{family.name}.def") + "#pragma once\n\n" + text +
                f"\nnamespace {CASES_NS} {{\n\n{declared}\n{defined}\n}}  // namespace {CASES_NS}\n")
