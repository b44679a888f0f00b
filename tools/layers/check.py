"""Keeps the folders of each library in layers, and the Python modules of
tools/ free of import circles.

A library is every folder under core/, shell/ or service/ that holds an include/ folder
(its sources, if any, under src/ beside it); nested libraries such as a
component's testing/ library or a shell module inside another folder are
libraries of their own. Inside one library a header
include/<prefix>/<folder>/x.hpp and a source src/<folder>/x.cpp belong to
<folder>, where <prefix> is the chain of lone folders under include/
(velunor/client, VelunorCore); files straight under it belong to the top
folder. A folder may include only from folders below it: when folders include
each other, directly or through others, the check names the includes that
close each loop.

Under tools/, every Python module that imports a module of tools/ (at the top
of the file or inside a function) is an edge; any circle of modules fails.

Usage: check.py ROOT   (exit status 1, one line per fault)
"""

from __future__ import annotations

import ast
import os
import re
import sys

SOURCE_ENDINGS = (".hpp", ".h", ".cpp", ".cc", ".ipp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
TOP = "(top)"
SKIPPED = {".git", "build", "__pycache__"}


def libraries(root: str):
    """Every folder under root/core, root/shell and root/service that holds include/."""
    found = []
    for side in ("core", "shell", "service"):
        base = os.path.join(root, side)
        for folder, subfolders, _ in os.walk(base):
            subfolders[:] = sorted(s for s in subfolders if s not in SKIPPED)
            if "include" in subfolders and os.path.isdir(os.path.join(folder, "include")):
                found.append(folder)
                subfolders.remove("include")
                if "src" in subfolders:
                    subfolders.remove("src")
    return found


def include_prefix(include_dir: str) -> str:
    """The chain of lone folders under include/: the namespace's own path."""
    prefix = include_dir
    while True:
        entries = [e for e in os.listdir(prefix) if e not in SKIPPED]
        if len(entries) != 1 or not os.path.isdir(os.path.join(prefix, entries[0])):
            return prefix
        prefix = os.path.join(prefix, entries[0])


def files_under(folder: str):
    for place, subfolders, names in os.walk(folder):
        subfolders[:] = sorted(s for s in subfolders if s not in SKIPPED)
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(place, name)


def folder_of(path: str, base: str) -> str:
    relative = os.path.relpath(os.path.dirname(path), base)
    return TOP if relative == "." else relative.replace(os.sep, "/")


def library_edges(library: str):
    """(from folder, to folder, including file, included text) for every
    include inside the library between two different folders."""
    include_dir = os.path.join(library, "include")
    source_dir = os.path.join(library, "src")
    prefix = include_prefix(include_dir)
    owned = {}
    for path in files_under(prefix):
        owned[os.path.normpath(path)] = folder_of(path, prefix)
    if os.path.isdir(source_dir):
        for path in files_under(source_dir):
            owned[os.path.normpath(path)] = folder_of(path, source_dir)
    edges = []
    for path, folder in sorted(owned.items()):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            for base in (os.path.dirname(path), source_dir, include_dir):
                target = os.path.normpath(os.path.join(base, included))
                if target in owned:
                    if owned[target] != folder:
                        edges.append((folder, owned[target], os.path.relpath(path, library), included))
                    break
    return edges


def loops(edges):
    """The groups of two or more nodes that reach each other (Tarjan), each
    with the edges that run inside it."""
    graph = {}
    for source, target, *_ in edges:
        graph.setdefault(source, set()).add(target)
        graph.setdefault(target, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph[node]):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(group)

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return [(sorted(group), [e for e in edges if e[0] in group and e[1] in group])
            for group in sorted(groups, key=sorted)]


def library_loops(root: str):
    """(place, group, edges inside it) for every loop of folders in every
    library, place being the library's path under root."""
    for library in libraries(root):
        place = os.path.relpath(library, root).replace(os.sep, "/")
        for group, inside in loops(library_edges(library)):
            yield place, group, inside


def python_modules(tools: str):
    """Module name -> file for every .py under tools/ (tests included)."""
    modules = {}
    for place, subfolders, names in os.walk(tools):
        subfolders[:] = sorted(s for s in subfolders if s not in SKIPPED)
        for name in sorted(names):
            if name.endswith(".py"):
                path = os.path.join(place, name)
                parts = os.path.relpath(path, tools)[:-3].split(os.sep)
                if parts[-1] == "__init__":
                    parts = parts[:-1]
                modules[".".join(parts)] = path
    return modules


def imported(tree, module: str, is_package: bool, modules):
    """(module of tools/, line) for each import in a module's syntax tree."""
    package = module.split(".") if is_package else module.split(".")[:-1]
    for node in ast.walk(tree):
        names = []
        if isinstance(node, ast.Import):
            names = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            base = package[:len(package) - node.level + 1] if node.level else []
            stem = ".".join(base + (node.module.split(".") if node.module else []))
            names = [f"{stem}.{alias.name}" if stem else alias.name for alias in node.names]
            names.append(stem)
        for name in names:
            # "from a.b import c" names the module a.b.c or the name c of a.b.
            while name and name not in modules:
                name = name.rpartition(".")[0]
            if name and name != module:
                yield name, node.lineno


def module_loops(root: str):
    """("tools", group, edges inside it) for every circle of Python modules."""
    tools = os.path.join(root, "tools")
    modules = python_modules(tools) if os.path.isdir(tools) else {}
    edges = []
    for module, path in sorted(modules.items()):
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read(), path)
        for target, line in sorted(set(imported(tree, module, path.endswith("__init__.py"), modules))):
            # Importing a module first imports its package: that is how
            # Python loads it, not a dependency of meaning.
            if not module.startswith(target + "."):
                edges.append((module, target, f"{os.path.relpath(path, root)}:{line}", target))
    for group, inside in loops(edges):
        yield "tools", group, inside


def faults(root: str):
    """One line per fault: every include or import that closes a loop."""
    found = []
    for place, group, inside in [*library_loops(root), *module_loops(root)]:
        kind = "modules" if place == "tools" else "folders"
        verb = "import" if place == "tools" else "include"
        found.append(f"{place}: {kind} {', '.join(group)} {verb} each other:")
        found.extend(f"  {where} ({source}) {verb}s {what} ({target})" for source, target, where, what in inside)
    return found


def main(argv):
    arguments = argv[1:]
    if len(arguments) != 1:
        print("usage: check.py ROOT", file=sys.stderr)
        return 2
    found = faults(arguments[0])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
