"""The program's window as a screen reader reads it, through AT-SPI.

Runs the program on the display and the session bus it is given (the test
runs under xvfb-run and tests/support/with-bare-bus --accessibility, so the
session and accessibility buses are private ones) and checks what the tree
says: every field, list, spin button and the logbook is named by its label,
static labels are labelled-by relations, radio buttons are radio buttons,
group boxes carry their titles.

Usage: accessibility_tree_test.py PROGRAM
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

GUARD_SECONDS = 30


def wait_for(check, what):
    deadline = time.monotonic() + GUARD_SECONDS
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.05)
    raise SystemExit("FAIL: " + what)


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "kivro":
            return app
    return None


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def main():
    program = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="kivro-atspi-")
    profile = os.path.join(folder, "user.ini")
    with open(profile, "w") as f:
        f.write("[kivro]\nHostname=home\nDomain=example.test\n")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", KIVRO_PROFILE=profile,
               XDG_DATA_HOME=os.path.join(folder, "data"), HOME=folder, KIVRO_SECRETS="file",
               KIVRO_SERVICE_HOST="localhost", KIVRO_NET_TIMEOUT="5", LC_ALL="C")
    env.pop("QT_QPA_PLATFORM", None)
    errors = open(os.path.join(folder, "kivro.err"), "w")
    child = subprocess.Popen([program], env=env, stdout=errors, stderr=errors)
    failures = []
    try:
        app = wait_for(find_app, "the program never appeared on the accessibility bus")
        # The pages are there once the Status page's logbook is.
        wait_for(lambda: any(n.name == "Logbook" and n.getRole() == pyatspi.ROLE_TEXT for n in nodes(app)),
                 "the pages never appeared in the tree")
        tree = list(nodes(app))

        def expect(role, name, labelled=None):
            matches = [n for n in tree if n.getRole() == role and n.name == name]
            if not matches:
                failures.append("no %s named %r" % (role, name))
                return
            if labelled is not None and not any(labelled in labelled_by(n) for n in matches):
                failures.append("%r is not labelled by %r" % (name, labelled))

        # Fields named by their labels, static labels as labelled-by.
        for name in ("Login:", "Domain:", "at Address:", "has State:", "Logbook"):
            expect(pyatspi.ROLE_TEXT, name, labelled=name)
        expect(pyatspi.ROLE_PASSWORD_TEXT, "Password:", labelled="Password:")
        for name in ("Host:", "Group:", "Proxy:", "NAT:", "Local:"):
            expect(pyatspi.ROLE_TEXT, name)
        expect(pyatspi.ROLE_COMBO_BOX, "Local:")
        expect(pyatspi.ROLE_SPIN_BUTTON, "Repeat all")
        # Radio buttons are radio buttons; the check box stays one.
        for name in ("Host:", "Group:", "Proxy:", "NAT:", "Local:"):
            expect(pyatspi.ROLE_RADIO_BUTTON, name)
        expect(pyatspi.ROLE_CHECK_BOX, "Repeat all")
        # Group boxes carry their titles.
        titles = {n.name for n in tree}
        for title in ("ID", "Account", "My IP-Address", "Background", "Dynamic DNS Status"):
            if title not in titles:
                failures.append("no group titled %r" % title)
    finally:
        child.send_signal(signal.SIGTERM)
        try:
            code = child.wait(GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            child.kill()
            code = "killed"
        errors.close()
    if code != 0:
        failures.append("the program ended with %s: %s" % (code, open(os.path.join(folder, "kivro.err")).read()))
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("the accessibility tree reads as it should")


if __name__ == "__main__":
    main()
