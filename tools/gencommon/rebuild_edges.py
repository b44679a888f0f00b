"""rebuild_edges.py NINJA BUILD_DIR OUTPUT INPUT...

Asks ninja which files the command producing OUTPUT depends on and fails
unless every INPUT is among them: then touching any definition file or
generator source regenerates the output on the next build."""

import os
import subprocess
import sys


def main() -> int:
    ninja, build, output, *inputs = sys.argv[1:]
    query = subprocess.run([ninja, "-C", build, "-t", "query", output], capture_output=True, text=True)
    if query.returncode != 0:
        print(query.stdout + query.stderr)
        return 1
    listed = set()
    section = None
    for line in query.stdout.splitlines():
        stripped = line.strip()
        if stripped.startswith("input:"):
            section = "input"
        elif stripped.startswith("outputs:"):
            section = "outputs"
        elif section == "input" and stripped:
            listed.add(os.path.normpath(os.path.join(build, stripped.removeprefix("| "))))
    missing = [i for i in inputs if os.path.normpath(i) not in listed]
    for i in missing:
        print(f"not a dependency of {output}: {i}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
