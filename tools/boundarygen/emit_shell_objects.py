"""The shell's half of the handles and entries, per family: each callback
interface's protocol class, its converter with its table of the shell's
objects, its C table of slots and the registration of that table, and
`<Interface>Impl` for a core implementation; each core object's wrapper
class holding its handle; the wrappers of the free functions. Everything
calls the shell's runtime (makeCoreCall and its kin, the handle maps, the
whole-buffer lifts and lowers) and names nothing of the core but the C
header."""

from __future__ import annotations

from gencommon.names import CPP_KEYWORDS

from .emit_callbacks import C_SCALARS, c_name, member_name
from .emit_entries import entry_name
from .headers import MODULE, shell_converters_header
from .model import Decl, Family, Member, TypeRef

RUNTIME = f"{MODULE}/boundary_runtime.hpp"
NOTE = "// Generated from {file} by tools/boundarygen. Do not edit.\n"
# Every wrapper hands its own position to the call, so that a stop at a
# boundary failure names the binding that made the call.
HERE = "std::source_location::current()"


def shell_objects_header(family: Family) -> str:
    return f"{MODULE}/generated/{family.name}_objects.hpp"


def camel(name: str) -> str:
    """The shell's spelling of a snake-case entry name; a keyword takes a
    trailing underscore."""
    head, *rest = name.split("_")
    text = head + "".join(part[:1].upper() + part[1:] for part in rest)
    return text + "_" if text in CPP_KEYWORDS else text


def lower_first(name: str) -> str:
    return name[:1].lower() + name[1:]


class ShellObjects:
    def __init__(self, shell):
        self.s = shell  # the ShellEmitter
        self.b = shell.b

    # -- facts ------------------------------------------------------------------

    def interfaces(self, family: Family) -> list:
        return self.s.core.callbacks.interfaces(family)

    def objects(self, family: Family) -> list:
        return self.s.core.callbacks.objects(family)

    def functions(self, family: Family) -> list:
        return [m for m in family.functions if self.b.bound(m)]

    def members(self, d: Decl) -> list:
        return [m for m in d.members if self.b.bound(m)]

    def registrations(self) -> list:
        """Every interface, in byte order of the names."""
        return sorted((d for f in self.b.families for d in self.interfaces(f)), key=lambda d: d.name.encode())

    # -- types ------------------------------------------------------------------

    def type_of(self, ref: TypeRef) -> str:
        return self.s.type_of(ref)

    def handle(self, ref: TypeRef) -> Decl | None:
        return self.s.core.callbacks.handle_decl(ref)

    def scalar(self, ref: TypeRef) -> bool:
        return ref.kind == "builtin" and ref.name in C_SCALARS

    def text(self, ref: TypeRef) -> bool:
        """Crosses alone as its UTF-8 bytes: a string or a wire text type."""
        if ref.kind == "builtin":
            return ref.name == "string"
        d = self.b.decl(ref.name) if ref.kind == "named" else None
        return d is not None and d.kind == "custom" and d.custom.how == "text"

    def param(self, a, by_value: bool = False) -> str:
        cpp = self.type_of(a.type)
        if self.scalar(a.type) or by_value:
            return f"{cpp} {a.cpp}"
        return f"const {cpp}& {a.cpp}"

    def value_type(self, m: Member) -> str:
        if m.kind == "constructor":
            return f"std::shared_ptr<{m.owner}>"
        return "void" if m.returns is None else self.type_of(m.returns)

    def result_type(self, m: Member) -> str:
        value = self.value_type(m)
        if m.errors is not None:
            value = f"std::expected<{value}, BoundaryError<{self.type_of(TypeRef('named', name=m.errors))}>>"
        return f"boost::asio::awaitable<{value}>" if m.is_async else value

    def signature(self, m: Member, qualifier: str = "") -> str:
        params = ", ".join(self.param(a, by_value=m.is_async) for a in m.args)
        return f"{self.result_type(m)} {qualifier}{camel(m.name)}({params})"

    # -- crossing -----------------------------------------------------------------

    def crossing(self, ref: TypeRef, writer, boolean: str, handle: str, text: str, buffer) -> str:
        """The form of a value at the boundary by its kind: a Boolean, a
        scalar as itself, a handle through its converter (op), a text alone,
        anything else through a buffer (buffer(ref))."""
        if ref.kind == "builtin" and ref.name == "bool":
            return boolean
        if self.scalar(ref):
            return "{value}"
        d = self.handle(ref)
        if d is not None:
            writer.families_used.add(self.b.family_of(d.name).name)
            return f"BoundaryConverter<std::shared_ptr<{d.name}>>::{handle}({{value}})"
        if self.text(ref):
            return text
        return buffer(ref)

    def lower_value(self, ref: TypeRef, value: str, writer) -> str:
        """A value the shell hands the core: its C form."""
        form = self.crossing(ref, writer, "static_cast<std::int8_t>({value} ? 1 : 0)", "lower", "lowerString({value})",
                             lambda r: "lowerWith([&](BoundaryWriter& out) { "
                                       + writer.write_stmt(r, "{value}", "").strip() + " })")
        return form.replace("{value}", value)

    def lift_value(self, ref: TypeRef, raw: str, writer) -> str:
        """A value the core hands the shell, from its C form."""
        form = self.crossing(ref, writer, "{value} != 0", "lift", "liftString({value})",
                             lambda r: "liftWith({value}, [](BoundaryReader& in) { return "
                                       + writer.read_expr(r) + "; })")
        return form.replace("{value}", raw)

    def c_type(self, ref: TypeRef | None) -> str:
        if ref is None:
            return "std::int8_t"
        if ref.kind == "builtin" and ref.name in C_SCALARS:
            return {"bool": "std::int8_t"}.get(ref.name, self.s.type_of(ref))
        return "std::uint64_t" if self.handle(ref) is not None else "CoreBuffer"

    def lift(self, m: Member, writer) -> str:
        """The lift of an entry's raw result."""
        # The result takes a name no argument has (an argument may be `raw`).
        raw = "rawResult" if any(a.cpp == "raw" for a in m.args) else "raw"
        if m.kind == "constructor":
            return f"[](std::uint64_t {raw}) {{ return {m.owner}::unsafeFromHandle({raw}); }}"
        if m.returns is None:
            return "[] {}"
        return f"[](const {self.c_type(m.returns)} {raw}) {{ return {self.lift_value(m.returns, raw, writer)}; }}"

    def call_args(self, m: Member, writer, receiver: str | None) -> str:
        args = [receiver] if receiver else []
        args += [self.lower_value(a.type, a.cpp, writer) for a in m.args]
        return ", ".join(args)

    def wrapper_body(self, m: Member, writer, receiver: str | None) -> str:
        args = self.call_args(m, writer, receiver)
        error = f"<{self.type_of(TypeRef('named', name=m.errors))}>" if m.errors else ""
        if m.errors:
            writer.families_used.add(self.b.family_of(m.errors).name)
        if m.is_async:
            kind = m.future_kind
            call = (f"coreCallAsync{'WithError' if m.errors else ''}{error}(\n"
                    f"      [&] {{ return {entry_name(m)}({args}); }},\n"
                    f"      velunor_ffi_future_poll_{kind}, velunor_ffi_future_complete_{kind}, "
                    f"velunor_ffi_future_free_{kind},\n      {self.lift(m, writer)}, {HERE})")
            return f"  co_return co_await {call};\n"
        sep = ", " if args else ""
        # The status takes a name no argument has (an argument may be `status`).
        call = (f"coreCall{'WithError' if m.errors else ''}{error}(\n"
                f"      [&](CoreCallStatus* callStatus) {{ return {entry_name(m)}({args}{sep}callStatus); }},\n"
                f"      {self.lift(m, writer)}, {HERE})")
        return f"  return {call};\n"

    # -- declarations ----------------------------------------------------------------

    def declare_protocol(self, d: Decl) -> str:
        methods = "".join(f"  virtual {self.signature(m)} = 0;\n" for m in d.members if not m.pending)
        return (f"// {d.name}: implemented by the shell (the core calls it through its table) or\n"
                f"// by the core ({d.name}Impl).\nclass {d.name} {{\n public:\n"
                f"  virtual ~{d.name}() = default;\n" + methods + "};\n")

    def operations(self, d: Decl) -> list:
        """A core object's operations in the order of their shell names, as
        its protocol declares them."""
        methods = [m for m in self.members(d) if m.kind == "method"]
        return sorted(methods, key=lambda m: camel(m.name))

    def declare_object_protocol(self, d: Decl) -> str:
        methods = "".join(f"  virtual {self.signature(m)} const = 0;\n" for m in self.operations(d))
        return (f"// {d.name}Protocol: the operations of {d.name}, for code that only calls them, so\n"
                f"// that a test double can stand in.\nclass {d.name}Protocol {{\n public:\n"
                f"  virtual ~{d.name}Protocol() = default;\n" + methods + "};\n")

    def declare_holder(self, name: str, base: str | None, methods: list, statics: list, const: bool) -> str:
        """A class holding a core handle: the shape of a core object's
        wrapper and of an interface's core implementation."""
        inherit = f" : public {base}" if base else ""
        override = " override" if base else ""
        const = " const" if const else ""
        lines = [f"class {name}{inherit} {{\n public:\n",
                 "  // Marks the instance without a handle.\n  struct NoHandle {};\n\n",
                 "  // Takes over the handle, without a core call.\n"
                 f"  static std::shared_ptr<{name}> unsafeFromHandle(std::uint64_t handle);\n",
                 "  // Handle 0, for test doubles: no method may be called and nothing is freed.\n"
                 f"  explicit {name}(NoHandle) noexcept {{}}\n",
                 f"  {name}(const {name}&) = delete;\n  {name}& operator=(const {name}&) = delete;\n",
                 f"  ~{name}(){override};\n\n",
                 "  // A new handle of the same core object, which a call consumes.\n"
                 "  std::uint64_t boundaryCloneHandle() const;\n"]
        lines += [f"  static {self.signature(m)};\n" for m in statics]
        lines += [f"  {self.signature(m)}{const}{override};\n" for m in methods]
        lines.append(f"\n private:\n  explicit {name}(std::uint64_t handle) noexcept : handle_(handle) {{}}\n\n"
                     "  std::uint64_t handle_ = 0;\n};\n")
        return "".join(lines)

    def declare_converter(self, d: Decl) -> str:
        t = f"std::shared_ptr<{d.name}>"
        table = ("  // The shell's objects the core holds, under odd handles.\n"
                 f"  static BoundaryHandleMap<{t}>& handleMap();\n") if d.kind == "interface" else ""
        return (f"template <>\nstruct BoundaryConverter<{t}> {{\n" + table +
                f"  static std::uint64_t lower(const {t}& value);\n"
                f"  static {t} lift(std::uint64_t handle);\n"
                f"  static {t} read(BoundaryReader& in);\n"
                f"  static void write(const {t}& value, BoundaryWriter& out);\n}};\n")

    def signature_refs(self, family: Family) -> list:
        refs = []
        members = [m for d in self.interfaces(family) for m in d.members if not m.pending]
        members += [m for d in self.objects(family) for m in self.members(d)] + self.functions(family)
        for m in members:
            refs += [a.type for a in m.args] + ([m.returns] if m.returns else [])
            refs += [TypeRef("named", name=m.errors)] if m.errors else []
        return refs

    def header(self, family: Family) -> str:
        interfaces, objects, functions = self.interfaces(family), self.objects(family), self.functions(family)
        values, handles = {f"{MODULE}/generated/{family.name}.hpp"}, set()
        for ref in self.signature_refs(family):
            inner = ref.innermost()
            if inner.kind != "named":
                continue
            d = self.b.decl(inner.name)
            target = self.s.stands_for(d)
            if target is None:
                continue
            other = self.b.family_of(target.name)
            if d.is_handle() and other is not family:
                handles.add(shell_objects_header(other))
            elif not d.is_handle():
                values.add(f"{MODULE}/generated/{other.name}.hpp")
        asynchronous = any(m.is_async for d in objects for m in self.members(d)) or any(
            m.is_async for m in functions)
        body = []
        ahead = [d.name for d in interfaces + objects]
        if ahead:
            body.append("".join(f"class {n};\n" for n in ahead))
        body += [self.declare_protocol(d) for d in interfaces]
        body += [f"// A core implementation of {d.name}, held by its handle.\n" +
                 self.declare_holder(f"{d.name}Impl", d.name, [m for m in d.members if not m.pending], [], False)
                 for d in interfaces]
        body += [self.declare_object_protocol(d) for d in objects]
        body += [f"// {d.name}: a core object the shell holds by its handle.\n" +
                 self.declare_holder(d.name, f"{d.name}Protocol", self.operations(d),
                                     [m for m in self.members(d) if m.kind == "constructor"], True)
                 for d in objects]
        body += [self.declare_converter(d) for d in interfaces + objects]
        if functions:
            body.append("".join(f"{self.signature(m)};\n" for m in functions))
        if interfaces:
            body.append("// Registers the interface's table of slots with the core.\n" +
                        "".join(f"void register{d.name}CallbackTable();\n" for d in interfaces))
        includes = ["<cstdint>", "<expected>", "<memory>", "<optional>", "<string>", "<vector>"]
        asio = "#include <boost/asio/awaitable.hpp>\n\n" if asynchronous else ""
        return (NOTE.format(file=f"{family.name}.def") + "#pragma once\n\n" + asio +
                "".join(f"#include {h}\n" for h in includes) + "\n" + f'#include "{RUNTIME}"\n' +
                "".join(f'#include "{h}"\n' for h in sorted(values | handles)) +
                f"\nnamespace {MODULE} {{\n\n" + "\n".join(body) + f"\n}}  // namespace {MODULE}\n")

    # -- definitions ------------------------------------------------------------------

    def define_holder(self, name: str, d: Decl, methods: list, statics: list, writer) -> str:
        low = c_name(d.name)
        out = [f"std::shared_ptr<{name}> {name}::unsafeFromHandle(std::uint64_t handle) {{\n"
               f"  return std::shared_ptr<{name}>(new {name}(handle));\n}}\n\n",
               f"{name}::~{name}() {{\n  if (handle_ == 0) return;\n"
               f"  coreCall([&](CoreCallStatus* status) {{ velunor_ffi_fn_free_{low}(handle_, status); }}, [] {{}}, {HERE});\n"
               "}\n\n",
               f"std::uint64_t {name}::boundaryCloneHandle() const {{\n"
               f"  return coreCall([&](CoreCallStatus* status) {{ return velunor_ffi_fn_clone_{low}(handle_, status); }},\n"
               f"                  [](const std::uint64_t handle) {{ return handle; }}, {HERE});\n}}\n\n"]
        for m in statics:
            out.append(f"{self.signature(m, name + '::')} {{\n" + self.wrapper_body(m, writer, None) + "}\n\n")
        const = "" if name.endswith("Impl") and d.kind == "interface" else " const"
        for m in methods:
            out.append(f"{self.signature(m, name + '::')}{const} {{\n" +
                       self.wrapper_body(m, writer, "boundaryCloneHandle()") + "}\n\n")
        return "".join(out)

    def define_converter(self, d: Decl) -> str:
        t = f"std::shared_ptr<{d.name}>"
        conv = f"BoundaryConverter<{t}>"
        if d.kind == "interface":
            head = (f"BoundaryHandleMap<{t}>& {conv}::handleMap() {{\n"
                    "  // Never destroyed: the core may call a slot until the process ends.\n"
                    f"  static auto* const map = new BoundaryHandleMap<{t}>();\n  return *map;\n}}\n\n")
            lower = (f"  if (const auto impl = std::dynamic_pointer_cast<{d.name}Impl>(value)) "
                     "return impl->boundaryCloneHandle();\n  return handleMap().insert(value);\n")
            lift = (f"  if (handle % 2 == 0) return {d.name}Impl::unsafeFromHandle(handle);\n"
                    "  return handleMap().remove(handle);\n")
        else:
            head = ""
            lower = "  return value->boundaryCloneHandle();\n"
            lift = f"  return {d.name}::unsafeFromHandle(handle);\n"
        return (head + f"std::uint64_t {conv}::lower(const {t}& value) {{\n{lower}}}\n\n"
                f"{t} {conv}::lift(const std::uint64_t handle) {{\n{lift}}}\n\n"
                f"{t} {conv}::read(BoundaryReader& in) {{ return lift(in.readInt<std::uint64_t>()); }}\n\n"
                f"void {conv}::write(const {t}& value, BoundaryWriter& out) {{ out.writeInt<std::uint64_t>(lower(value)); }}\n\n")

    def slot_name(self, d: Decl, what: str) -> str:
        return f"{lower_first(d.name)}{what[:1].upper()}{what[1:]}Slot"

    def slots(self, d: Decl, writer) -> str:
        conv = f"BoundaryConverter<std::shared_ptr<{d.name}>>"
        out = [f"void {self.slot_name(d, 'free')}(const std::uint64_t handle) {{ slotFree({conv}::handleMap(), handle); }}\n\n",
               f"std::uint64_t {self.slot_name(d, 'clone')}(const std::uint64_t handle) {{\n"
               f"  return slotClone({conv}::handleMap(), handle, \"{d.name}\");\n}}\n\n"]
        for m in d.members:
            if m.pending:
                continue
            params = ["const std::uint64_t handle"] + [f"const {self.c_type(a.type)} arg_{a.cpp}" for a in m.args]
            result = "result" if m.returns is not None else "/*result*/"
            params += [f"{self.c_type(m.returns)}* {result}", "CoreCallStatus* status"]
            error = self.type_of(TypeRef("named", name=m.errors)) if m.errors else None
            if m.errors:
                # The error's converter may live in another family.
                writer.families_used.add(self.b.family_of(m.errors).name)
            answers = f"() -> std::expected<void, {error}>" if error else ""
            lines = [f"void {self.slot_name(d, camel(m.name).rstrip('_'))}({', '.join(params)}) {{\n",
                     f"  callbackSlot(status, [&]{answers} {{\n"]
            passed = []
            # The arguments first, so that their buffers are released also
            # when the handle turns out stale.
            for a in m.args:
                lines.append(f"    auto lifted_{a.cpp} = {self.lift_value(a.type, 'arg_' + a.cpp, writer)};\n")
                passed.append(f"lifted_{a.cpp}")
            lines.append(f"    const auto object = {conv}::handleMap().get(handle);\n")
            call = f"object->{camel(m.name)}({', '.join(passed)})"
            value = "*answer" if m.errors else "answer"
            if m.returns is None and m.errors is None:
                lines.append(f"    {call};\n")
            else:
                lines.append(f"    auto answer = {call};\n")
            if error is not None:
                # The declared error goes back as code 1; any other failure is
                # thrown, which the slot reports as code 2 with its text.
                lines.append("    if (!answer) {\n"
                             "      if (const auto* typed = answer.error().typed()) return std::unexpected(*typed);\n"
                             "      if (const auto* internal = answer.error().internal()) throw *internal;\n"
                             "      throw *answer.error().refusal();\n    }\n")
            if m.returns is not None:
                lines.append(f"    *result = {self.lower_value(m.returns, value, writer)};\n")
            if error is not None:
                lines.append("    return {};\n")
            lines.append("  });\n}\n\n")
            out.append("".join(lines))
        slots = [self.slot_name(d, "free"), self.slot_name(d, "clone")]
        slots += [self.slot_name(d, camel(m.name).rstrip("_")) for m in d.members if not m.pending]
        table = f"{lower_first(d.name)}CallbackTable"
        out.append(f"const {d.name}CallbackTable {table}{{" + ", ".join(f"&{s}" for s in slots) + "};\n\n")
        return "".join(out)

    def source(self, family: Family) -> str:
        writer = self.s.source_writer(family)
        interfaces, objects, functions = self.interfaces(family), self.objects(family), self.functions(family)
        anonymous = "".join(self.slots(d, writer) for d in interfaces)
        body = [self.define_converter(d) for d in interfaces + objects]
        body += [self.define_holder(f"{d.name}Impl", d, [m for m in d.members if not m.pending], [], writer)
                 for d in interfaces]
        body += [self.define_holder(d.name, d, self.operations(d),
                                    [m for m in self.members(d) if m.kind == "constructor"], writer)
                 for d in objects]
        for m in functions:
            body.append(f"{self.signature(m)} {{\n" + self.wrapper_body(m, writer, None) + "}\n\n")
        body += [f"void register{d.name}CallbackTable() {{\n"
                 f"  velunor_ffi_fn_init_callback_vtable_{c_name(d.name)}(&{lower_first(d.name)}CallbackTable);\n}}\n\n"
                 for d in interfaces]
        helpers = "".join(writer.helpers)
        used = sorted(writer.families_used)
        includes = "".join(f'#include "{shell_converters_header(self.s.core._family(n))}"\n' for n in used)
        includes += "".join(f'#include "{shell_objects_header(self.s.core._family(n))}"\n' for n in used
                            if n != family.name)
        anonymous = f"namespace {{\n\n{helpers}{anonymous}}}  // namespace\n\n" if helpers or anonymous else ""
        return (NOTE.format(file=f"{family.name}.def") + f'#include "{shell_objects_header(family)}"\n\n'
                "#include <array>\n#include <cstddef>\n#include <exception>\n#include <source_location>\n"
                "#include <string_view>\n#include <utility>\n\n" + includes +
                f"\nnamespace {MODULE} {{\n\n{anonymous}" + "".join(body).rstrip("\n") +
                f"\n\n}}  // namespace {MODULE}\n")

    # -- the registration list --------------------------------------------------------

    def registration_rows(self) -> str:
        return "".join(f'    CallbackRegistration{{"{d.name}", register{d.name}CallbackTable}},\n'
                       for d in self.registrations())

    def registration_includes(self) -> list:
        return sorted({shell_objects_header(self.b.family_of(d.name)) for d in self.registrations()})


__all__ = ["ShellObjects", "shell_objects_header", "camel", "member_name"]
