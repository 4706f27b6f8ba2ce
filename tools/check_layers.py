#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks that every include of ours follows the layer order of docs/architecture.md.

Usage: tools/check_layers.py [--picture]

Reads the layer table between the "layers: begin" and "layers: end" markers, gives every
file under runtime/ and game/ its layer, and fails (status 1) on a file without a layer and
on an include that reaches a layer its own layer does not use. --picture prints which layer
includes which, and the cycles among layers.
"""

import fnmatch
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "docs" / "architecture.md"
SOURCE_FOLDERS = ("runtime", "game")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_layers():
    """Returns [(name, [patterns], [used layer names])] bottom up."""
    text = TABLE.read_text()
    begin = text.index("<!-- layers: begin -->")
    end = text.index("<!-- layers: end -->")
    layers = []
    for line in text[begin:end].splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3 or cells[0] in ("layer", "") or set(cells[0]) <= {"-"}:
            continue
        patterns = re.findall(r"`([^`]+)`", cells[1])
        uses = [name.strip() for name in cells[2].split(",") if name.strip()]
        layers.append((cells[0], patterns, uses))
    return layers


def reachable(layers):
    """Maps each layer to the set of layers it may include: itself and what it uses,
    transitively."""
    uses = {name: set(used) for name, _, used in layers}
    for name, _, used in layers:
        for other in used:
            if other not in uses:
                sys.exit(f"check_layers: layer {name} uses unknown layer {other}")
    closure = {}
    for name in uses:
        seen, stack = {name}, [name]
        while stack:
            for other in uses[stack.pop()]:
                if other not in seen:
                    seen.add(other)
                    stack.append(other)
        closure[name] = seen
    return closure


def layer_of(path, layers):
    for name, patterns, _ in layers:
        for pattern in patterns:
            if fnmatch.fnmatchcase(path, pattern) and path.count("/") == pattern.count("/"):
                return name
    return None


def our_sources():
    for folder in SOURCE_FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".h", ".cpp", ".in") and path.is_file():
                yield path.relative_to(ROOT).as_posix()


def include_edges():
    """Yields (including file, included file) for includes of our own files."""
    for source in our_sources():
        for included in INCLUDE.findall((ROOT / source).read_text()):
            if (ROOT / included).is_file():
                yield source, included
            elif included.endswith("program_version.h"):
                continue  # generated into the build folder, part of the game layer
            else:
                sibling = (pathlib.PurePosixPath(source).parent / included).as_posix()
                if (ROOT / sibling).is_file():
                    yield source, sibling


def cycles(graph):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in graph.get(node, ()):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                component.append(other)
                if other == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in graph:
        if node not in index:
            visit(node)
    return found


def main():
    layers = read_layers()
    order = [name for name, _, _ in layers]
    closure = reachable(layers)
    problems = []
    counts = {}
    for source in our_sources():
        if layer_of(source, layers) is None:
            problems.append(f"{source}: no layer in docs/architecture.md")
    for source, included in include_edges():
        source_layer, included_layer = layer_of(source, layers), layer_of(included, layers)
        if source_layer is None or included_layer is None:
            continue
        if source_layer != included_layer:
            key = (source_layer, included_layer)
            counts[key] = counts.get(key, 0) + 1
        if included_layer in closure[source_layer]:
            continue
        problems.append(
            f"{source} ({source_layer}) includes {included} ({included_layer}), "
            f"which {source_layer} does not use"
        )
    if "--picture" in sys.argv:
        print("Includes between layers (count), bottom up:")
        for source_layer in order:
            targets = [
                f"{included_layer} {counts[(source_layer, included_layer)]}"
                for included_layer in order
                if (source_layer, included_layer) in counts
            ]
            print(f"  {source_layer:12} -> {', '.join(targets) if targets else '(nothing)'}")
        graph = {}
        for source_layer, included_layer in counts:
            graph.setdefault(source_layer, set()).add(included_layer)
        found = cycles(graph)
        print(f"Cycles among layers: {len(found)}")
        for component in found:
            print("  " + " <-> ".join(component))

    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
