"""The layer check fails on folders of one library that include each other,
directly or through a third, naming the includes that close the loop; on
Python modules of tools/ that import each other; and passes on a tree in
layers."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", ".."))

from layers.check import faults  # noqa: E402

CHECK = os.path.join(os.path.dirname(__file__), "..", "check.py")
ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..")

# Two folders of one library: values/ below wire/, in layers.
LAYERED = {
    "core/velunor-demo/include/velunor/demo/values/answer.hpp": "#pragma once\n#include <string>\n",
    "core/velunor-demo/include/velunor/demo/wire/reader.hpp":
        '#pragma once\n#include "velunor/demo/values/answer.hpp"\n#include "velunor/other/x.hpp"\n',
    "core/velunor-demo/src/wire/reader.cpp":
        '#include "velunor/demo/wire/reader.hpp"\n#include "values/parsing.hpp"\n',
    "core/velunor-demo/src/values/parsing.hpp": "#pragma once\n",
    "tools/gen/__init__.py": "",
    "tools/gen/model.py": "import os\n",
    "tools/gen/emit.py": "from .model import os\nfrom gen import model\n",
}


def tree(files):
    folder = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = os.path.join(folder.name, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return folder


class LayerCheck(unittest.TestCase):
    def faults_of(self, changes):
        with tree({**LAYERED, **changes}) as root:
            return faults(root)

    def test_layers_pass(self):
        self.assertEqual(self.faults_of({}), [])

    def test_loops_name_the_includes_that_close_them(self):
        cases = [
            # A lower folder's header includes the folder above it.
            ({"core/velunor-demo/include/velunor/demo/values/answer.hpp":
              '#pragma once\n#include "velunor/demo/wire/reader.hpp"\n'},
             ["core/velunor-demo: folders values, wire include each other:",
              "  include/velunor/demo/values/answer.hpp (values) includes velunor/demo/wire/reader.hpp (wire)",
              "  include/velunor/demo/wire/reader.hpp (wire) includes velunor/demo/values/answer.hpp (values)",
              "  src/wire/reader.cpp (wire) includes values/parsing.hpp (values)"]),
            # A source includes a private header of another folder by its
            # path under src/, closing a loop through a third folder.
            ({"core/velunor-demo/include/velunor/demo/base/id.hpp":
              '#pragma once\n#include "velunor/demo/wire/reader.hpp"\n',
              "core/velunor-demo/src/values/parsing.hpp": '#pragma once\n#include "velunor/demo/base/id.hpp"\n'},
             ["core/velunor-demo: folders base, values, wire include each other:",
              "  include/velunor/demo/base/id.hpp (base) includes velunor/demo/wire/reader.hpp (wire)",
              "  include/velunor/demo/wire/reader.hpp (wire) includes velunor/demo/values/answer.hpp (values)",
              "  src/values/parsing.hpp (values) includes velunor/demo/base/id.hpp (base)",
              "  src/wire/reader.cpp (wire) includes values/parsing.hpp (values)"]),
            # Files straight under the namespace's folder are a folder too.
            ({"core/velunor-demo/include/velunor/demo/top.hpp": '#pragma once\n#include "velunor/demo/wire/reader.hpp"\n',
              "core/velunor-demo/src/values/parsing.hpp": '#pragma once\n#include "velunor/demo/top.hpp"\n'},
             ["core/velunor-demo: folders (top), values, wire include each other:",
              "  include/velunor/demo/top.hpp ((top)) includes velunor/demo/wire/reader.hpp (wire)",
              "  include/velunor/demo/wire/reader.hpp (wire) includes velunor/demo/values/answer.hpp (values)",
              "  src/values/parsing.hpp (values) includes velunor/demo/top.hpp ((top))",
              "  src/wire/reader.cpp (wire) includes values/parsing.hpp (values)"]),
            # A nested shell module is a library of its own, found by itself.
            ({"shell/Platform/Views/include/PlatformViews/nodes/node.hpp":
              '#pragma once\n#include "PlatformViews/render/html.hpp"\n',
              "shell/Platform/Views/src/render/html.cpp": '#include "PlatformViews/nodes/node.hpp"\n',
              "shell/Platform/Views/include/PlatformViews/render/html.hpp": "#pragma once\n"},
             ["shell/Platform/Views: folders nodes, render include each other:",
              "  include/PlatformViews/nodes/node.hpp (nodes) includes PlatformViews/render/html.hpp (render)",
              "  src/render/html.cpp (render) includes PlatformViews/nodes/node.hpp (nodes)"]),
            # Two Python modules import each other, one only inside a function.
            ({"tools/gen/model.py": "import os\n\n\ndef late():\n    from gen.emit import late\n"},
             ["tools: modules gen.emit, gen.model import each other:",
              "  tools/gen/emit.py:1 (gen.emit) imports gen.model (gen.model)",
              "  tools/gen/emit.py:2 (gen.emit) imports gen.model (gen.model)",
              "  tools/gen/model.py:5 (gen.model) imports gen.emit (gen.emit)"]),
        ]
        for changes, expected in cases:
            with self.subTest(changes=sorted(changes)):
                self.assertEqual(self.faults_of(changes), expected)

    def test_the_same_header_name_in_two_libraries_is_no_loop(self):
        self.assertEqual(self.faults_of({
            "core/velunor-other/include/velunor/other/values/answer.hpp":
                '#pragma once\n#include "velunor/demo/wire/reader.hpp"\n'}), [])

    def test_the_command_reports_and_fails(self):
        loop = {"core/velunor-demo/include/velunor/demo/values/answer.hpp":
                '#pragma once\n#include "velunor/demo/wire/reader.hpp"\n'}
        with tree({**LAYERED, **loop}) as root:
            done = subprocess.run([sys.executable, "-B", CHECK, root], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn("velunor/demo/values/answer.hpp (values) includes velunor/demo/wire/reader.hpp", done.stdout)
        with tree(LAYERED) as root:
            done = subprocess.run([sys.executable, "-B", CHECK, root], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
