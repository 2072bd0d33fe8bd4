# SPDX-License-Identifier: GPL-2.0-or-later
"""The layering check on small planted trees: each case plants a few sources
(and the folders' links, where it is about them), runs check_layering.py on
them as the test source.layering runs it on the tree, and compares the faults
it names, file, line and include, with the expected ones.

Usage: check_layering_test.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")

# name, {path: text}, folder links (None: not given), the expected faults.
CASES = [
    ("edges_of_the_table_pass", {
        "state/client_state.h": '#include "platform/base/platform_types.h"\n#include "state/state_lock.h"\n',
        "ui/main_window.cpp": '#include "update/update_worker.h"\n#include <cstdio>\n',
        "platform/pm-qt/widgets.cpp": '#include <QWidget>\n#include <QtCore/QObject>\n#include "platform/pm/display.h"\n',
        "resources/lang/049/german_resources.cpp": '#include "platform/pm/resource_types.h"\n',
    }, None, []),
    ("single_header_edge_allows_that_header_only", {
        "state/client_state.h": '#include "resources/resource_ids.h"\n#include "resources/program_resources.h"\n',
    }, None, ['state/client_state.h:2: includes "resources/program_resources.h", but state may not use resources']),
    ("header_only_edge_is_named", {
        "state/client_state.h": '#pragma once\n#include "platform/pm/pm_types.h"\n',
    }, None, ['state/client_state.h:2: includes "platform/pm/pm_types.h", but state may not use platform/pm']),
    ("upward_edge_is_named", {
        "protocol/update_request.cpp": '#include "protocol/update_request.h"\n  #  include "ui/main_window.h"\n',
    }, None, ['protocol/update_request.cpp:2: includes "ui/main_window.h", but protocol may not use ui']),
    ("folder_is_not_its_prefix_sibling", {
        "platform/pm/frame.cpp": '#include "platform/pm-qt/layout.h"\n',
    }, None, ['platform/pm/frame.cpp:1: includes "platform/pm-qt/layout.h", but platform/pm may not use platform/pm-qt']),
    ("subfolder_belongs_to_its_folder", {
        "resources/lang/049/german_resources.cpp": '#include "ui/main_window.h"\n',
    }, None, ['resources/lang/049/german_resources.cpp:1: includes "ui/main_window.h", but resources may not use ui']),
    ("qt_header_outside_the_display_module_is_named", {
        "ui/status_page.cpp": "#include <QWidget>\n",
        "platform/pm/display_loader.cpp": "#include <cstring>\n#include <QtCore/QObject>\n",
    }, None, [
        "platform/pm/display_loader.cpp:2: includes <QtCore/QObject>, a Qt header outside platform/pm-qt",
        "ui/status_page.cpp:1: includes <QWidget>, a Qt header outside platform/pm-qt",
    ]),
    ("include_not_from_the_top_is_named", {
        "update/log_result.cpp": '#include "log_result.h"\n',
    }, None, ['update/log_result.cpp:1: includes "log_result.h", which names no folder of the table '
              '(includes start at the top of the tree)']),
    ("folder_missing_from_the_table_is_named", {
        "platform/audio/beep.cpp": '#include "platform/base/beep.h"\n',
    }, None, ["platform/audio: a folder of sources that the table does not list"]),
    ("edge_without_a_link_is_named", {
        "resources/dialog_styles.h": '#include "platform/pm/pm_types.h"\n',
    }, "resources: \n", ["table: resources may use platform/pm, but no library of resources links one of platform/pm"]),
    ("edge_linked_through_another_library_passes", {
        "protocol/service_connection.cpp": '#include "platform/base/diagnose.h"\n',
    }, "protocol: state platform/https platform/net\nstate: platform/base platform/profile platform/secrets resources\n", []),
    ("single_header_edge_without_a_link_is_named", {
        "state/client_state.h": '#include "resources/resource_ids.h"\n',
    }, "state: platform/base platform/profile platform/secrets\n",
     ["table: state may use resources/resource_ids.h, but no library of state links one of resources"]),
]


def plant(top, files):
    for path, text in files.items():
        os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(top, path), "w", encoding="utf-8") as f:
            f.write(text)


class CheckLayeringTest(unittest.TestCase):
    def test_planted_trees(self):
        for name, files, links, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="kivro-layering-") as top:
                plant(top, files)
                command = [sys.executable, CHECKER, top]
                if links is not None:
                    links_file = os.path.join(top, "folder_links.txt")
                    with open(links_file, "w", encoding="utf-8") as f:
                        f.write(links)
                    command.append(links_file)
                run = subprocess.run(command, capture_output=True, text=True, check=False)
                if expected:
                    self.assertEqual(run.returncode, 1, run.stdout)
                    self.assertEqual(run.stdout.splitlines(), expected)
                else:
                    self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
