"""Fails when an object of the shell binding's library includes a header of
the core other than the generated C header, or when an object listed after
--no-core-header includes any header of the core. Reads the dependencies the
compiler reported, as ninja keeps them: check_shell_includes.py NINJA
BUILD_DIR SOURCE_DIR OBJECT_DIR... [--no-core-header OBJECT_DIR...]"""
import os
import subprocess
import sys


def main(argv) -> int:
    ninja, build, source = argv[1:4]
    dirs = argv[4:]
    strict_from = dirs.index("--no-core-header") if "--no-core-header" in dirs else len(dirs)
    object_dirs = [os.path.normpath(d) for d in dirs[:strict_from]]
    strict_dirs = [os.path.normpath(d) for d in dirs[strict_from + 1:]]
    deps = subprocess.run([ninja, "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    core_roots = [os.path.join(os.path.realpath(source), "core") + os.sep,
                  os.path.join(os.path.realpath(build), "core") + os.sep]
    checked, offending, current, strict = 0, [], None, False
    for line in deps.splitlines():
        if line and not line[0].isspace():
            target = os.path.normpath(os.path.join(build, line.split(":")[0]))
            strict = any(target.startswith(d + os.sep) for d in strict_dirs)
            current = target if strict or any(target.startswith(d + os.sep) for d in object_dirs) else None
            checked += current is not None
            continue
        header = line.strip()
        if current is None or not header:
            continue
        path = os.path.realpath(os.path.join(build, header))
        if not any(path.startswith(root) for root in core_roots):
            continue
        # The platform layer may include nothing of the core.
        if strict:
            offending.append(f"{current}: {path}")
            continue
        # The wrapper of a unit that combines several of the object's sources
        # includes only those sources, whose own includes follow it.
        if os.path.basename(os.path.dirname(path)) == "Unity" and "CMakeFiles" in path.split(os.sep):
            continue
        # The generated C header, and the shell's own generated half.
        if path.endswith(os.path.join("velunor", "ffi", "generated", "velunor_core.h")):
            continue
        if os.sep + os.path.join("shell", "VelunorCore") + os.sep in path:
            continue
        offending.append(f"{current}: {path}")
    if checked == 0:
        print("no object of the shell binding was found in the build's dependencies", file=sys.stderr)
        return 1
    for entry in offending:
        print(f"core header included by the shell: {entry}", file=sys.stderr)
    print(f"{checked} objects checked")
    return 1 if offending else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
