#!/usr/bin/env python3
"""Keeps the folders of src/ in one chain: each folder includes only itself and the folders
built before it, in the order in which src/CMakeLists.txt adds them, and each folder's
libraries link what its files include.

  include_order_test.py SRC_DIR

Prints one line per fault (file:line and what is wrong) and exits 1 when there is any.
"""

import pathlib
import re
import sys

ADD_SUBDIRECTORY = re.compile(r"^\s*add_subdirectory\((\w+)\)", re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ADD_LIBRARY = re.compile(r"add_library\((\w+)")
LINK_LIBRARIES = re.compile(r"target_link_libraries\((\w+)([^)]*)\)", re.DOTALL)
SOURCE_SUFFIXES = {".h", ".cpp"}
# Generated headers that every folder may include: the build-time facts of the product.
GENERATED = {"product.h": "tessaro_product"}


def build_order(src: pathlib.Path) -> list[str]:
    return ADD_SUBDIRECTORY.findall((src / "CMakeLists.txt").read_text(encoding="utf-8"))


def libraries_of(folder: pathlib.Path) -> dict[str, set[str]]:
    """The folder's libraries, each with the libraries it links."""
    text = "\n".join(p.read_text(encoding="utf-8") for p in sorted(folder.rglob("CMakeLists.txt")))
    libraries = {name: set() for name in ADD_LIBRARY.findall(text)}
    for name, arguments in LINK_LIBRARIES.findall(text):
        if name in libraries:
            libraries[name].update(re.findall(r"\b(tessaro_\w+)", arguments))
    return libraries


def include_faults(src: pathlib.Path, order: list[str]) -> list[str]:
    """order is the build order: a folder may include those before it."""
    rank = {folder: i for i, folder in enumerate(order)}
    faults = []
    for folder in order:
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                where = f"{path.relative_to(src.parent)}:{number}"
                if target in GENERATED:
                    continue
                if "/" not in target:
                    # A name without a folder is a generated file of the folder itself.
                    continue
                included = target.split("/", 1)[0]
                if included not in rank:
                    faults.append(f'{where}: includes "{target}" of a folder that src/CMakeLists.txt does not add')
                elif rank[included] > rank[folder]:
                    faults.append(f'{where}: {folder}/ includes "{target}" of {included}/, which builds after it')
    return faults


def link_faults(src: pathlib.Path, order: list[str]) -> list[str]:
    """Every folder that a folder's files include is linked by one of the folder's libraries."""
    owner = {}
    linked_by_folder = {}
    for folder in order:
        libraries = libraries_of(src / folder)
        for library in libraries:
            owner[library] = folder
        linked_by_folder[folder] = set().union(*libraries.values()) if libraries else set()
    faults = []
    for folder in order:
        linked_folders = {owner.get(library) for library in linked_by_folder[folder]}
        needed = {}
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
                match = INCLUDE.match(line)
                if match and "/" in match.group(1):
                    needed.setdefault(match.group(1).split("/", 1)[0], f"{path.relative_to(src.parent)}:{number}")
        for included, where in sorted(needed.items()):
            if included != folder and included in owner.values() and included not in linked_folders:
                faults.append(f"{where}: {folder}/ includes {included}/ but src/{folder}/CMakeLists.txt links none of its libraries")
    return faults


def main() -> int:
    src = pathlib.Path(sys.argv[1]).resolve()
    order = build_order(src)
    faults = include_faults(src, order) + link_faults(src, order)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("one chain, top floor first: " + " -> ".join(reversed(order)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
