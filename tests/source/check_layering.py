#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the includes of the program's folders against its layering.

Every library exports the top of the tree as its include root, so an include
from a folder that the library does not link still compiles. This check reads
every '#include "..."' of the program's folders and names each one from a
folder that ALLOWED does not give the including file's folder, and each Qt
header outside platform/pm-qt. Given the folders' links as the build has them
(LINKS_FILE, written by tests/source/CMakeLists.txt), it also names each edge
of ALLOWED that no library of the folder links, directly or through another.

Usage: check_layering.py SOURCE_DIR [LINKS_FILE]
Every fault is one line on standard output; the exit code is 1 when there is one.
"""

import os
import re
import sys

# The folders whose sources each folder may include, besides its own, or a
# single header of a folder where only that header may be used. Each edge is a
# link in the folder's CMakeLists.txt (or one of a library it links).
ALLOWED = {
    "platform/base": [],
    "platform/net": ["platform/base"],
    "platform/profile": ["platform/base"],
    "platform/secrets": ["platform/base"],
    # The loader links the network layer for the deadline and the close; the
    # module itself (kivro-https.so) includes only its own folder.
    "platform/https": ["platform/net", "platform/base"],
    "platform/pm": ["platform/base"],
    # The display module speaks the window system's types and interface
    # (kivro_pm_headers) and never links the window system itself.
    "platform/pm-qt": ["platform/pm", "platform/base"],
    # The ids are numbers without includes (kivro_resource_ids); the rest of
    # resources/ is data in the window system's types.
    "state": ["resources/resource_ids.h", "platform/profile", "platform/secrets", "platform/base"],
    "protocol": ["state", "platform/https", "platform/net", "platform/base"],
    "update": ["protocol", "state", "resources/resource_ids.h", "platform/pm", "platform/https", "platform/net",
               "platform/base"],
    # Resources are data in the window system's types (kivro_pm_headers).
    "resources": ["platform/pm"],
    "ui": ["update", "protocol", "state", "resources", "platform/pm", "platform/net", "platform/profile",
           "platform/base"],
    "tools/update-service": [],
}

# The only folder that may include Qt's headers.
QT_FOLDER = "platform/pm-qt"

SOURCE_SUFFIXES = (".h", ".c", ".cpp")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]*)"')
ANGLE_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]*)>")
# <QWidget>, <QtCore/QObject>, <QtWidgets>.
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*(/|$)|Q[A-Z][A-Za-z]*$)")


def folder_of(path):
    """The folder of the table that holds path (relative to the top), or None."""
    for folder in ALLOWED:
        if path.startswith(folder + "/"):
            return folder
    return None


def sources_of(top, folder):
    """The sources under folder, as paths relative to top, in a stable order."""
    found = []
    for root, dirs, files in os.walk(os.path.join(top, folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(root, name), top))
    return found


def include_faults(top, path):
    """One line for each include of the file at path that breaks the layering."""
    folder = folder_of(path)
    faults = []
    with open(os.path.join(top, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, start=1):
            where = f"{path}:{number}"
            quoted = QUOTED_INCLUDE.match(line)
            if quoted:
                included = quoted.group(1)
                target = folder_of(included)
                if target is None:
                    faults.append(f'{where}: includes "{included}", which names no folder of the table '
                                  f'(includes start at the top of the tree)')
                elif target != folder and target not in ALLOWED[folder] and included not in ALLOWED[folder]:
                    faults.append(f'{where}: includes "{included}", but {folder} may not use {target}')
            angle = ANGLE_INCLUDE.match(line)
            if angle and QT_HEADER.match(angle.group(1)) and folder != QT_FOLDER:
                faults.append(f"{where}: includes <{angle.group(1)}>, a Qt header outside {QT_FOLDER}")
    return faults


def unlisted_folders(top):
    """Folders of sources under platform/ and tools/ that the table does not list."""
    faults = []
    for parent in ("platform", "tools"):
        if not os.path.isdir(os.path.join(top, parent)):
            continue
        for name in sorted(os.listdir(os.path.join(top, parent))):
            folder = f"{parent}/{name}"
            if folder not in ALLOWED and sources_of(top, folder):
                faults.append(f"{folder}: a folder of sources that the table does not list")
    return faults


def read_links(links_file):
    """{folder: [folders its libraries link]} from lines "folder: folder ..."."""
    links = {}
    with open(links_file, encoding="utf-8") as lines:
        for line in lines:
            if ":" in line:
                folder, linked = line.split(":", 1)
                links[folder.strip()] = linked.split()
    return links


def reached_from(links, folder):
    """The folders that folder's libraries link, directly or through others."""
    reached = set()
    pending = list(links.get(folder, []))
    while pending:
        next_folder = pending.pop()
        if next_folder not in reached:
            reached.add(next_folder)
            pending.extend(links.get(next_folder, []))
    return reached


def unlinked_edges(links):
    """One line for each edge of the table that no link backs. Folders that
    have no library in this build (links lacks them) are not judged."""
    faults = []
    for folder, used in ALLOWED.items():
        if folder not in links:
            continue
        reached = reached_from(links, folder)
        for edge in used:
            target = folder_of(edge) or edge
            if target not in reached:
                faults.append(f"table: {folder} may use {edge}, but no library of {folder} links one of "
                              f"{target}")
    return faults


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: check_layering.py SOURCE_DIR [LINKS_FILE]", file=sys.stderr)
        return 2
    top = argv[1]
    faults = unlisted_folders(top)
    count = 0
    for folder in ALLOWED:
        for path in sources_of(top, folder):
            count += 1
            faults.extend(include_faults(top, path))
    if len(argv) == 3:
        faults.extend(unlinked_edges(read_links(argv[2])))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{count} files keep the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
