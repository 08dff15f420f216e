#!/usr/bin/env python3
"""Dependencies point one way: no cycle of #include "..." between folders, nor between modules (a header
and its source file together). Reads every C++ file that git tracks under the source root.

A folder's own headers that include nothing from below it (fsi/contract.h, say) are the base its
subfolders build on: a subfolder's include of such a header is no arrow up to the folder.

    include_cycles.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Where a quoted include is looked for after the including file's own folder, as the builds set it up.
SEARCH = ["", "fsi", "tests"]


def tracked_sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files"], check=True, capture_output=True, text=True).stdout
    return [f for f in out.split() if re.search(r"\.(cpp|h|C|H)$", f)]


def resolve(root, including, name):
    for base in [os.path.dirname(including)] + SEARCH:
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, path)):
            return path
    return None  # a system or OpenFOAM header


def strongly_connected(graph):
    """Tarjan's components of more than one node."""
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in list(graph):
        if v not in index:
            visit(v)
    return found


def main():
    root = sys.argv[1]
    includes = {}
    for f in tracked_sources(root):
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
            names = INCLUDE.findall(text.read())
        includes[f] = [t for t in (resolve(root, f, n) for n in names) if t is not None]

    def below(folder, path):
        return os.path.dirname(path).startswith(folder + "/") if folder else "/" in path

    def base_of(folder, header):
        return not any(below(folder, t) for t in includes.get(header, ()))

    folders, modules, why = {}, {}, {}
    for f, targets in includes.items():
        for target in targets:
            a, b = os.path.dirname(f), os.path.dirname(target)
            if a != b and not (below(b, f) and base_of(b, target)):
                folders.setdefault(a, set()).add(b)
                why.setdefault((a, b), f"{f} includes {target}")
            ma, mb = os.path.splitext(f)[0], os.path.splitext(target)[0]
            if ma != mb:
                modules.setdefault(ma, set()).add(mb)
                why.setdefault((ma, mb), f"{f} includes {target}")
    failed = False
    for kind, graph in (("folders", folders), ("modules", modules)):
        for component in strongly_connected(graph):
            failed = True
            print(f"include cycle between {kind}: {' '.join(component)}")
            for a in component:
                for b in sorted(graph.get(a, ())):
                    if b in component:
                        print(f"  {why[(a, b)]}")
    print(f"{len(folders)} folders, {len(modules)} modules: " + ("cycles found" if failed else "no cycle"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
