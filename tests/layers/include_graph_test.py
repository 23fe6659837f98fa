#!/usr/bin/env python3
"""Keeps the folders of src/ to the graph that their CMake files declare.

  include_graph_test.py SRC_DIR

A folder of the graph is a folder whose CMakeLists.txt adds libraries; it depends on the
folders whose libraries those libraries link. A header that a CMakeLists.txt generates with
configure_file (product.h) belongs to the libraries of that file. The checks:

- every include in a folder's files names the folder itself or a folder it depends on, and
  every dependency is used by some include (the table is the true graph, no more);
- the graph has no cycle;
- only the entry point (entry/) includes the adapter (system/win32/): its executables link
  the adapter in cmake/setup_executable.cmake, which is outside the folders' link lists.

Prints one line per fault (file:line and what is wrong) and exits 1 when there is any; on
success prints the graph, one folder a line, the ground floor first.
"""

import dataclasses
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ADD_LIBRARY = re.compile(r"^\s*add_library\((\w+)", re.MULTILINE)
LINK_LIBRARIES = re.compile(r"^\s*target_link_libraries\((\w+)([^)]*)\)", re.MULTILINE)
CONFIGURE_FILE = re.compile(r"^\s*configure_file\(\S+\s+\S*?([\w.]+)[\s)]", re.MULTILINE)
LIBRARY_NAME = re.compile(r"\b(tessaro_\w+)")
SOURCE_SUFFIXES = {".h", ".cpp"}
ENTRY_POINT = "entry"
ADAPTER = "system/win32"


@dataclasses.dataclass
class Graph:
    # Each folder (relative to src/, "" for src/ itself) with the folders it depends on, and
    # where its CMakeLists.txt declares each dependency ("src/driver/CMakeLists.txt:3").
    depends: dict[str, dict[str, str]]
    # Each folder's CMakeLists.txt, as a fault names it.
    cmake_file: dict[str, str]
    # Headers included without a folder, each with the folder whose CMakeLists.txt makes it.
    generated: dict[str, str]


def line_of(text: str, offset: int) -> int:
    return text.count("\n", 0, offset) + 1


def read_graph(src: pathlib.Path) -> Graph:
    cmake_files = {path.parent.relative_to(src).as_posix().removeprefix("."): path
                   for path in sorted(src.rglob("CMakeLists.txt"))}
    owner = {}
    generated = {}
    texts = {}
    for folder, path in cmake_files.items():
        texts[folder] = path.read_text(encoding="utf-8")
        for library in ADD_LIBRARY.findall(texts[folder]):
            owner[library] = folder
        for header in CONFIGURE_FILE.findall(texts[folder]):
            generated[header] = folder
    depends = {folder: {} for folder in texts if ADD_LIBRARY.search(texts[folder])}
    cmake_file = {folder: cmake_files[folder].relative_to(src.parent).as_posix() for folder in depends}
    for folder, text in texts.items():
        for match in LINK_LIBRARIES.finditer(text):
            if owner.get(match.group(1)) != folder:
                continue
            where = f"{cmake_file[folder]}:{line_of(text, match.start())}"
            for library in LIBRARY_NAME.findall(match.group(2)):
                linked = owner.get(library)
                if linked is not None and linked != folder:
                    depends[folder].setdefault(linked, where)
    return Graph(depends, cmake_file, generated)


def folder_of(include: str, graph: Graph) -> str | None:
    """The folder of the graph that holds the included file: the longest that prefixes it."""
    if "/" not in include:
        return graph.generated.get(include)
    parts = include.split("/")[:-1]
    for end in range(len(parts), 0, -1):
        candidate = "/".join(parts[:end])
        if candidate in graph.depends:
            return candidate
    return None


def name(folder: str, graph: Graph) -> str:
    if folder:
        return folder + "/"
    return ", ".join(sorted(header for header, owner in graph.generated.items() if owner == "")) or "src/"


def files_of(src: pathlib.Path, folder: str, graph: Graph):
    """The sources of a folder, without those of the folders of the graph inside it."""
    root = src / folder
    nested = [src / other for other in graph.depends if other != folder and (src / other).is_relative_to(root)]
    for path in sorted(root.rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and not any(path.is_relative_to(inner) for inner in nested):
            yield path


def include_faults(src: pathlib.Path, graph: Graph) -> list[str]:
    faults = []
    for folder, depends in graph.depends.items():
        used = set()
        for path in files_of(src, folder, graph):
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                include = match.group(1)
                where = f"{path.relative_to(src.parent)}:{number}"
                included = folder_of(include, graph)
                if included is None:
                    if "/" in include:
                        faults.append(f'{where}: includes "{include}" of a folder that no CMakeLists.txt adds')
                    # Otherwise a file that the folder's own build generates.
                    continue
                if included == folder:
                    continue
                if included == ADAPTER:
                    if folder != ENTRY_POINT:
                        faults.append(f'{where}: {name(folder, graph)} includes "{include}": only '
                                      f"{ENTRY_POINT}/ includes the adapter")
                    continue
                used.add(included)
                if included not in depends:
                    faults.append(f'{where}: {name(folder, graph)} includes "{include}" of '
                                  f"{name(included, graph)}, which {graph.cmake_file[folder]} does not link")
        for unused in sorted(set(depends) - used):
            faults.append(f"{depends[unused]}: {name(folder, graph)} links {name(unused, graph)} but includes "
                          "nothing of it")
    return faults


def cycle_faults(graph: Graph) -> list[str]:
    """One fault for each cycle that a depth-first walk closes."""
    faults = []
    done = set()
    path = []

    def walk(folder: str) -> None:
        path.append(folder)
        for linked in sorted(graph.depends[folder]):
            if linked in path:
                cycle = path[path.index(linked):] + [linked]
                faults.append(f"{graph.depends[folder][linked]}: a cycle: "
                              + " -> ".join(name(f, graph) for f in cycle))
            elif linked not in done:
                walk(linked)
        path.pop()
        done.add(folder)

    for folder in sorted(graph.depends):
        if folder not in done:
            walk(folder)
    return faults


def faults_of(src: pathlib.Path) -> list[str]:
    graph = read_graph(src)
    return cycle_faults(graph) + include_faults(src, graph)


def ground_floor_first(graph: Graph) -> list[str]:
    placed = []
    while len(placed) < len(graph.depends):
        ready = sorted(f for f, d in graph.depends.items() if f not in placed and set(d) <= set(placed))
        placed += ready
    return placed


def main() -> int:
    src = pathlib.Path(sys.argv[1]).resolve()
    faults = faults_of(src)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    graph = read_graph(src)
    for folder in ground_floor_first(graph):
        depends = graph.depends[folder]
        print(f"{name(folder, graph)} -> " + (", ".join(name(d, graph) for d in sorted(depends)) or "nothing"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
