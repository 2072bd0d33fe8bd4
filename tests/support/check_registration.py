# SPDX-License-Identifier: GPL-2.0-or-later
"""Every GoogleTest case of the build tree has a CTest entry of its own.

Reads the tree's entries (ctest --show-only=json-v1), and for every test
executable that an entry runs with --gtest_filter, the cases the executable
lists itself: each case must be the exact filter of at least one entry, and
no entry may stand for an executable that could not list its cases. An
executable not built in this tree (a build of only some tests) is left to its
own failing entries.

Usage: check_registration.py BUILD_DIR
"""
import json
import os
import re
import subprocess
import sys


def listed_cases(executable):
    listing = subprocess.run([executable, "--gtest_list_tests"], capture_output=True, text=True,
                             check=True).stdout
    cases, suite = [], ""
    for line in listing.splitlines():
        line = line.split("#", 1)[0].rstrip()
        if not line:
            continue
        if line.startswith(" "):
            case = suite + line.strip()
            if "DISABLED_" not in case:
                cases.append(case)
        else:
            suite = line
    return cases


def main():
    build = sys.argv[1]
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                           text=True, check=True).stdout
    entries = {}
    problems = []
    for test in json.loads(shown).get("tests", []):
        name = test["name"]
        if name.endswith(".list_cases"):
            problems.append(f"{name}: the executable did not list its cases")
        command = test.get("command", [])
        for i, word in enumerate(command):
            match = re.fullmatch(r"--gtest_filter=(.*)", word)
            if match and i > 0:
                entries.setdefault(command[i - 1], set()).add(match.group(1))
    if not entries:
        problems.append("no entry runs a GoogleTest executable")
    for executable, filters in sorted(entries.items()):
        if not os.path.exists(executable):
            continue
        missing = [case for case in listed_cases(executable) if case not in filters]
        for case in missing:
            problems.append(f"{executable}: {case} is in no entry of its own")
        print(f"{executable}: {len(filters)} filters")
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
