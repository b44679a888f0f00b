"""Every C++ source the tree compiles gets the project's own options: its
compile command (from compile_commands.json) carries -Werror and the warning
set, and in a sanitizer build the sanitizer, whichever helper or hand-written
target declared it.
    check_project_options.py compile_commands.json [required flag...]"""

import json
import sys


def main() -> int:
    with open(sys.argv[1], encoding="utf-8") as f:
        commands = json.load(f)
    required = ["-Werror", "-Wall", "-Wextra"] + sys.argv[2:]
    missing = []
    for entry in commands:
        source = entry["file"]
        if not source.endswith((".cpp", ".cxx", ".cc")):
            continue  # the C files keep the flags their targets give them
        words = entry.get("command", " ".join(entry.get("arguments", []))).split()
        lacking = [flag for flag in required if flag not in words]
        if lacking:
            missing.append(f"{source}: lacks {' '.join(lacking)}")
    for line in missing:
        print(line)
    print(f"{len(commands)} compile commands, {len(missing)} without the project's options")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
