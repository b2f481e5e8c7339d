#!/usr/bin/env python3
"""Counts the cycles in the #include graph of the project's own sources.

A module is a header and the source of the same name (app/shell.h + app/shell.cpp): a module
depends on every module whose header one of its files includes. Two sources that call each other
through their headers make a cycle even though no header includes itself, which is the knot this
looks for. Prints every elementary cycle and the count; exits 1 when there is any.

usage: include_cycles.py [ROOT]   (ROOT: the repository, default the parent of this folder)
"""
import os
import re
import sys

SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def SourceFolders(root):
    """The project's source folders, as cmake/source_folders.txt lists them."""
    with open(os.path.join(root, "cmake", "source_folders.txt"), encoding="utf-8") as listing:
        return [line.strip() for line in listing if line.strip() and not line.startswith("#")]


def ProjectFiles(root):
    for folder in SourceFolders(root):
        top = os.path.join(root, folder)
        for base, dirs, names in os.walk(top):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(base, name), root)


def ModuleOf(path):
    return os.path.splitext(path)[0]


def Resolve(root, including, name):
    # Project headers are named from the repository root ("app/shell.h"); test helpers sit beside
    # their users ("gl_test_env.h", "support/...").
    for base in ("", os.path.dirname(including), "tests"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def IncludeGraph(root):
    graph = {}
    for path in ProjectFiles(root):
        module = ModuleOf(path)
        edges = graph.setdefault(module, set())
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for name in INCLUDE.findall(text):
            target = Resolve(root, path, name)
            if target and ModuleOf(target) != module:
                edges.add(ModuleOf(target))
    return graph


def ElementaryCycles(graph):
    """Every cycle once, started from its smallest module (a plain search: the graph is small)."""
    cycles = []
    order = sorted(graph)
    rank = {module: i for i, module in enumerate(order)}
    for start in order:
        stack = [(start, iter(sorted(graph.get(start, ()))))]
        path = [start]
        onPath = {start}
        while stack:
            module, successors = stack[-1]
            advanced = False
            for successor in successors:
                if rank.get(successor, -1) < rank[start]:
                    continue  # cycles through smaller modules were found from them
                if successor == start:
                    cycles.append(list(path))
                elif successor not in onPath:
                    path.append(successor)
                    onPath.add(successor)
                    stack.append((successor, iter(sorted(graph.get(successor, ())))))
                    advanced = True
                    break
            if not advanced:
                stack.pop()
                onPath.discard(path.pop())
    return cycles


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    graph = IncludeGraph(root)
    cycles = ElementaryCycles(graph)
    for cycle in cycles:
        print(" -> ".join(cycle + [cycle[0]]))
    edges = sum(len(targets) for targets in graph.values())
    print(f"{len(cycles)} include cycles among {len(graph)} modules ({edges} include edges)")
    return 1 if cycles else 0


if __name__ == "__main__":
    sys.exit(main())
