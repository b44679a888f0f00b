"""The core's exported entries: per bound entry (free function, constructor,
object method, callback interface method) its C declaration and its stub,
which lifts the receiver and the arguments, runs the implementation inside
the call frame and lowers the result. Async entries hand back a future whose
work is the implementation's, finished into the future's outcome."""

from __future__ import annotations

from .emit_callbacks import C_SCALARS, c_name, member_name
from .headers import converters_header
from .model import Member, TypeRef

ENTRIES_SOURCE = "boundary_entries.cpp"


def entry_name(m: Member) -> str:
    if m.kind == "function":
        return f"velunor_ffi_fn_func_{m.name}"
    return f"velunor_ffi_fn_{m.kind}_{c_name(m.owner)}_{m.name}"


def _c_parameter(name: str, prefix: str) -> str:
    """An argument's name in the C declaration, where the receiver is
    `handle` and the status `status`: an argument of either name takes a
    suffix there (its stub names every argument with a prefix)."""
    if not prefix and name in ("handle", "status"):
        return f"{name}_arg"
    return name


class _NoFamily:
    name = None


class Entries:
    def __init__(self, emitter):
        self.e = emitter
        self.b = emitter.b
        self.cb = emitter.callbacks

    def bound(self) -> list:
        return [m for m in self.b.entries() if self.b.bound(m)]

    # -- C shapes -----------------------------------------------------------------

    def c_result(self, m: Member) -> str:
        if m.is_async:
            return "uint64_t"
        if m.kind == "constructor":
            return "uint64_t"
        if m.returns is None:
            return "void"
        return self.cb.c_type(m.returns)

    def c_params(self, m: Member, prefix: str) -> list:
        params = []
        if m.kind == "method":
            params.append("uint64_t receiver" if prefix else "uint64_t handle")
        params += [f"{self.cb.c_type(a.type)} {prefix}{_c_parameter(a.cpp, prefix)}" for a in m.args]
        if not m.is_async:
            params.append("CoreCallStatus *status")
        return params

    def c_declaration(self, m: Member) -> str:
        params = ", ".join(self.c_params(m, "")) or "void"
        return f"{self.c_result(m)} {entry_name(m)}({params});\n"

    def c_declarations(self) -> str:
        entries = self.bound()
        if not entries:
            return ""
        return ("/* The exported entries: a method takes its receiver's handle first, a\n"
                " * synchronous entry its status last; an async entry answers a future. */\n" +
                "".join(self.c_declaration(m) for m in entries))

    # -- the stubs --------------------------------------------------------------

    def owner_type(self, m: Member) -> str | None:
        if m.owner is None:
            return None
        return f"std::shared_ptr<{self.e.cpp_decl(self.b.decl(m.owner))}>"

    def lift_arg(self, a, writer) -> tuple:
        """(the statement that lifts the argument, whether it answers a
        std::expected, the expression passed on)."""
        ref, c, local = a.type, f"arg_{a.cpp}", f"lifted_{a.cpp}"
        if ref.kind == "builtin" and ref.name == "bool":
            return f"    auto {local} = lift_bool({c});\n", True, f"*{local}"
        if ref.kind == "builtin" and ref.name in C_SCALARS:
            return "", False, c
        handle = self.cb.handle_decl(ref)
        if handle is not None:
            writer.use(ref)
            return (f"    auto {local} = Converter<std::shared_ptr<{self.cb.trait(handle)}>>::lift({c});\n", False,
                    f"std::move({local})")
        if a.reads is not None:
            # The definition names this argument's own reader.
            lift = f"lift_with({c}, [](ByteReader& in) {{ return {a.reads[0]}(in); }})"
        elif ref.kind == "builtin" and ref.name == "string":
            lift = f"lift_text({c})"
        elif ref.kind == "named":
            writer.use(ref)
            lift = f"try_lift<{self.e.cpp_type(ref)}>({c})"
        else:
            lift = f"lift_with({c}, [](ByteReader& in) {{ return {writer.read_expr(ref)}; }})"
        return f"    auto {local} = {lift};\n", True, f"std::move(*{local})"

    def lower_result(self, ref: TypeRef | None, value: str, writer, constructor_of: str | None = None) -> str:
        if constructor_of is not None:
            return f"Converter<{constructor_of}>::lower({value})"
        if ref.kind == "builtin" and ref.name == "bool":
            return f"static_cast<std::int8_t>({value} ? 1 : 0)"
        if ref.kind == "builtin" and ref.name in C_SCALARS:
            return value
        handle = self.cb.handle_decl(ref)
        if handle is not None:
            writer.use(ref)
            return f"Converter<std::shared_ptr<{self.cb.trait(handle)}>>::lower({value})"
        if ref.kind == "builtin" and ref.name == "string":
            return f"lower_text({value})"
        if ref.kind == "named":
            writer.use(ref)
            return f"lower({value})"
        return ("[&] {\n      ByteWriter out;\n" + writer.write_stmt(ref, value, "      ") +
                "      return std::move(out).into_buffer();\n    }()")

    def implementation_call(self, m: Member, passed: list) -> str:
        args = ", ".join(passed)
        if m.calls is not None:
            return f"{m.calls[0]}({args})"
        return f"self->{member_name(m)}({args})"

    def value_type(self, m: Member) -> str:
        """The implementation's result (before AsyncWork)."""
        if m.kind == "constructor":
            value = self.owner_type(m)
        else:
            value = "void" if m.returns is None else self.e.cpp_type(m.returns)
        if m.errors is None:
            return value
        return f"std::expected<{value}, {self.e.cpp_type(TypeRef('named', name=m.errors))}>"

    def head(self, m: Member, writer) -> tuple:
        """The lines that lift the receiver and the arguments and refuse the
        first argument that could not be lifted; the arguments passed on."""
        lines, checks, passed = [], [], []
        if m.errors is not None:
            # The typed failure's converter may live in another family.
            writer.use(TypeRef("named", name=m.errors))
        if m.kind == "method":
            lines.append(f"    auto self = Converter<{self.owner_type(m)}>::lift(receiver);\n")
        for a in m.args:
            statement, fallible, value = self.lift_arg(a, writer)
            lines.append(statement)
            if fallible:
                # A lift failure names the argument as the core declares it;
                # the shell's spelling stays on the shell's side.
                checks.append(f"    if (!lifted_{a.cpp}) return std::unexpected(argument_failure(\"{a.cpp}\", "
                              f"lifted_{a.cpp}.error()));\n")
            passed.append(value)
        return "".join(lines + checks), passed

    def sync_stub(self, m: Member, writer) -> str:
        result = self.c_result(m)
        head, passed = self.head(m, writer)
        call = self.implementation_call(m, passed)
        body = [head]
        returns_value = m.kind == "constructor" or m.returns is not None
        value = "*result" if m.errors is not None else "result"
        if m.errors is not None:
            body.append(f"    auto result = {call};\n"
                        "    if (!result) return std::unexpected(typed_failure(result.error()));\n")
        elif returns_value:
            body.append(f"    auto result = {call};\n")
        else:
            body.append(f"    {call};\n")
        if returns_value:
            lowered = self.lower_result(m.returns, value, writer,
                                        self.owner_type(m) if m.kind == "constructor" else None)
            body.append(f"    return {lowered};\n")
        else:
            body.append("    return {};\n")
        params = ", ".join(self.c_params(m, "arg_"))
        return (f'extern "C" {result} {entry_name(m)}({params}) {{\n'
                f"  return call_entry<{result}>(status, \"{entry_name(m)}\", [&]() -> EntryResult<{result}> {{\n" +
                "".join(body) +
                "  });\n}\n")

    def finish(self, m: Member, writer) -> str:
        """The coroutine that awaits an async implementation's work and
        turns its end into the future's outcome."""
        value_type = self.value_type(m)
        keep = f"[[maybe_unused]] {self.owner_type(m)} self, " if m.kind == "method" else ""
        lines = [f"boost::asio::awaitable<FutureOutcome> finish_{entry_name(m)}({keep}"
                 f"boost::asio::awaitable<{value_type}> work) {{\n"]
        value = "*result" if m.errors is not None else "result"
        if m.returns is None and m.errors is None:
            lines.append("  co_await std::move(work);\n")
        else:
            lines.append("  auto result = co_await std::move(work);\n")
        if m.errors is not None:
            lines.append("  if (!result) co_return FutureOutcome{typed_failure(result.error()).status, 0, {}};\n")
        kind = m.future_kind
        if kind == "void":
            lines.append("  co_return FutureOutcome{callback_status(), 0, {}};\n")
        elif kind == "i8":
            byte = f"{value} ? 1 : 0" if m.returns.name == "bool" else value
            lines.append(f"  co_return FutureOutcome{{callback_status(), static_cast<std::int8_t>({byte}), {{}}}};\n")
        else:
            lines.append(f"  co_return FutureOutcome{{callback_status(), 0, "
                         f"{self.lower_result(m.returns, value, writer)}}};\n")
        lines.append("}\n\n")
        return "".join(lines)

    def async_stub(self, m: Member, writer) -> str:
        head, passed = self.head(m, writer)
        keep = "self, " if m.kind == "method" else ""
        params = ", ".join(self.c_params(m, "arg_")) or "void"
        return (f'extern "C" uint64_t {entry_name(m)}({params}) {{\n'
                f"  return async_entry(\"{entry_name(m)}\", [&]() -> EntryResult<AsyncWork<FutureOutcome>> {{\n" + head +
                f"    auto call = {self.implementation_call(m, passed)};\n"
                f"    return AsyncWork<FutureOutcome>{{std::move(call.runtime), finish_{entry_name(m)}({keep}"
                "std::move(call.work))};\n  });\n}\n")

    def source(self, header: str) -> str:
        entries = self.bound()
        if not entries:
            return (f'// Generated by tools/boundarygen. Do not edit.\n// No exported entry is bound yet.\n'
                    f'#include "{header}"\n')
        writer = self.e.source_writer(_NoFamily())
        stubs, finishers = [], []
        for m in entries:
            if m.is_async:
                finishers.append(self.finish(m, writer))
                stubs.append(self.async_stub(m, writer))
            else:
                stubs.append(self.sync_stub(m, writer))
        families = set(writer.families_used)
        for m in entries:
            if m.owner is not None:
                families.add(self.b.family_of(m.owner).name)
        includes = "".join(f'#include "{converters_header(self.e._family(n))}"\n' for n in sorted(families))
        headers = {m.calls[1] for m in entries if m.calls is not None}
        headers |= {a.reads[1] for m in entries for a in m.args if a.reads is not None}
        includes += "".join(f'#include "{h}"\n' for h in sorted(headers))
        asio = "#include <boost/asio/awaitable.hpp>\n\n" if finishers else ""
        helpers = "".join(writer.helpers) + "".join(finishers)
        anonymous = f"namespace {{\n\n{helpers}}}  // namespace\n\n" if helpers else ""
        return ("// Generated by tools/boundarygen. Do not edit.\n"
                "//\n// The exported entries: each lifts its receiver and arguments, runs its\n"
                "// implementation inside the call frame and lowers the result.\n"
                f'#include "{header}"\n\n' + asio +
                "#include <cstdint>\n#include <expected>\n#include <memory>\n#include <utility>\n\n"
                '#include "velunor/ffi/call_frame.hpp"\n#include "velunor/ffi/callback.hpp"\n'
                '#include "velunor/ffi/converter.hpp"\n#include "velunor/ffi/future.hpp"\n' + includes +
                "\nnamespace velunor::ffi {\n\n" + anonymous + "\n".join(stubs) + "\n}  // namespace velunor::ffi\n")
