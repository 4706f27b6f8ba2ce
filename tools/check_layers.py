#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks that every include of ours and every library of the build follow the layer order
of docs/architecture.md.

Usage: tools/check_layers.py [--picture]

Reads the layer table between the "layers: begin" and "layers: end" markers, gives every
file under runtime/ and game/ its layer, and fails (status 1) on a file without a layer and
on an include that reaches a layer its own layer does not use. The same table names the
CMake libraries of each layer: the libraries of runtime/CMakeLists.txt and
game/CMakeLists.txt are read (their sources and the libraries they link), and a library
missing from the table, one holding a source of another layer, one linking a library of a
layer its own does not use, and a source of runtime/ in no library fail too. --picture
prints which layer includes which, and the cycles among layers.
"""

import fnmatch
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "docs" / "architecture.md"
SOURCE_FOLDERS = ("runtime", "game")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def table_rows():
    """The cells of every row of the layer table, heading and rule left out."""
    text = TABLE.read_text()
    begin = text.index("<!-- layers: begin -->")
    end = text.index("<!-- layers: end -->")
    for line in text[begin:end].splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 3 or cells[0] in ("layer", "") or set(cells[0]) <= {"-"}:
            continue
        yield cells


def read_layers():
    """Returns [(name, [patterns], [used layer names])] bottom up."""
    layers = []
    for cells in table_rows():
        patterns = re.findall(r"`([^`]+)`", cells[1])
        uses = [name.strip() for name in cells[2].split(",") if name.strip()]
        layers.append((cells[0], patterns, uses))
    return layers


def table_libraries():
    """Maps each CMake library the table names to its layer."""
    libraries = {}
    for cells in table_rows():
        for library in re.findall(r"`([^`]+)`", cells[3] if len(cells) > 3 else ""):
            libraries[library] = cells[0]
    return libraries


CMAKE_FILES = ("runtime/CMakeLists.txt", "game/CMakeLists.txt")
CMAKE_CALL = re.compile(r"\b(add_runtime_layer|add_library|target_sources|target_link_libraries)"
                        r"\s*\(([^)]*)\)")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


def cmake_libraries():
    """Returns ({library: [source paths from the root]}, {library: [linked names]}) of the
    libraries our CMake files define, with the sources of every platform's branch."""
    sources, links = {}, {}
    for cmake_file in CMAKE_FILES:
        folder = pathlib.PurePosixPath(cmake_file).parent
        text = re.sub(r"#[^\n]*", "", (ROOT / cmake_file).read_text())
        for call, arguments in CMAKE_CALL.findall(text):
            words = arguments.split()
            if not words:
                continue
            name, rest = words[0], words[1:]
            if name.startswith("${"):
                continue  # the function that defines add_runtime_layer
            if call in ("add_runtime_layer", "add_library"):
                if "INTERFACE" in rest:
                    links.setdefault(name, [])
                    sources.setdefault(name, None)
                    continue
                sources[name] = [(folder / w).as_posix() for w in rest if w.endswith(".cpp")]
                links.setdefault(name, [])
            elif call == "target_sources":
                sources.setdefault(name, []).extend(
                    (folder / w).as_posix() for w in rest if w.endswith(".cpp"))
            else:
                links.setdefault(name, []).extend(w for w in rest if w not in LINK_KEYWORDS)
    return sources, links


def library_problems(layers, closure):
    """What the build says that the table does not, as one line each."""
    problems = []
    named = table_libraries()
    sources, links = cmake_libraries()
    interfaces = {name for name, files in sources.items() if files is None}

    def linked_layers(library, seen=()):
        """The layers of the libraries library links, through interface libraries."""
        found = set()
        for linked in links.get(library, []):
            if linked in interfaces and linked not in seen:
                found |= linked_layers(linked, (*seen, linked))
            elif linked in named:
                found.add((linked, named[linked]))
        return found

    in_a_library = set()
    for library, files in sources.items():
        if files is None:
            continue
        in_a_library.update(files)
        layer = named.get(library)
        if layer is None:
            problems.append(f"CMake library {library}: not in the table of docs/architecture.md")
            continue
        for source in files:
            source_layer = layer_of(source, layers)
            if source_layer != layer:
                problems.append(f"CMake library {library} ({layer}) holds {source} "
                                f"({source_layer or 'no layer'})")
        for linked, linked_layer in sorted(linked_layers(library)):
            if linked_layer not in closure[layer]:
                problems.append(f"CMake library {library} ({layer}) links {linked} "
                                f"({linked_layer}), which {layer} does not use")
    for library in sorted(set(named) - set(sources)):
        problems.append(f"docs/architecture.md names the library {library}, which CMake does not define")
    for source in our_sources():
        if source.startswith("runtime/") and source.endswith(".cpp") and source not in in_a_library:
            problems.append(f"{source}: in no CMake library")
    return problems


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
    problems.extend(library_problems(layers, closure))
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
