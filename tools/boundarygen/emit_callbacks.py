"""The core's side of the callback interfaces and the housekeeping exports.

Per interface: its C table type (slot 0 free, slot 1 clone, then one slot
per method), the registration, clone and free exports, the core's port
trait, the proxy that calls the shell's table, and the handle conversion
that sends an object back to the side that implements it. Per run: the
contract version export and one checksum export per entry bound now."""

from __future__ import annotations

from gencommon.names import CPP_KEYWORDS, snake_case, type_snake

from .checksums import checksum
from .model import Decl, Family, Member, TypeRef

# C forms of arguments and answers that cross as themselves.
C_SCALARS = {
    "bool": "int8_t", "u8": "uint8_t", "u16": "uint16_t", "u32": "uint32_t", "u64": "uint64_t",
    "i32": "int32_t", "i64": "int64_t", "f32": "float", "f64": "double",
}


def c_name(name: str) -> str:
    """Objects and interfaces in export names: lower case, no separators."""
    return name.lower()


def member_name(m: Member) -> str:
    name = snake_case(m.name)
    return name + "_" if name in CPP_KEYWORDS else name


def checksum_export(m: Member) -> str:
    if m.kind == "function":
        return f"velunor_ffi_checksum_func_{m.name}"
    return f"velunor_ffi_checksum_{m.kind}_{c_name(m.owner)}_{snake_case(m.name)}"


class Callbacks:
    def __init__(self, emitter):
        self.e = emitter
        self.b = emitter.b

    # -- facts ------------------------------------------------------------------

    def interfaces(self, family: Family) -> list:
        return [d for d in family.decls if d.kind == "interface" and not d.pending]

    def objects(self, family: Family) -> list:
        """Core objects: mapped onto a type written by hand, or abstract."""
        return [d for d in family.decls if d.kind == "object" and not d.pending]

    def abstract_objects(self, family: Family) -> list:
        """Core objects without maps: the generator declares an abstract
        class that the core's implementation derives from."""
        return [d for d in self.objects(family) if d.maps is None]

    def handles(self, family: Family) -> list:
        """Every type of the family that crosses as a handle now."""
        return self.interfaces(family) + self.objects(family)

    def bound_entries(self) -> list:
        """Entries whose checksum is exported: every entry bound to its
        implementation, which includes each method of an interface that is
        not pending (the proxies bind them for the shell's objects)."""
        return [m for m in self.b.entries() if self.b.bound(m)]

    def handle_decl(self, ref: TypeRef) -> Decl | None:
        if ref.kind != "named":
            return None
        d = self.b.decl(ref.name)
        return d if d.is_handle() else None

    def trait(self, d: Decl) -> str:
        return self.e.cpp_decl(d)

    def table(self, d: Decl) -> str:
        return f"{d.name}CallbackTable"

    def cell(self, d: Decl) -> str:
        return f"{type_snake(d.name)}_cell"

    # -- the C header -------------------------------------------------------------

    def c_type(self, ref: TypeRef) -> str:
        if ref.kind == "builtin" and ref.name in C_SCALARS:
            return C_SCALARS[ref.name]
        if self.handle_decl(ref) is not None:
            return "uint64_t"
        return "CoreBuffer"

    def c_place(self, m: Member) -> str:
        return "int8_t" if m.returns is None else self.c_type(m.returns)

    def c_table(self, d: Decl) -> str:
        slots = ["  /* Slot 0: the shell drops the object held under the handle. */\n"
                 "  void (*free)(uint64_t handle);\n",
                 "  /* Slot 1: a new handle for the same object. */\n  uint64_t (*clone)(uint64_t handle);\n"]
        for m in d.members:
            args = "".join(f", {self.c_type(a.type)} {a.cpp}" for a in m.args)
            slots.append(f"  void (*{member_name(m)})(uint64_t handle{args}, {self.c_place(m)} *result, "
                         "CoreCallStatus *status);\n")
        low = c_name(d.name)
        return (f"/* The shell's table of {d.name}, registered once and valid for the whole process. */\n"
                f"typedef struct {self.table(d)} {{\n" + "".join(slots) + f"}} {self.table(d)};\n"
                f"void velunor_ffi_fn_init_callback_vtable_{low}(const {self.table(d)} *table);\n"
                f"/* A core implementation of {d.name} held by the shell: one reference more or less. */\n"
                f"uint64_t velunor_ffi_fn_clone_{low}(uint64_t handle, CoreCallStatus *status);\n"
                f"void velunor_ffi_fn_free_{low}(uint64_t handle, CoreCallStatus *status);\n")

    def c_object(self, d: Decl) -> str:
        low = c_name(d.name)
        return (f"/* {d.name}, a core object the shell holds: one reference more or less. */\n"
                f"uint64_t velunor_ffi_fn_clone_{low}(uint64_t handle, CoreCallStatus *status);\n"
                f"void velunor_ffi_fn_free_{low}(uint64_t handle, CoreCallStatus *status);\n")

    def c_declarations(self) -> str:
        out = []
        for family in self.b.families:
            out += [self.c_table(d) for d in self.interfaces(family)]
            out += [self.c_object(d) for d in self.objects(family)]
        entries = self.bound_entries()
        out.append("/* The version of the contract this core was built with. */\n"
                   "uint32_t velunor_ffi_contract_version(void);\n")
        if entries:
            out.append("/* The checksum of every entry, to compare with the shell's at load. */\n" +
                       "".join(f"uint16_t {checksum_export(m)}(void);\n" for m in entries))
        return "\n".join(out)

    def exports_source(self, header: str) -> str:
        checksums = "".join(f'extern "C" uint16_t {checksum_export(m)}(void) {{ return {checksum(self.b, m)}; }}\n'
                            for m in self.bound_entries())
        return (f'#include "{header}"\n\n'
                'extern "C" uint32_t velunor_ffi_contract_version(void) { return VELUNOR_FFI_CONTRACT_VERSION; }\n'
                + (f"\n{checksums}" if checksums else ""))

    # -- the port trait -----------------------------------------------------------

    def trait_type(self, ref: TypeRef, family: Family | None) -> str:
        """As written inside the family's namespace, or qualified in full
        without a family."""
        return self.e.cpp_type(ref) if family is None else self.e.short_type(ref, family)

    def param(self, a, family: Family | None) -> str:
        cpp = self.trait_type(a.type, family)
        if a.type.kind == "builtin" and a.type.name in C_SCALARS:
            return f"{cpp} {a.cpp}"
        return f"const {cpp}& {a.cpp}"

    def result_type(self, m: Member, family: Family | None) -> str:
        value = "void" if m.returns is None else self.trait_type(m.returns, family)
        if m.errors is None:
            return value
        return f"std::expected<{value}, {self.trait_type(TypeRef('named', name=m.errors), family)}>"

    def signature(self, m: Member, family: Family | None) -> str:
        params = ", ".join(self.param(a, family) for a in m.args)
        return f"{self.result_type(m, family)} {member_name(m)}({params})"

    def declare_trait(self, d: Decl, family: Family) -> str:
        methods = "".join(f"  virtual {self.signature(m, family)} = 0;\n" for m in d.members)
        return (f"// A callback interface: the shell implements it through its table, the core may too.\n"
                f"class {d.name} {{\n public:\n  virtual ~{d.name}() = default;\n\n"
                "  // A new shell handle for the same shell object when the shell implements\n"
                "  // this one; none when the core does.\n"
                "  virtual std::optional<std::uint64_t> boundary_foreign_handle() const { return std::nullopt; }\n"
                + methods + "};\n")

    def declare_abstract(self, d: Decl, family: Family) -> str:
        methods = "".join(f"  virtual {self.signature(m, family)} = 0;\n" for m in d.members if self.b.bound(m))
        return (f"// A core object the shell holds by handle; the core's implementation derives from it.\n"
                f"class {d.name} {{\n public:\n  virtual ~{d.name}() = default;\n" + methods + "};\n")

    def trait_std_headers(self, family: Family) -> set:
        headers = set()
        for d in self.abstract_objects(family):
            headers.add("memory")
            if any(m.errors for m in d.members if self.b.bound(m)):
                headers.add("expected")
        for d in self.interfaces(family):
            headers |= {"memory", "optional"}
            if any(m.errors for m in d.members):
                headers.add("expected")
        return headers

    def member_types(self, family: Family) -> list:
        """Every type an interface of the family names."""
        refs = []
        for d in self.interfaces(family) + self.abstract_objects(family):
            for m in d.members:
                if not self.b.bound(m):
                    continue
                refs += [a.type for a in m.args]
                refs += [m.returns] if m.returns else []
                refs += [TypeRef("named", name=m.errors)] if m.errors else []
        return refs

    # -- converters ---------------------------------------------------------------

    def converter_decl(self, d: Decl) -> str:
        cpp = f"std::shared_ptr<{self.trait(d)}>"
        what = ("a callback interface, crossing as a handle: odd for the shell's\n// objects, even for the core's"
                if d.kind == "interface" else "a core object, crossing as an even handle")
        return (f"// {d.name}: {what}.\ntemplate <>\nstruct Converter<{cpp}> {{\n"
                f"  static std::uint64_t lower(const {cpp}& value);\n"
                f"  static {cpp} lift(std::uint64_t handle);\n"
                f"  static void write(const {cpp}& value, ByteWriter& out);\n"
                f"  static std::optional<{cpp}> read(ByteReader& in);\n}};\n")

    def unexpected_decl(self, d: Decl) -> str:
        return ("  // What an unexpected failure of a callback becomes.\n"
                f"  static {self.e.cpp_decl(d)} unexpected_failure(std::string reason);\n")

    def define_unexpected(self, d: Decl) -> str:
        cpp = self.e.cpp_decl(d)
        case = next(c for c in d.cases if c.name == d.unexpected)
        if case.fields:
            body = f"  return {cpp}{{{cpp}::{case.cpp}{{std::move(reason)}}}};\n"
        elif d.fieldless():
            body = f"  return {cpp}::{case.cpp};\n"
        else:
            body = f"  return {cpp}{{{cpp}::{case.cpp}{{}}}};\n"
        name = "reason" if case.fields else "/*reason*/"
        return f"{cpp} Converter<{cpp}>::unexpected_failure(std::string {name}) {{\n{body}}}\n"

    # -- proxies --------------------------------------------------------------

    def lower_arg(self, a, writer) -> str:
        ref = a.type
        if ref.kind == "builtin" and ref.name == "bool":
            return f"static_cast<std::int8_t>({a.cpp} ? 1 : 0)"
        if ref.kind == "builtin" and ref.name in C_SCALARS:
            return a.cpp
        if ref.kind == "builtin" and ref.name == "string":
            return f"lower_text({a.cpp})"
        handle = self.handle_decl(ref)
        if handle is not None:
            writer.use(ref)
            return f"Converter<std::shared_ptr<{self.trait(handle)}>>::lower({a.cpp})"
        if ref.kind == "named":
            writer.use(ref)
            return f"lower({a.cpp})"
        return ("[&] {\n      ByteWriter out;\n" + writer.write_stmt(ref, a.cpp, "      ") +
                "      return std::move(out).into_buffer();\n    }()")

    def answer(self, m: Member, writer) -> tuple:
        """(the declaration of the result place, its argument to the slot,
        the lift of the answer)."""
        ref = m.returns
        if ref is None:
            return "std::int8_t result = 0;", "&result", "[] { return std::expected<void, LiftError>{}; }"
        if ref.kind == "builtin" and ref.name == "bool":
            return "std::int8_t result = 0;", "&result", "[&] { return lift_bool(result); }"
        if ref.kind == "builtin" and ref.name in C_SCALARS:
            cpp = self.e.cpp_type(ref)
            return f"{cpp} result = 0;", "&result", f"[&] {{ return std::expected<{cpp}, LiftError>{{result}}; }}"
        handle = self.handle_decl(ref)
        if handle is not None:
            writer.use(ref)
            cpp = f"std::shared_ptr<{self.trait(handle)}>"
            return ("std::uint64_t result = 0;", "&result",
                    f"[&] {{ return std::expected<{cpp}, LiftError>{{Converter<{cpp}>::lift(result)}}; }}")
        if ref.kind == "builtin" and ref.name == "string":
            lift = "[&] { return lift_text(result.take()); }"
        elif ref.kind == "named":
            writer.use(ref)
            lift = f"[&] {{ return try_lift<{self.e.cpp_type(ref)}>(result.take()); }}"
        else:
            lift = (f"[&] {{\n      return lift_with(result.take(), [](ByteReader& in) {{ return "
                    f"{writer.read_expr(ref)}; }});\n    }}")
        return "BufferPlace result;", "result.get()", lift

    def proxy_method(self, d: Decl, m: Member, writer) -> str:
        lines = [f"  {self.signature(m, None)} override {{\n",
                 f"    const auto& table = {self.cell(d)}.load({self.e_string(d.name)});\n"]
        lowered = []
        for a in m.args:
            lines.append(f"    const auto {a.cpp}_ = {self.lower_arg(a, writer)};\n")
            lowered.append(f"{a.cpp}_")
        place, pointer, lift = self.answer(m, writer)
        lines.append(f"    {place}\n    auto status = callback_status();\n")
        lines.append(f"    table.{member_name(m)}(handle_{''.join(', ' + x for x in lowered)}, {pointer}, &status);\n")
        if m.errors is not None:
            # The error's converter may live in another family.
            writer.use(TypeRef("named", name=m.errors))
            error = self.e.cpp_type(TypeRef("named", name=m.errors))
            lines.append(f"    return declared_outcome<{error}>(status, {lift});\n")
        elif m.returns is None:
            lines.append(f"    fatal_outcome(status, {lift});\n")
        else:
            lines.append(f"    return fatal_outcome(status, {lift});\n")
        lines.append("  }\n")
        return "".join(lines)

    def e_string(self, text: str) -> str:
        return '"' + text + '"'

    def proxy(self, d: Decl, writer) -> str:
        proxy = f"BoundaryCallbackHandler{d.name}"
        load = f"{self.cell(d)}.load({self.e_string(d.name)})"
        methods = "".join("\n" + self.proxy_method(d, m, writer) for m in d.members)
        return (f"TableCell<{self.table(d)}> {self.cell(d)};\n\n"
                f"// The shell's object behind one of its handles; dropping the last\n"
                f"// reference hands the handle back through slot 0.\n"
                f"class {proxy} final : public {self.trait(d)} {{\n public:\n"
                f"  explicit {proxy}(std::uint64_t handle) noexcept : handle_(handle) {{}}\n"
                f"  {proxy}(const {proxy}&) = delete;\n  {proxy}& operator=(const {proxy}&) = delete;\n"
                f"  ~{proxy}() override {{ {load}.free(handle_); }}\n\n"
                "  std::optional<std::uint64_t> boundary_foreign_handle() const override {\n"
                f"    return {load}.clone(handle_);\n  }}\n" + methods +
                "\n private:\n  std::uint64_t handle_;\n};\n\n")

    def definitions(self, d: Decl) -> str:
        cpp = f"std::shared_ptr<{self.trait(d)}>"
        low = c_name(d.name)
        if d.kind == "interface":
            lower = "  if (auto handle = value->boundary_foreign_handle()) return *handle;\n"
            lift = f"  if (handle % 2 == 1) return std::make_shared<BoundaryCallbackHandler{d.name}>(handle);\n"
            register = (f'extern "C" void velunor_ffi_fn_init_callback_vtable_{low}(const {self.table(d)}* table) {{\n'
                        f"  {self.cell(d)}.store(table);\n}}\n\n")
        else:
            lower, lift, register = "", "", ""
        return (f"std::uint64_t Converter<{cpp}>::lower(const {cpp}& value) {{\n" + lower +
                "  return make_handle(value);\n}\n\n"
                f"{cpp} Converter<{cpp}>::lift(std::uint64_t handle) {{\n" + lift +
                f"  return take_handle<{cpp}>(handle);\n}}\n\n"
                f"void Converter<{cpp}>::write(const {cpp}& value, ByteWriter& out) {{ out.put_u64(lower(value)); }}\n\n"
                f"std::optional<{cpp}> Converter<{cpp}>::read(ByteReader& in) {{\n"
                "  auto handle = in.read_u64();\n  if (!handle) return {};\n  return lift(*handle);\n}\n\n"
                + register +
                f'extern "C" uint64_t velunor_ffi_fn_clone_{low}(uint64_t handle, CoreCallStatus* /*status*/) {{\n'
                f'  return clone_handle<{cpp}>(handle, "velunor_ffi_fn_clone_{low}");\n}}\n\n'
                f'extern "C" void velunor_ffi_fn_free_{low}(uint64_t handle, CoreCallStatus* /*status*/) {{\n'
                f'  free_handle<{cpp}>(handle, "velunor_ffi_fn_free_{low}");\n}}\n')
