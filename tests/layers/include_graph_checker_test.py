#!/usr/bin/env python3
"""The include graph check on a small planted tree: it passes the clean tree and names the
file and line of each planted fault."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import include_graph_test  # noqa: E402

# A tree shaped like ours: the generated product header, the port and its adapter, two
# folders of logic and the entry point.
CLEAN_TREE = {
    "CMakeLists.txt": "configure_file(product.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/product.h @ONLY)\n"
                      "add_library(tessaro_product INTERFACE)\n"
                      "add_subdirectory(system)\n",
    "system/CMakeLists.txt": "add_library(tessaro_system INTERFACE)\n",
    "system/port.h": "#pragma once\n",
    "system/win32/CMakeLists.txt": "add_library(tessaro_win32 adapter.cpp)\n"
                                   "target_link_libraries(tessaro_win32 PUBLIC tessaro_system)\n",
    "system/win32/adapter.h": '#pragma once\n#include "system/port.h"\n',
    "low/CMakeLists.txt": "add_library(tessaro_low low.cpp)\n"
                          "target_link_libraries(tessaro_low PUBLIC tessaro_system)\n",
    "low/low.h": '#pragma once\n#include "system/port.h"\n',
    "low/low.cpp": '#include "low/low.h"\n\n#include "generated_table.inc"\n',
    "high/CMakeLists.txt": "add_library(tessaro_high high.cpp)\n"
                           "target_link_libraries(tessaro_high PUBLIC tessaro_low\n"
                           "                                   tessaro_product)\n",
    "high/high.cpp": '#include "low/low.h"\n#include "product.h"\n',
    "entry/CMakeLists.txt": "add_library(tessaro_entry run.cpp)\n"
                            "target_link_libraries(tessaro_entry PUBLIC tessaro_high)\n",
    "entry/run.cpp": '#include "high/high.h"\n',
    "entry/main.cpp": '#include "entry/run.h"\n#include "system/win32/adapter.h"\n',
}


def plant(root: str, changes: dict[str, str]) -> pathlib.Path:
    """The clean tree with the changes, as src/ under root."""
    src = pathlib.Path(root) / "src"
    for path, text in {**CLEAN_TREE, **changes}.items():
        (src / path).parent.mkdir(parents=True, exist_ok=True)
        (src / path).write_text(text, encoding="utf-8")
    return src


class IncludeGraphTest(unittest.TestCase):
    def faults(self, changes: dict[str, str]) -> list[str]:
        with tempfile.TemporaryDirectory() as root:
            return include_graph_test.faults_of(plant(root, changes))

    def test_the_clean_tree_passes_and_its_graph_is_the_link_lists(self):
        self.assertEqual(self.faults({}), [])
        with tempfile.TemporaryDirectory() as root:
            graph = include_graph_test.read_graph(plant(root, {}))
        self.assertEqual({folder: set(depends) for folder, depends in graph.depends.items()},
                         {"": set(), "system": set(), "system/win32": {"system"}, "low": {"system"},
                          "high": {"low", ""}, "entry": {"high"}})

    def test_an_include_of_a_folder_not_linked_is_named_by_file_and_line(self):
        self.assertEqual(self.faults({"low/low.cpp": '#include "low/low.h"\n\n#include "high/high.h"\n'}),
                         ['src/low/low.cpp:3: low/ includes "high/high.h" of high/, '
                          "which src/low/CMakeLists.txt does not link"])

    def test_only_what_is_linked_directly_counts(self):
        # high/ links low/, which links system/: high/ may not include system/ for that.
        self.assertEqual(self.faults({"high/high.cpp": '#include "low/low.h"\n#include "product.h"\n'
                                                       '#include "system/port.h"\n'}),
                         ['src/high/high.cpp:3: high/ includes "system/port.h" of system/, '
                          "which src/high/CMakeLists.txt does not link"])

    def test_the_generated_header_needs_its_library(self):
        self.assertEqual(self.faults({"low/low.cpp": '#include "low/low.h"\n#include "product.h"\n'}),
                         ['src/low/low.cpp:2: low/ includes "product.h" of product.h, '
                          "which src/low/CMakeLists.txt does not link"])

    def test_a_folder_no_cmake_file_adds_is_a_fault(self):
        self.assertEqual(self.faults({"entry/run.cpp": '#include "high/high.h"\n#include "tools/pack.h"\n'}),
                         ['src/entry/run.cpp:2: includes "tools/pack.h" of a folder that no CMakeLists.txt adds'])

    def test_a_link_that_no_include_uses_is_a_fault(self):
        self.assertEqual(self.faults({"high/high.cpp": '#include "low/low.h"\n'}),
                         ["src/high/CMakeLists.txt:2: high/ links product.h but includes nothing of it"])

    def test_a_cycle_is_a_fault_even_when_every_include_is_linked(self):
        faults = self.faults({
            "low/CMakeLists.txt": "add_library(tessaro_low low.cpp)\n"
                                  "target_link_libraries(tessaro_low PUBLIC tessaro_system tessaro_high)\n",
            "low/low.cpp": '#include "low/low.h"\n#include "high/high.h"\n',
        })
        self.assertEqual(faults, ["src/low/CMakeLists.txt:2: a cycle: high/ -> low/ -> high/"])

    def test_only_the_entry_point_includes_the_adapter_even_when_linked(self):
        faults = self.faults({
            "high/CMakeLists.txt": "add_library(tessaro_high high.cpp)\n"
                                   "target_link_libraries(tessaro_high PUBLIC tessaro_low tessaro_product "
                                   "tessaro_win32)\n",
            "high/high.cpp": '#include "low/low.h"\n#include "product.h"\n\n#include "system/win32/adapter.h"\n',
        })
        self.assertIn('src/high/high.cpp:4: high/ includes "system/win32/adapter.h": only entry/ includes '
                      "the adapter", faults)


if __name__ == "__main__":
    unittest.main()
