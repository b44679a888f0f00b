"""Writes the core's half of the boundary: per family a header of value
types (into the component that owns them), and a header and a source of
converters (into velunor-ffi); plus the one C header the shell includes.

Generated code stays cheap to compile: value headers hold plain structs, an
enum with fields is a variant of case structs handled by switching on its
index, every primitive is a call into the runtime's reader and writer, and
optionals and sequences get one small function per shape in the family's
source."""

from __future__ import annotations

import re
from typing import Optional

from gencommon.names import type_snake

from .emit_callbacks import Callbacks
from .emit_entries import Entries
from .headers import converters_header, values_header
from .model import Decl, DefinitionError, Family, TypeRef
from .resolve import Boundary

CPP_BUILTINS = {
    "bool": "bool", "u8": "std::uint8_t", "u16": "std::uint16_t", "u32": "std::uint32_t",
    "u64": "std::uint64_t", "i32": "std::int32_t", "i64": "std::int64_t", "f32": "float", "f64": "double",
    "duration": "velunor::async::Duration", "string": "std::string", "bytes": "std::vector<std::uint8_t>",
}
WIRE_NAMESPACE = "velunor::protocol::generated"
WIRE_INCLUDE = "velunor/protocol/generated"
HEADER_NOTE = "// Generated from {file} by tools/boundarygen. Do not edit.\n"
C_HEADER = "velunor/ffi/generated/velunor_core.h"
# The variant a value with cases holds, and its members, which the family's
# value source instantiates once.
ONE_OF = "velunor::protocol::OneOf"
ONE_OF_HEADER = "velunor/protocol/one_of.hpp"
ONE_OF_MEMBERS_HEADER = "velunor/protocol/one_of_members.hpp"


def switch_on_case(d: Decl, put_case, write_field, write_direct=None) -> str:
    """The body that writes an enum whose cases carry fields: switch on the
    variant's index, write the case number (put_case(number)), then each
    field of the case (write_field(field), reading it from `item`; where
    write_direct is given, a direct case's one field is `item` itself)."""
    out = ["  switch (value.value.index()) {\n"]
    for i, c in enumerate(d.cases):
        if not c.fields:
            out.append(f"    case {i}:\n      {put_case(c.number)}\n      return;\n")
            continue
        out.append(f"    case {i}: {{\n      const auto& item = *std::get_if<{i}>(&value.value);\n"
                   f"      {put_case(c.number)}\n")
        if c.direct and write_direct is not None:
            out.append(write_direct(c.fields[0]))
            out.append("      return;\n    }\n")
            continue
        out += [write_field(f) for f in c.fields]
        out.append("      return;\n    }\n")
    out.append("  }\n")
    return "".join(out)


def cpp_string(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Emitter:
    def __init__(self, boundary: Boundary, root: Optional[str] = None):
        self.b = boundary
        self.root = root
        self.callbacks = Callbacks(self)
        self.entries = Entries(self)
        self._check_family_cycles()

    # -- names ------------------------------------------------------------------

    def generates_value(self, d: Decl) -> bool:
        """Whether the value type itself is generated (not mapped, remote or
        custom)."""
        return d.kind in ("record", "enum", "error", "named") and d.maps is None and not d.remote

    def cpp_decl(self, d: Decl) -> str:
        if d.maps is not None:
            return d.maps[0]
        if d.remote:
            return f"{WIRE_NAMESPACE}::{d.wire_name()}"
        if d.kind == "custom" and d.custom.how == "text":
            return f"{WIRE_NAMESPACE}::{d.name}"
        if d.kind == "custom":
            return d.custom.cpp[0]
        family = self.b.family_of(d.name)
        return f"velunor::{family.component}::generated::{d.name}"

    def cpp_type(self, ref: TypeRef) -> str:
        if ref.kind == "optional":
            return f"std::optional<{self.cpp_type(ref.item)}>"
        if ref.kind == "sequence":
            return f"std::vector<{self.cpp_type(ref.item)}>"
        if ref.kind == "builtin":
            return CPP_BUILTINS[ref.name]
        d = self.b.decl(ref.name)
        if d.is_handle():
            return f"std::shared_ptr<{self.cpp_decl(d)}>"
        return self.cpp_decl(d)

    def short_type(self, ref: TypeRef, family: Family) -> str:
        """The C++ type as written inside the family's own namespace."""
        text = self.cpp_type(ref)
        own = f"velunor::{family.component}::generated::"
        return re.sub(r"(?<![\w:])" + re.escape(own), "", text)

    def header_of(self, d: Decl) -> str:
        if d.maps is not None:
            return d.maps[1]
        if d.kind == "custom" and d.custom.how == "mirror":
            return d.custom.cpp[1]
        if d.remote or d.kind == "custom":
            wire = self.b.wire.types[d.wire_name() if d.remote else d.name]
            return f"{WIRE_INCLUDE}/{wire.family}.hpp"
        return values_header(self.b.family_of(d.name))

    def holds_cases(self, d: Decl) -> bool:
        return d.kind in ("enum", "error") and not d.fieldless()

    def case_list(self, d: Decl, of: str = "") -> str:
        return ", ".join(of + c.cpp for c in d.cases)

    def place(self, d: Decl) -> str:
        return f"{d.loc.file}:{d.loc.line}"

    # -- dependencies -----------------------------------------------------------

    def held(self, d: Decl) -> list:
        return d.fields + [f for c in d.cases for f in c.fields]

    def value_includes(self, family: Family) -> list:
        headers, std = set(), {"cstdint"} | self.callbacks.trait_std_headers(family)
        refs = []
        for d in self.b.emitted(family):
            if not self.generates_value(d):
                continue
            if self.holds_cases(d):
                headers.add(ONE_OF_HEADER)
            refs += [f.type for f in self.held(d)]
        for ref in refs + self.callbacks.member_types(family):
            while ref.item is not None:
                std.add("optional" if ref.kind == "optional" else "vector")
                ref = ref.item
            if ref.kind == "named" and self.b.decl(ref.name).is_handle():
                std.add("memory")
            if ref.kind == "builtin":
                if ref.name == "duration":
                    headers.add("velunor/async/duration.hpp")
                elif ref.name == "string":
                    std.add("string")
                elif ref.name == "bytes":
                    std.add("vector")
            else:
                h = self.header_of(self.b.decl(ref.name))
                if h != values_header(family):
                    headers.add(h)
        return [f"<{s}>" for s in sorted(std)] + [f'"{h}"' for h in sorted(headers)]

    def _family_deps(self, family: Family) -> set:
        """The families whose value headers this family's value header
        includes: of the values its values hold, of the interfaces and
        abstract objects they hold, and of what its members name."""
        deps = set()
        refs = [f.type for d in self.b.emitted(family) if self.generates_value(d) for f in self.held(d)]
        for ref in refs + self.callbacks.member_types(family):
            inner = ref.innermost()
            if inner.kind == "named":
                other = self.b.decl(inner.name)
                if self.generates_value(other) or (other.is_handle() and other.maps is None):
                    name = self.b.family_of(other.name).name
                    if name != family.name:
                        deps.add(name)
        return deps

    def _check_family_cycles(self):
        deps = {f.name: self._family_deps(f) for f in self.b.families}
        by_name = {f.name: f for f in self.b.families}
        state: dict = {}

        def visit(name, path):
            state[name] = "open"
            for dep in sorted(deps[name]):
                if state.get(dep) == "open":
                    cycle = path[path.index(dep):] + [dep]
                    raise DefinitionError(by_name[name].decls[0].loc,
                                          "families hold each other's values: " + " -> ".join(cycle))
                if dep not in state:
                    visit(dep, path + [dep])
            state[name] = "done"

        for name in deps:
            if name not in state:
                visit(name, [name])

    # -- value types ------------------------------------------------------------

    def declare_fields(self, fields: list, family: Family, indent: str) -> str:
        out = []
        for f in fields:
            cpp = self.short_type(f.type, family)
            init = "{}" if f.type.kind == "builtin" and f.type.name not in ("string", "bytes", "duration") else ""
            out.append(f"{indent}{cpp} {f.cpp}{init};\n")
        return "".join(out)

    def declare_value(self, d: Decl, family: Family) -> str:
        eq = f"  friend bool operator==(const {d.name}&, const {d.name}&) = default;\n"
        if d.kind == "record":
            return f"struct {d.name} {{\n" + self.declare_fields(d.fields, family, "  ") + eq + "};\n"
        if d.kind == "named":
            cases = ", ".join(c.cpp for c in d.cases)
            return f"// Crosses as the name of its case.\nenum class {d.name} : std::uint8_t {{ {cases} }};\n"
        if d.fieldless():
            cases = ", ".join(f"{c.cpp} = {c.number}" for c in d.cases)
            return f"enum class {d.name} : std::int32_t {{ {cases} }};\n"
        out = [f"// One of its cases, each with its fields.\nstruct {d.name} {{\n"]
        for c in d.cases:
            case_eq = f"    friend bool operator==(const {c.cpp}&, const {c.cpp}&) = default;\n"
            out.append(f"  struct {c.cpp} {{\n" + self.declare_fields(c.fields, family, "    ") + case_eq + "  };\n")
        out.append(f"  {ONE_OF}<{self.case_list(d)}> value;\n" + eq + "};\n")
        return "".join(out)

    def values(self, family: Family) -> str:
        decls = [d for d in self.b.emitted(family) if self.generates_value(d)]
        interfaces = self.callbacks.interfaces(family)
        abstract = self.callbacks.abstract_objects(family)
        # Values may hold handles of the family's interfaces and objects,
        # which name the values in their members.
        ahead = ["// The interfaces and objects, which values and members name.\n" +
                 "".join(f"class {d.name};\n" for d in interfaces + abstract)] if interfaces or abstract else []
        body = "\n".join(ahead + [self.declare_value(d, family) for d in self._ordered(decls)] +
                         [self.callbacks.declare_trait(d, family) for d in interfaces] +
                         [self.callbacks.declare_abstract(d, family) for d in abstract])
        includes = "".join(f"#include {h}\n" for h in self.value_includes(family))
        ns = f"velunor::{family.component}::generated"
        return (HEADER_NOTE.format(file=f"{family.name}.def") + "#pragma once\n\n" + includes +
                f"\nnamespace {ns} {{\n\n{body}\n}}  // namespace {ns}\n")

    def value_source(self, family: Family) -> str:
        """The one unit that compiles the members of the family's values'
        OneOfs; every other unit that copies, moves, compares or destroys
        one calls them."""
        held = [d for d in self.b.emitted(family) if self.generates_value(d) and self.holds_cases(d)]
        note = HEADER_NOTE.format(file=f"{family.name}.def")
        if not held:
            return note + "// No value of this family holds cases.\n"
        ns = f"velunor::{family.component}::generated"

        def cases(d: Decl) -> str:
            return f"{ONE_OF}<\n    " + ",\n    ".join(f"{ns}::{d.name}::{c.cpp}" for c in d.cases) + ">"

        def guard(d: Decl) -> str:
            return f"VELUNOR_ONE_OF_{family.component}_{d.name}"

        # The OneOfs of the families of the same library that these values
        # hold are compiled in those families' own sources: declared here,
        # their members are not compiled again for every case list of theirs
        # these members reach. (Guarded: a combined unit may have compiled
        # them already, after which a declaration is an error.)
        others = [d for name in sorted(self._family_deps(family))
                  if self._family(name).component == family.component
                  for d in self.b.emitted(self._family(name)) if self.generates_value(d) and self.holds_cases(d)]
        return (note + f'#include "{values_header(family)}"\n#include "{ONE_OF_MEMBERS_HEADER}"\n' +
                "".join(f"\n#ifndef {guard(d)}\nextern template struct {cases(d)};\n#endif\n" for d in others) +
                "".join(f"\ntemplate struct {cases(d)};\n#define {guard(d)}\n" for d in held))

    def _ordered(self, decls: list) -> list:
        """Each type after the types of its family that it holds (a
        sequence of its own type excepted)."""
        names = {d.name: d for d in decls}
        done, out = set(), []

        def visit(d):
            if d.name in done:
                return
            done.add(d.name)
            for f in self.held(d):
                inner = f.type.innermost()
                if inner.kind == "named" and inner.name in names:
                    visit(names[inner.name])
            out.append(d)

        for d in decls:
            visit(d)
        return out

    # -- converters ------------------------------------------------------------

    def roles(self, d: Decl) -> tuple:
        return "out" in d.directions, "in" in d.directions

    def converter_decl(self, d: Decl) -> str:
        cpp = self.cpp_decl(d)
        writes, reads = self.roles(d)
        out = [f"// {d.name}: {d.kind}, {d.direction}.\ntemplate <>\nstruct Converter<{cpp}> {{\n"]
        if d.kind == "error":
            out.append("  static constexpr bool is_error = true;\n")
            if d.unexpected is not None:
                out.append(self.callbacks.unexpected_decl(d))
        if writes:
            out.append(f"  static void write(const {cpp}& value, ByteWriter& out);\n")
        if reads:
            out.append(f"  static std::optional<{cpp}> read(ByteReader& in);\n")
            if d.kind == "custom" and d.custom.how == "text":
                out.append("  // The value of a text that arrived on its own, without a length.\n"
                           f"  static std::optional<{cpp}> from_string(std::string text, ByteReader& in);\n")
        out.append("};\n")
        return "".join(out)

    def converters(self, family: Family) -> str:
        decls = self.b.emitted(family)
        interfaces = self.callbacks.interfaces(family)
        handles = self.callbacks.handles(family)
        headers = sorted({self.header_of(d) for d in decls + handles} - {values_header(family)})
        includes = "".join(f'#include "{h}"\n' for h in headers)
        own = (f'#include "{values_header(family)}"\n'
               if interfaces or any(self.generates_value(d) for d in decls) else "")
        body = "\n".join([self.converter_decl(d) for d in decls] +
                         [self.callbacks.converter_decl(d) for d in handles])
        return (HEADER_NOTE.format(file=f"{family.name}.def") + "#pragma once\n\n#include <cstdint>\n#include <memory>\n"
                "#include <optional>\n#include <string>\n\n"
                '#include "velunor/ffi/converter.hpp"\n' + own + includes +
                f"\nnamespace velunor::ffi {{\n\n{body}\n}}  // namespace velunor::ffi\n")

    def source(self, family: Family) -> str:
        gen = SourceWriter(self, family)
        interfaces = self.callbacks.interfaces(family)
        body = "\n".join([gen.define(d) for d in self.b.emitted(family) if not (d.maps and d.hand)] +
                         [self.callbacks.define_unexpected(d) for d in self.b.emitted(family)
                          if d.kind == "error" and d.unexpected is not None and not (d.maps and d.hand)] +
                         [self.callbacks.definitions(d) for d in self.callbacks.handles(family)])
        proxies = "".join(self.callbacks.proxy(d, gen) for d in interfaces)
        used = sorted(gen.families_used - {family.name})
        includes = "".join(f'#include "{converters_header(self._family(n))}"\n' for n in used)
        conversions = sorted({h for d in self.b.emitted(family) if d.kind == "custom" and d.custom.how == "mirror"
                              for h in (d.custom.lower and d.custom.lower[1], d.custom.lift and d.custom.lift[1])
                              if h})
        includes += "".join(f'#include "{h}"\n' for h in conversions)
        helpers = "".join(gen.helpers)
        places = "".join(gen.places)
        anonymous = ""
        if helpers or places or proxies:
            anonymous = f"namespace {{\n\n{places}{helpers}{proxies}}}  // namespace\n\n"
        runtime = ('#include "velunor/ffi/callback.hpp"\n#include "velunor/ffi/object_cell.hpp"\n'
                   if self.callbacks.handles(family) else "")
        return (HEADER_NOTE.format(file=f"{family.name}.def") + f'#include "{converters_header(family)}"\n\n'
                "#include <array>\n#include <cstddef>\n#include <string_view>\n#include <utility>\n#include <vector>\n\n"
                + runtime + includes + f"\nnamespace velunor::ffi {{\n\n{anonymous}{body}\n}}  // namespace velunor::ffi\n")

    def source_writer(self, family) -> "SourceWriter":
        return SourceWriter(self, family)

    def _family(self, name: str) -> Family:
        return next(f for f in self.b.families if f.name == name)

    # -- the C header ----------------------------------------------------------

    def c_header(self) -> str:
        contract = self.b.contract
        return f"""/* Generated by tools/boundarygen. Do not edit.
 *
 * The C boundary between the core and the shell: the only core header the
 * shell includes. */
#ifndef VELUNOR_CORE_H
#define VELUNOR_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {{
#endif

/* The version of the boundary's contract; both halves must agree on it. */
#define VELUNOR_FFI_CONTRACT_VERSION {contract}

/* Bytes owned by the core's allocator. A buffer handed to the other side is
 * that side's to release with velunor_ffi_buffer_free. len <= capacity; a
 * buffer without data has capacity 0 and length 0. */
typedef struct CoreBuffer {{
  uint64_t capacity;
  uint64_t len;
  uint8_t *data;
}} CoreBuffer;

/* Bytes the shell lends for the duration of one call. */
typedef struct ForeignBytes {{
  int32_t len;
  const uint8_t *data;
}} ForeignBytes;

/* The outcome of a call: 0 success, 1 the call's typed error (serialised in
 * error_buf), 2 an unexpected failure (its message as UTF-8 in error_buf),
 * 3 a cancelled future. */
typedef struct CoreCallStatus {{
  int8_t code;
  CoreBuffer error_buf;
}} CoreCallStatus;

/* Told by a future whether it is ready (0) or worth polling again (1). */
typedef void (*CoreFutureContinuation)(uint64_t data, int8_t poll_result);

/* Futures of async calls, by result kind: poll with a continuation and its
 * data, complete once (status 3 when there is no result to take), free once
 * (which cancels unfinished work). */
void velunor_ffi_future_poll_i8(uint64_t future, CoreFutureContinuation continuation, uint64_t data);
void velunor_ffi_future_poll_core_buffer(uint64_t future, CoreFutureContinuation continuation, uint64_t data);
void velunor_ffi_future_poll_void(uint64_t future, CoreFutureContinuation continuation, uint64_t data);
int8_t velunor_ffi_future_complete_i8(uint64_t future, CoreCallStatus *status);
CoreBuffer velunor_ffi_future_complete_core_buffer(uint64_t future, CoreCallStatus *status);
void velunor_ffi_future_complete_void(uint64_t future, CoreCallStatus *status);
void velunor_ffi_future_free_i8(uint64_t future);
void velunor_ffi_future_free_core_buffer(uint64_t future);
void velunor_ffi_future_free_void(uint64_t future);

/* A new buffer holding a copy of the bytes. */
CoreBuffer velunor_ffi_buffer_from_bytes(ForeignBytes bytes, CoreCallStatus *status);
/* Releases a buffer the core made. */
void velunor_ffi_buffer_free(CoreBuffer buffer, CoreCallStatus *status);

{self.callbacks.c_declarations()}
{self.entries.c_declarations()}
#ifdef __cplusplus
}}
#endif

#endif /* VELUNOR_CORE_H */
"""


class SourceWriter:
    """The definitions of one family's converters, with the shape helpers
    and custom-type places they use."""

    def __init__(self, emitter: Emitter, family: Family):
        self.e = emitter
        self.b = emitter.b
        self.family = family
        self.helpers: list = []
        self.places: list = []
        self._shapes: dict = {}
        self.families_used: set = set()

    # -- expressions ----------------------------------------------------------

    def shape_name(self, ref: TypeRef) -> str:
        if ref.kind == "builtin":
            return ref.name
        if ref.kind == "named":
            return type_snake(ref.name)
        return ("opt_" if ref.kind == "optional" else "seq_") + self.shape_name(ref.item)

    def use(self, ref: TypeRef):
        inner = ref.innermost()
        if inner.kind == "named":
            self.families_used.add(self.b.family_of(inner.name).name)

    def write_stmt(self, ref: TypeRef, expr: str, indent: str) -> str:
        self.use(ref)
        if ref.kind == "builtin":
            return f"{indent}out.put_{ref.name}({expr});\n"
        if ref.kind == "named":
            return f"{indent}Converter<{self.e.cpp_type(ref)}>::write({expr}, out);\n"
        return f"{indent}write_{self.shape(ref, 'write')}({expr}, out);\n"

    def read_expr(self, ref: TypeRef) -> str:
        self.use(ref)
        if ref.kind == "builtin":
            return f"in.read_{ref.name}()"
        if ref.kind == "named":
            return f"Converter<{self.e.cpp_type(ref)}>::read(in)"
        return f"read_{self.shape(ref, 'read')}(in)"

    def shape(self, ref: TypeRef, role: str) -> str:
        """The helper that writes or reads an optional or a sequence,
        defined once per family and role, before its first use."""
        name = self.shape_name(ref)
        if (name, role) in self._shapes:
            return name
        self._shapes[(name, role)] = True
        cpp = self.e.cpp_type(ref)
        if ref.kind == "optional" and role == "write":
            text = (f"void write_{name}(const {cpp}& value, ByteWriter& out) {{\n"
                    "  out.put_tag(value.has_value());\n"
                    "  if (value) {\n" + self.write_stmt(ref.item, "*value", "    ") + "  }\n}\n\n")
        elif ref.kind == "optional":
            text = (f"std::optional<{cpp}> read_{name}(ByteReader& in) {{\n"
                    "  auto present = in.read_tag();\n"
                    "  if (!present) return {};\n"
                    # Built in place: an empty temporary here draws a false
                    # "may be used uninitialized" from the optimiser.
                    f"  if (!*present) return std::optional<{cpp}>(std::in_place);\n"
                    f"  auto item = {self.read_expr(ref.item)};\n"
                    "  if (!item) return {};\n"
                    f"  return {cpp}{{std::move(*item)}};\n}}\n\n")
        elif role == "write":
            text = (f"void write_{name}(const {cpp}& value, ByteWriter& out) {{\n"
                    "  out.put_count(value.size());\n"
                    "  for (const auto& item : value) {\n" + self.write_stmt(ref.item, "item", "    ") +
                    "  }\n}\n\n")
        else:
            text = (f"std::optional<{cpp}> read_{name}(ByteReader& in) {{\n"
                    "  auto count = in.read_count();\n"
                    "  if (!count) return {};\n"
                    f"  {cpp} items;\n"
                    f"  items.reserve(in.reservable(*count, {self.b.smallest_encoding(ref.item)}));\n"
                    "  for (std::size_t i = 0; i < *count; ++i) {\n"
                    f"    auto item = {self.read_expr(ref.item)};\n"
                    "    if (!item) return {};\n"
                    "    items.push_back(std::move(*item));\n"
                    "  }\n"
                    "  return items;\n}\n\n")
        # A shape's helper reads the same in every family that uses it: when
        # several generated files are compiled as one unit, the first
        # definition serves them all.
        guard = f"VELUNOR_FFI_SHAPE_{role}_{name}"
        self.helpers.append(f"#ifndef {guard}\n#define {guard}\n{text.rstrip()}\n#endif\n\n")
        return name

    def place_name(self, d: Decl, ffi_type: str) -> str:
        name = f"{type_snake(d.name)}_place"
        self.places.append(f"constexpr CustomPlace {name}{{{cpp_string(self.e.cpp_decl(d))}, {cpp_string(ffi_type)},\n"
                           f"                              {cpp_string(self.e.place(d))}}};\n\n")
        return name

    # -- definitions ------------------------------------------------------------

    def define(self, d: Decl) -> str:
        writes, reads = self.e.roles(d)
        cpp = self.e.cpp_decl(d)
        out = []
        if d.kind == "custom":
            return self.define_custom(d, cpp, writes, reads)
        if d.kind == "named":
            return self.define_named(d, cpp, writes, reads)
        if writes:
            out.append(f"void Converter<{cpp}>::write(const {cpp}& value, ByteWriter& out) {{\n"
                       + self.write_body(d, cpp) + "}\n")
        if reads:
            guard = ""
            if d.name in self.b.recursive:
                guard = "  ByteReader::Nesting depth(in);\n  if (!depth) return {};\n"
            out.append(f"std::optional<{cpp}> Converter<{cpp}>::read(ByteReader& in) {{\n" + guard
                       + self.read_body(d, cpp) + "}\n")
        return "\n".join(out)

    def read_fields(self, fields: list, indent: str) -> str:
        out = []
        for f in fields:
            out.append(f"{indent}auto {f.cpp}_ = {self.read_expr(f.type)};\n{indent}if (!{f.cpp}_) return {{}};\n")
        return "".join(out)

    def moved(self, fields: list) -> str:
        return ", ".join(f"std::move(*{f.cpp}_)" for f in fields)

    def write_body(self, d: Decl, cpp: str) -> str:
        if d.kind == "record":
            return "".join(self.write_stmt(f.type, f"value.{f.cpp}", "  ") for f in d.fields)
        if d.remote:
            return "  out.put_i32(static_cast<std::int32_t>(value.value()) + 1);\n"
        if d.fieldless() and d.maps is None:
            return "  out.put_i32(static_cast<std::int32_t>(value));\n"
        if d.fieldless():
            cases = "".join(f"    case {cpp}::{c.cpp}:\n      out.put_i32({c.number});\n      return;\n"
                            for c in d.cases)
            return f"  switch (value) {{\n{cases}  }}\n"
        return switch_on_case(d, lambda number: f"out.put_i32({number});",
                              lambda f: self.write_stmt(f.type, f"item.{f.cpp}", "      "),
                              lambda f: self.write_stmt(f.type, "item", "      "))

    def read_body(self, d: Decl, cpp: str) -> str:
        if d.kind == "record":
            return self.read_fields(d.fields, "  ") + f"  return {cpp}{{{self.moved(d.fields)}}};\n"
        last = d.cases[-1].number
        contiguous = last == len(d.cases)
        if d.fieldless() and contiguous:
            head = f"  auto number = in.read_case({cpp_string(d.name)}, {last});\n  if (!number) return {{}};\n"
            if d.remote:
                return head + f"  return {cpp}(static_cast<{cpp}::Case>(*number - 1));\n"
            if d.maps is None:
                return head + f"  return static_cast<{cpp}>(*number);\n"
        out = ["  auto number = in.read_i32();\n  if (!number) return {};\n  switch (*number) {\n"]
        if d.maps is not None and not d.fieldless():
            return "".join(out) + self.read_variant_cases(d, cpp)
        for c in d.cases:
            if d.fieldless():
                value = f"{cpp}::{c.cpp}"
                out.append(f"    case {c.number}:\n      return {value};\n")
            elif not c.fields:
                out.append(f"    case {c.number}:\n      return {cpp}{{{cpp}::{c.cpp}{{}}}};\n")
            else:
                out.append(f"    case {c.number}: {{\n" + self.read_fields(c.fields, "      ") +
                           f"      return {cpp}{{{cpp}::{c.cpp}{{{self.moved(c.fields)}}}}};\n    }}\n")
        out.append(f"  }}\n  return in.invalid_case({cpp_string(d.name)}, *number);\n")
        return "".join(out)

    def read_variant_cases(self, d: Decl, cpp: str) -> str:
        """The cases of an enum mapped onto a hand type whose `value` is a
        variant with one alternative per case, in case order."""
        variant = f"decltype({cpp}::value)"
        out = []
        for i, c in enumerate(d.cases):
            place = f"std::in_place_index<{i}>"
            if not c.fields:
                out.append(f"    case {c.number}:\n      return {cpp}{{{variant}({place})}};\n")
                continue
            if c.direct:
                made = self.moved(c.fields)
            else:
                made = f"std::variant_alternative_t<{i}, {variant}>{{{self.moved(c.fields)}}}"
            out.append(f"    case {c.number}: {{\n" + self.read_fields(c.fields, "      ") +
                       f"      return {cpp}{{{variant}({place}, {made})}};\n    }}\n")
        out.append(f"  }}\n  return in.invalid_case({cpp_string(d.name)}, *number);\n")
        return "".join(out)

    def define_named(self, d: Decl, cpp: str, writes: bool, reads: bool) -> str:
        names = f"{type_snake(d.name)}_names"
        self.places.append(f"constexpr std::array<std::string_view, {len(d.cases)}> {names}{{"
                           + ", ".join(cpp_string(c.name) for c in d.cases) + "};\n\n")
        out = []
        if writes:
            if d.maps is None:
                body = f"  out.put_string({names}[static_cast<std::size_t>(value)]);\n"
            else:
                cases = "".join(f"    case {cpp}::{c.cpp}:\n      out.put_string({names}[{i}]);\n      return;\n"
                                for i, c in enumerate(d.cases))
                body = f"  switch (value) {{\n{cases}  }}\n"
            out.append(f"void Converter<{cpp}>::write(const {cpp}& value, ByteWriter& out) {{\n{body}}}\n")
        if reads:
            place = self.place_name(d, "std::string")
            head = (f"  auto index = in.read_name({names}, {cpp_string(d.name)}, {place});\n"
                    "  if (!index) return {};\n")
            if d.maps is None:
                body = head + f"  return static_cast<{cpp}>(*index);\n"
            else:
                cases = "".join(f"    case {i}:\n      return {cpp}::{c.cpp};\n" for i, c in enumerate(d.cases))
                body = head + f"  switch (*index) {{\n{cases}  }}\n  return {{}};\n"
            out.append(f"std::optional<{cpp}> Converter<{cpp}>::read(ByteReader& in) {{\n{body}}}\n")
        return "\n".join(out)

    def define_custom(self, d: Decl, cpp: str, writes: bool, reads: bool) -> str:
        c = d.custom
        out = []
        if c.how == "text":
            if writes:
                out.append(f"void Converter<{cpp}>::write(const {cpp}& value, ByteWriter& out) {{\n"
                           "  out.put_string(value.text());\n}\n")
            if reads:
                place = self.place_name(d, "std::string")
                out.append(f"std::optional<{cpp}> Converter<{cpp}>::read(ByteReader& in) {{\n"
                           "  auto text = in.read_string();\n  if (!text) return {};\n"
                           "  return from_string(std::move(*text), in);\n}\n")
                out.append(f"std::optional<{cpp}> Converter<{cpp}>::from_string(std::string text, ByteReader& in) {{\n"
                           f"  auto value = {cpp}::make(protocol::runtime::NativeText::from_text(text));\n"
                           f"  if (!value) return in.fail_custom({place}, value.error().display());\n"
                           "  return std::move(*value);\n}\n")
            return "\n".join(out)
        mirror_ref = TypeRef("named", name=c.mirror)
        mirror = self.e.cpp_type(mirror_ref)
        self.use(mirror_ref)
        if writes:
            out.append(f"void Converter<{cpp}>::write(const {cpp}& value, ByteWriter& out) {{\n"
                       f"  Converter<{mirror}>::write({c.lower[0]}(value), out);\n}}\n")
        if reads:
            place = self.place_name(d, mirror)
            if c.outward:
                body = (f"  if (!Converter<{mirror}>::read(in)) return {{}};\n"
                        f"  return in.fail_custom({place}, {cpp_string(d.name + ': the core only hands this value out')});\n")
            else:
                body = (f"  auto mirror = Converter<{mirror}>::read(in);\n  if (!mirror) return {{}};\n"
                        f"  auto value = {c.lift[0]}(std::move(*mirror));\n"
                        f"  if (!value) return in.fail_custom({place}, std::move(value.error()));\n"
                        "  return std::move(*value);\n")
            out.append(f"std::optional<{cpp}> Converter<{cpp}>::read(ByteReader& in) {{\n{body}}}\n")
        return "\n".join(out)
