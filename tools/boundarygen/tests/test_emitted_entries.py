"""What the generator emits for the exported entries and the shell's half
of handles and entries: only bound entries appear anywhere, their C shapes
follow their kinds, a stub refuses the first argument it could not lift
after lifting them all, and the shell's load-time data keeps its orders."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))

from boundarygen.emit_cpp import C_HEADER, Emitter  # noqa: E402
from boundarygen.emit_shell import ShellEmitter  # noqa: E402
from boundarygen.parser import parse_file  # noqa: E402
from boundarygen.model import TypeRef  # noqa: E402
from boundarygen.resolve import Boundary  # noqa: E402

DEFINITION = '''component ffi
record Item both
  label: string
error Problem both unexpected broken
  broken
    reason: string
  missing
interface KeyboardChoices
  method read returns bool
interface KeyValueStore
  method get_text returns optional string errors Problem
    key: string
interface FocusedTarget
interface FocusWatch
object Core maps a::Core "core.hpp"
  constructor new calls a::make_core "core.hpp"
    name: string
  constructor without_client pending
  method start async returns Item errors Problem
    retry: bool
    item: Item
  method revision returns u64
  method later pending returns u8
object Unmapped
  method poke
function checked_text returns string calls a::checked_text "free.hpp"
  text: string
function later_function pending returns u8
'''


def generate():
    boundary = Boundary([parse_file("core.def", DEFINITION)], None, 30)
    core = Emitter(boundary)
    shell = ShellEmitter(core)
    family = boundary.families[0]
    return {
        "header": core.c_header(),
        "entries": core.entries.source(C_HEADER),
        "exports": core.callbacks.exports_source(C_HEADER),
        "shell header": shell.objects.header(family),
        "shell source": shell.objects.source(family),
        "contract": shell.contract_source(),
    }


class EmittedEntries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = generate()

    def test_only_bound_entries_appear_anywhere(self):
        bound = ["velunor_ffi_fn_constructor_core_new", "velunor_ffi_fn_method_core_start",
                 "velunor_ffi_fn_method_core_revision", "velunor_ffi_fn_func_checked_text",
                 "velunor_ffi_fn_method_keyboardchoices_read", "velunor_ffi_fn_method_keyvaluestore_get_text",
                 "velunor_ffi_fn_method_unmapped_poke"]
        unbound = ["without_client", "core_later", "later_function"]
        for name in bound:
            for part in ("header", "entries", "shell source"):
                self.assertIn(name + "(", self.out[part], (name, part))
            checksum = name.replace("velunor_ffi_fn_", "velunor_ffi_checksum_")
            for part in ("header", "exports", "contract"):
                self.assertIn(checksum, self.out[part], (checksum, part))
        for fragment in unbound:
            for part, text in self.out.items():
                self.assertNotIn(fragment, text, (fragment, part))
        # An object without maps is abstract on the core's side; the shell
        # holds it by handle like any other.
        self.assertIn("class Unmapped : public UnmappedProtocol {", self.out["shell header"])

    def test_the_c_shapes_follow_the_kind_of_entry(self):
        header = self.out["header"]
        for declaration in [
            "uint64_t velunor_ffi_fn_constructor_core_new(CoreBuffer name, CoreCallStatus *status);",
            "uint64_t velunor_ffi_fn_method_core_start(uint64_t handle, int8_t retry, CoreBuffer item);",
            "uint64_t velunor_ffi_fn_method_core_revision(uint64_t handle, CoreCallStatus *status);",
            "CoreBuffer velunor_ffi_fn_func_checked_text(CoreBuffer text, CoreCallStatus *status);",
            "int8_t velunor_ffi_fn_method_keyboardchoices_read(uint64_t handle, CoreCallStatus *status);",
        ]:
            self.assertIn(declaration, header)

    def test_a_stub_lifts_every_argument_before_it_names_the_first_that_failed(self):
        stub = self.out["entries"].split("velunor_ffi_fn_method_core_start(")[2]
        order = [stub.index(line) for line in (
            "auto self = Converter<std::shared_ptr<a::Core>>::lift(receiver);",
            "auto lifted_retry = lift_bool(arg_retry);",
            "auto lifted_item = try_lift<",
            'if (!lifted_retry) return std::unexpected(argument_failure("retry"',
            'if (!lifted_item) return std::unexpected(argument_failure("item"',
            "auto call = self->start(*lifted_retry, std::move(*lifted_item));",
        )]
        self.assertEqual(order, sorted(order))
        self.assertIn('async_entry("velunor_ffi_fn_method_core_start"', stub)
        self.assertIn('call_entry<uint64_t>(status, "velunor_ffi_fn_constructor_core_new"', self.out["entries"])

    def test_the_shell_spells_entries_in_lower_camel_and_renames_keywords(self):
        header = self.out["shell header"]
        self.assertIn("static std::shared_ptr<Core> new_(const std::string& name);", header)
        self.assertIn("boost::asio::awaitable<std::expected<Item, BoundaryError<Problem>>> start(bool retry, Item item) "
                      "const override;", header)
        self.assertIn("std::string checkedText(const std::string& text);", header)
        self.assertIn("virtual std::expected<std::optional<std::string>, BoundaryError<Problem>> getText("
                      "const std::string& key) = 0;", header)

    def test_a_table_has_its_two_slots_then_one_per_method(self):
        source = self.out["shell source"]
        self.assertIn("const FocusWatchCallbackTable focusWatchCallbackTable{&focusWatchFreeSlot, "
                      "&focusWatchCloneSlot};", source)
        self.assertIn("const KeyValueStoreCallbackTable keyValueStoreCallbackTable{&keyValueStoreFreeSlot, "
                      "&keyValueStoreCloneSlot, &keyValueStoreGetTextSlot};", source)

    def test_checksums_and_registrations_keep_their_orders(self):
        contract = self.out["contract"]
        checksums = re.findall(r"ExpectedChecksum\{velunor_ffi_checksum_(\w+),", contract)
        self.assertEqual(checksums, ["func_checked_text", "method_keyboardchoices_read",
                                     "method_keyvaluestore_get_text", "method_core_start",
                                     "method_core_revision", "method_unmapped_poke", "constructor_core_new"])
        registrations = re.findall(r'CallbackRegistration\{"(\w+)"', contract)
        self.assertEqual(registrations, ["FocusWatch", "FocusedTarget", "KeyValueStore", "KeyboardChoices"])

    def test_a_lift_failure_names_the_argument_as_the_core_declares_it(self):
        boundary = Boundary([parse_file("core.def", """component ffi
function checked_bundle_id returns string calls a::checked_bundle_id "free.hpp"
  bundleId: string
  maxTextLength: u32
  keepDraft: bool
""")], None, 30)
        entries = Emitter(boundary).entries.source(C_HEADER)
        for core_name, definition_name in [("bundle_id", "bundleId"), ("keep_draft", "keepDraft")]:
            self.assertIn(f'argument_failure("{core_name}", lifted_{core_name}.error())', entries)
            self.assertNotIn(f'"{definition_name}"', entries)

    def test_the_shell_names_a_result_apart_from_an_argument_called_raw(self):
        boundary = Boundary([parse_file("core.def", """component ffi
function from_raw returns optional string calls a::from_raw "free.hpp"
  raw: string
""")], None, 30)
        family = boundary.families[0]
        source = ShellEmitter(Emitter(boundary)).objects.source(family)
        self.assertIn("[](const CoreBuffer rawResult) { return liftWith(rawResult, ", source)

    def test_an_argument_read_by_its_own_reader(self):
        boundary = Boundary([parse_file("core.def", """component ffi
record Item both
  label: string
function code_of returns u8 calls a::code_of "free.hpp"
  item: Item reads a::read_lenient "lenient.hpp"
  other: Item
""")], None, 30)
        core = Emitter(boundary)
        entries = core.entries.source(C_HEADER)
        self.assertIn("auto lifted_item = lift_with(arg_item, [](ByteReader& in) { return a::read_lenient(in); });",
                      entries)
        self.assertIn("auto lifted_other = try_lift<", entries)
        self.assertIn('#include "lenient.hpp"', entries)
        # The reader is the core's business: the C shape, the shell and the
        # checksum stay those of the type.
        plain = Boundary([parse_file("core.def", """component ffi
record Item both
  label: string
function code_of returns u8 calls a::code_of "free.hpp"
  item: Item
  other: Item
""")], None, 30)
        plain_core = Emitter(plain)
        self.assertEqual(core.c_header(), plain_core.c_header())
        self.assertEqual(ShellEmitter(core).contract_source(), ShellEmitter(plain_core).contract_source())

    def test_a_sequence_reserves_only_what_the_bytes_left_could_hold(self):
        boundary = Boundary([parse_file("core.def", """component ffi
record Step both
  elapsed: i64
  stage: Stage
  note: optional string
  labels: sequence string
  name: Name
enum Stage both
  quiet = 1
    code: string
  loud = 2
    level: u8
named Name both
  first
record Trace both
  steps: sequence Step
  nested: sequence sequence u16
  texts: sequence string
  flags: sequence optional bool
  durations: sequence duration
""")], None, 30)
        # (element, its smallest encoding): 8 + (4 + 1) + 1 + 4 + 4 for a step
        for element, smallest in [("Step", 22), ("Stage", 5), ("Name", 4)]:
            self.assertEqual(boundary.smallest_encoding(TypeRef("named", name=element)), smallest, element)
        core = Emitter(boundary)
        family = boundary.families[0]
        core_source, shell_source = core.source(family), ShellEmitter(core).source(family)
        # steps, nested (a sequence's count), texts (a length), flags (a tag), durations
        for smallest in (22, 4, 1, 12):
            self.assertIn(f"items.reserve(in.reservable(*count, {smallest}));", core_source)
            self.assertIn(f"items.reserve(in.reservable(count, {smallest}));", shell_source)

    def test_an_error_of_another_family_brings_its_converters(self):
        errors = parse_file("errors.def", """component ffi
error Fault both unexpected broken
  broken
""")
        ports = parse_file("ports.def", """component ffi
interface Store
  method load returns optional string errors Fault
    key: string
""")
        boundary = Boundary([errors, ports], None, 30)
        core = Emitter(boundary)
        shell = ShellEmitter(core)
        family = boundary.families[1]
        include = '#include "velunor/ffi/generated/errors_converters.hpp"'
        # The proxy's declared outcome and the entry's typed failure both
        # need the error's converter; so do the shell's slot and wrapper.
        self.assertIn(include, core.source(family))
        self.assertIn(include, core.entries.source(C_HEADER))
        self.assertIn('#include "VelunorCore/generated/errors_converters.hpp"', shell.objects.source(family))

    def test_every_object_overrides_the_abstract_operations_of_its_protocol(self):
        definition = """component ffi
object Session{option} maps a::Session "session.hpp"
  constructor open calls a::open "session.hpp"
  method stop
  method ask async returns bool
  method count returns u32
object Lease
  method renew returns bool
"""

        def emitted(option):
            boundary = Boundary([parse_file("core.def", definition.format(option=option))], None, 30)
            core = Emitter(boundary)
            shell = ShellEmitter(core)
            family = boundary.families[0]
            return (shell.objects.header(family), shell.objects.source(family), core.c_header(),
                    core.entries.source(C_HEADER), shell.contract_source())

        header, source, *core_side = emitted("")
        # The operations in the order of their shell names, const as the
        # wrapper's, which overrides them; constructors stay static.
        self.assertIn("class SessionProtocol {\n public:\n  virtual ~SessionProtocol() = default;\n"
                      "  virtual boost::asio::awaitable<bool> ask() const = 0;\n"
                      "  virtual std::uint32_t count() const = 0;\n"
                      "  virtual void stop() const = 0;\n};", header)
        wrapper = header.split("class Session : public SessionProtocol {")[1].split("\\n};")[0]
        self.assertIn("explicit Session(NoHandle) noexcept {}", wrapper)
        self.assertIn("~Session() override;", wrapper)
        self.assertIn("static std::shared_ptr<Session> open();", wrapper)
        order = [wrapper.index(f"{m}() const override;") for m in ("ask", "count", "stop")]
        self.assertEqual(order, sorted(order))
        self.assertIn("void Session::stop() const {", source)
        # An object without constructors has its protocol too.
        self.assertIn("class Lease : public LeaseProtocol {", header)
        self.assertIn("  virtual bool renew() const = 0;\n", header)
        self.assertIn("  bool renew() const override;\n", header)
        # The word of older definitions changes nothing, and only the
        # shell's declarations hold the protocols: the entries, the C header
        # and the checksums are the same.
        worded = emitted(" protocol")
        self.assertEqual(worded, (header, source, *core_side))
        self.assertNotIn("Protocol", "".join(core_side))

if __name__ == "__main__":
    unittest.main()


class ValuesWithHandles(unittest.TestCase):
    """A value may hold an interface or an object in another family; both
    halves name the held classes ahead and bring the handle conversions
    their reads and writes call."""

    def test_the_held_classes_are_declared_and_their_conversions_included(self):
        ports = parse_file("ports.def", "component ffi\ninterface Element\nobject Lease\n  method renew returns bool\n")
        held = parse_file("held.def", "component session\nrecord Grant both\n  element: Element\n"
                                      "  lease: optional Lease\n")
        boundary = Boundary([ports, held], None, 30)
        core = Emitter(boundary)
        shell = ShellEmitter(core)
        ports_values = core.values(boundary.families[0])
        self.assertIn("class Lease {\n public:\n  virtual ~Lease() = default;\n  virtual bool renew() = 0;\n};",
                      ports_values)
        values = core.values(boundary.families[1])
        self.assertIn('#include "velunor/ffi/generated/ports.hpp"', values)
        self.assertIn("std::shared_ptr<velunor::ffi::generated::Element> element;", values)
        source = core.source(boundary.families[1])
        self.assertIn('#include "velunor/ffi/generated/ports_converters.hpp"', source)
        shell_values = shell.values(boundary.families[1])
        self.assertIn("class Element;\nclass Lease;", shell_values)
        self.assertIn("std::optional<std::shared_ptr<Lease>> lease;", shell_values)
        self.assertIn('#include "VelunorCore/generated/ports_objects.hpp"', shell.source(boundary.families[1]))
        self.assertIn("velunor_ffi_fn_method_lease_renew(", shell.objects.source(boundary.families[0]))
