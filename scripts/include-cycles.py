#!/usr/bin/env python3
"""Prints the include circles among the units of one source folder (src/app by default).

A unit is a header with its .cpp (X.h + X.cpp). A .cpp without a header of its own belongs to the
longest header name it starts with, so every VideoCapture*.cpp counts as the VideoCapture unit; one
that matches no header is a unit of its own (main.cpp). Only `#include "..."` lines naming a file of
the folder count. Every strongly connected component of more than one unit is printed with the
includes that tie it; the exit status is 1 when there is one, 0 when there is none.

A developer's tool: python3 scripts/include-cycles.py [folder]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def units_of(folder):
    """Maps each .h/.cpp file of `folder` to its unit's name."""
    files = sorted(f for f in os.listdir(folder) if f.endswith((".h", ".cpp")))
    headers = {f[:-2] for f in files if f.endswith(".h")}
    unit = {}
    for f in files:
        stem = os.path.splitext(f)[0]
        if f.endswith(".h") or stem in headers:
            unit[f] = stem
        else:
            owners = [h for h in headers if stem.startswith(h)]
            unit[f] = max(owners, key=len) if owners else stem
    return unit


def include_graph(folder, unit):
    """Unit -> {included unit: [(file, included file), ...]}, without a unit's includes of itself."""
    graph = {u: {} for u in unit.values()}
    for f, u in unit.items():
        with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as text:
            for line in text:
                m = INCLUDE.match(line)
                if not m or m.group(1) not in unit:
                    continue
                target = unit[m.group(1)]
                if target != u:
                    graph[u].setdefault(target, []).append((f, m.group(1)))
    return graph


def strong_components(graph):
    """Tarjan's algorithm, without recursion."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(sorted(component))
    return components


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "app")
    unit = units_of(folder)
    graph = include_graph(folder, unit)
    circles = [c for c in strong_components(graph) if len(c) > 1]
    units = len(set(unit.values()))
    if not circles:
        print(f"{units} units in {os.path.normpath(folder)}: no include circle")
        return 0
    for c in sorted(circles, key=lambda c: (-len(c), c)):
        print(f"circle of {len(c)} units: {' '.join(c)}")
        members = set(c)
        for u in c:
            for target, lines in sorted(graph[u].items()):
                if target in members:
                    for f, included in lines:
                        print(f"  {u} -> {target}: {f} includes {included}")
    print(f"{units} units in {os.path.normpath(folder)}: {len(circles)} include circle(s)")
    return 1


if __name__ == "__main__":
    sys.exit(main())
