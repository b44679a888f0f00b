"""Writing generated files."""

import os
import sys

from gencommon.lines import DefinitionError


def write_if_changed(path: str, text: str):
    """Writes the file only when its text differs, so that an unchanged
    output recompiles nothing that includes it; a reader never sees a half
    written file."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def generate(tool: str, produce) -> int:
    """Runs produce() for the list of (path, text) outputs and writes them;
    a malformed definition or an unreadable file is reported on standard
    error and nothing is written. The exit status."""
    try:
        outputs = produce()
    except DefinitionError as error:
        print(error, file=sys.stderr)
        return 1
    except OSError as error:
        print(f"{tool}: {error}", file=sys.stderr)
        return 1
    for path, text in outputs:
        write_if_changed(path, text)
    return 0
