"""python3 tools/boundarygen --output DIR [--root REPO] [--wire-dir DIR] [--contract FILE] FILE.def...

Reads every boundary definition file of one build together, checks it
against the wire types, and writes the core's half: per family
DIR/<component>/include/velunor/<component>/generated/<family>.hpp (value
types) with DIR/<component>/src/<family>_values.cpp (the one unit that
compiles their variants' members), DIR/ffi/include/velunor/ffi/generated/<family>_converters.hpp and
DIR/ffi/src/<family>_converters.cpp; with --contract also the C header
DIR/ffi/include/velunor/ffi/generated/velunor_core.h with the contract
version and checksum exports in DIR/ffi/src/boundary_exports.cpp; the shell's half of
the values into DIR/shell/VelunorCore (include/VelunorCore/generated/ and
src/); the value tests' neutral form of every value with each side's
conversions to and from it into DIR/testing/include and
DIR/shell/VelunorCore/testing/include; and DIR/summary.txt
(counts and the checksum of every entry). A file is rewritten only when its
text changes. A malformed definition is reported as "file:line: error:
message" and nothing is written."""

import argparse
import glob
import os
import re
import sys

if __package__ in (None, ""):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    __package__ = "boundarygen"

from boundarygen.emit_cases import CaseEmitter, core_cases_header, neutral_header, shell_cases_header  # noqa: E402
from boundarygen.emit_cpp import C_HEADER, Emitter  # noqa: E402
from boundarygen.emit_entries import ENTRIES_SOURCE  # noqa: E402
from boundarygen.emit_shell_objects import shell_objects_header  # noqa: E402
from boundarygen.emit_shell import CONTRACT_HEADER, SHELL_DIR, ShellEmitter  # noqa: E402
from boundarygen.headers import converters_header, shell_converters_header, shell_values_header, values_header  # noqa: E402
from boundarygen.model import DefinitionError, Loc  # noqa: E402
from boundarygen.parser import parse_file  # noqa: E402
from boundarygen.resolve import Boundary  # noqa: E402
from boundarygen.summary import summary  # noqa: E402
from gencommon.output import generate  # noqa: E402


def read_contract(path: str, shown: str) -> int:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if not re.fullmatch(r"[1-9][0-9]*\n?", text):
        raise DefinitionError(Loc(shown, 1), "the contract version file holds one whole number on one line")
    return int(text)


def load(definitions: list, root=None, wire_dir=None, contract=None) -> Boundary:
    def shown(path):
        return os.path.relpath(path, root) if root else path

    wire = None
    if wire_dir is not None:
        from wiregen.parser import parse_file as parse_wire
        from wiregen.resolve import Schema
        wire = Schema([parse_wire(p) for p in sorted(glob.glob(os.path.join(wire_dir, "*.def")))])
    version = read_contract(contract, shown(contract)) if contract else None
    families = [parse_file(p, display=shown(p)) for p in definitions]
    return Boundary(families, wire, version)


def outputs(boundary: Boundary, output: str, root=None) -> list:
    emitter = Emitter(boundary, root)
    shell = ShellEmitter(emitter)
    cases = CaseEmitter(emitter, shell)
    shell_dir = os.path.join(output, SHELL_DIR)
    result = []
    for family in boundary.families:
        result.append((os.path.join(output, family.component, "include", values_header(family)),
                       emitter.values(family)))
        result.append((os.path.join(output, family.component, "src", f"{family.name}_values.cpp"),
                       emitter.value_source(family)))
        result.append((os.path.join(output, "ffi", "include", converters_header(family)), emitter.converters(family)))
        result.append((os.path.join(output, "ffi", "src", f"{family.name}_converters.cpp"), emitter.source(family)))
        result.append((os.path.join(shell_dir, "include", shell_values_header(family)), shell.values(family)))
        result.append((os.path.join(shell_dir, "include", shell_converters_header(family)), shell.converters(family)))
        result.append((os.path.join(shell_dir, "src", f"{family.name}_converters.cpp"), shell.source(family)))
        result.append((os.path.join(shell_dir, "include", shell_objects_header(family)), shell.objects.header(family)))
        result.append((os.path.join(shell_dir, "src", f"{family.name}_objects.cpp"), shell.objects.source(family)))
        result.append((os.path.join(output, "testing", "include", neutral_header(family)), cases.neutral(family)))
        result.append((os.path.join(output, "testing", "include", core_cases_header(family)),
                       cases.core_side(family)))
        result.append((os.path.join(shell_dir, "testing", "include", shell_cases_header(family)),
                       cases.shell_side(family)))
    if boundary.contract is not None:
        result.append((os.path.join(output, "ffi", "include", C_HEADER), emitter.c_header()))
        result.append((os.path.join(output, "ffi", "src", "boundary_exports.cpp"),
                       emitter.callbacks.exports_source(C_HEADER)))
        result.append((os.path.join(output, "ffi", "src", ENTRIES_SOURCE), emitter.entries.source(C_HEADER)))
        result.append((os.path.join(shell_dir, "include", CONTRACT_HEADER), shell.contract_header()))
        result.append((os.path.join(shell_dir, "src", "boundary_contract.cpp"), shell.contract_source()))
    result.append((os.path.join(output, "summary.txt"), summary(boundary)))
    return result


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="boundarygen", description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", required=True, help="directory that receives the generated tree")
    parser.add_argument("--root", help="repository root: places in the generated code are relative to it")
    parser.add_argument("--wire-dir", help="folder of the wire type definitions that custom and remote types name")
    parser.add_argument("--contract", help="file holding the contract version; writes the C header")
    parser.add_argument("--alter-checksum", metavar="EXPORT",
                        help="tests only: the core's checksum export EXPORT answers another value than the shell "
                             "expects, as a core built from another definition would")
    parser.add_argument("definitions", nargs="*", help="definition files (.def)")
    args = parser.parse_args(argv)

    def altered() -> list:
        result = outputs(load(args.definitions, args.root, args.wire_dir, args.contract), args.output, args.root)
        if args.alter_checksum:
            result = [(path, alter_checksum(text, args.alter_checksum) if path.endswith("boundary_exports.cpp") else text)
                      for path, text in result]
        return result

    return generate("boundarygen", altered)


def alter_checksum(source: str, export: str) -> str:
    """The checksum export's value with its lowest bit flipped."""
    pattern = re.compile(r"(uint16_t " + re.escape(export) + r"\(void\) \{ return )(\d+)(; \})")
    match = pattern.search(source)
    if match is None:
        raise SystemExit(f"boundarygen: no checksum export {export}")
    return pattern.sub(lambda m: m.group(1) + str(int(m.group(2)) ^ 1) + m.group(3), source)


if __name__ == "__main__":
    sys.exit(main())
