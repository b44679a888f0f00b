"""Test patterns every generator's tests share."""

import os
import subprocess
import sys
import tempfile

from gencommon.lines import DefinitionError


def assert_refusals(test, load, display: str, cases):
    """Each (definition text, line, message fragment) is refused by
    load(display, text) with "display:line: error: " and the fragment."""
    for text, line, fragment in cases:
        with test.subTest(text=text):
            with test.assertRaises(DefinitionError) as caught:
                load(display, text)
            message = str(caught.exception)
            test.assertTrue(message.startswith(f"{display}:{line}: error: "), message)
            test.assertIn(fragment, message)


def run_tool_on(test, tool: str, files: dict, extra=()):
    """Runs the generator at tool on the files (name -> text) written into a
    temporary folder, with --output under it; returns (completed process,
    folder, output folder). The folder lives until the test ends."""
    folder = tempfile.TemporaryDirectory()
    test.addCleanup(folder.cleanup)
    paths = []
    for name, text in files.items():
        path = os.path.join(folder.name, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        paths.append(path)
    output = os.path.join(folder.name, "out")
    done = subprocess.run([sys.executable, "-B", tool, "--output", output, *extra, *paths],
                          capture_output=True, text=True)
    return done, folder.name, output


def read_output(output: str, *parts) -> str:
    """The text of the generated file at parts under the output folder."""
    with open(os.path.join(output, *parts), encoding="utf-8") as f:
        return f.read()
