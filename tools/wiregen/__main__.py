"""python3 tools/wiregen --output DIR FILE.def...

Reads every definition file of one build together (families may use each
other's types) and writes, per family, DIR/include/velunor/protocol/generated/
<family>.hpp and DIR/src/<family>.cpp. A file is rewritten only when its text
changes, so an edit to one family recompiles only what it touches. A
malformed definition is reported as "file:line: error: message" and nothing
is written."""

import argparse
import os
import sys

if __package__ in (None, ""):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    __package__ = "wiregen"

from gencommon.output import generate  # noqa: E402
from wiregen.emit_cpp import INCLUDE_DIR, Emitter  # noqa: E402
from wiregen.parser import parse_file  # noqa: E402
from wiregen.resolve import Schema  # noqa: E402


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="wiregen", description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", required=True, help="directory that receives include/ and src/")
    parser.add_argument("definitions", nargs="+", help="definition files (.def)")
    args = parser.parse_args(argv)

    def produce():
        families = [parse_file(path) for path in args.definitions]
        schema = Schema(families)
        emitter = Emitter(schema)
        outputs = [(os.path.join(args.output, "include", INCLUDE_DIR, f"{f.name}.hpp"), emitter.header(f))
                   for f in families]
        return outputs + [(os.path.join(args.output, "src", f"{f.name}.cpp"), emitter.source(f)) for f in families]

    return generate("wiregen", produce)


if __name__ == "__main__":
    sys.exit(main())
