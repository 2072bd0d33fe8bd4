# SPDX-License-Identifier: GPL-2.0-or-later
"""The program's window as a screen reader reads it, through AT-SPI.

Runs the program on the display and the session bus it is given (the test
runs under xvfb-run and tests/support/with-bare-bus --accessibility, so the
session and accessibility buses are private ones), once in English and once in
German, and reads the tree back as a table: each control's role, name, the
labels it is labelled by and the group panel that holds it, in the tree's
order, which is the order a reader meets them on the screen. A field that a
button labels is labelled by a hidden label of the button's text, which the
table shows before the field.

Usage: accessibility_tree_test.py PROGRAM LOCPATH
"""
import difflib
import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

GUARD_SECONDS = 30

# The roles of the controls a reader announces; Qt's inner fillers, scroll
# bars and list items are left out.
ROLES = {
    pyatspi.ROLE_PANEL: "panel",
    pyatspi.ROLE_LABEL: "label",
    pyatspi.ROLE_TEXT: "text",
    pyatspi.ROLE_PASSWORD_TEXT: "password",
    pyatspi.ROLE_RADIO_BUTTON: "radio",
    pyatspi.ROLE_CHECK_BOX: "check",
    pyatspi.ROLE_COMBO_BOX: "combo",
    pyatspi.ROLE_SPIN_BUTTON: "spin",
    pyatspi.ROLE_PUSH_BUTTON: "button",
    pyatspi.ROLE_PAGE_TAB: "tab",
}


def page(group_rows):
    """Rows (role, name, labelled by, panel) from (panel, [(role, name, labels)])."""
    rows = []
    for panel, controls in group_rows:
        if panel:
            rows.append(("panel", panel, "", ""))
        rows += [(role, name, labels, panel) for role, name, labels in controls]
    return rows


def labelled(role, name, label=None):
    """A field and the label before it: a static text, or a button's hidden one."""
    label = name if label is None else label
    return [("label", label, ""), (role, name, label)]


ENGLISH = page([
    ("", [("tab", "User Info", ""), ("tab", "Host Info", ""), ("tab", "Status Info", ""), ("tab", "Service Info", ""),
          ("button", "Scroll Left", ""), ("button", "Scroll Right", "")]),
    ("ID", labelled("text", "Login:") + labelled("password", "Password:")),
    ("Account", [("radio", "Host:", "")] + labelled("text", "Host:") +
     labelled("text", "Domain:") + [("radio", "Group:", "")] + labelled("text", "Group:")),
    ("My IP-Address", [("radio", "Proxy:", "")] + labelled("text", "Proxy:") +
     [("radio", "NAT:", "")] + labelled("text", "NAT:") +
     [("radio", "Local:", "")] + labelled("combo", "Local:") + labelled("text", "Local:")),
    ("Background", [("check", "Repeat all", ""), ("label", "Repeat all", ""),
                    ("spin", "Repeat all minutes", "Repeat all|minutes"), ("label", "minutes", "")]),
    ("", [("button", "<Back", ""), ("button", "Next >", ""), ("button", "Help", "")]),
    ("Dynamic DNS Status", labelled("text", "Host:") + labelled("text", "at Address:") +
     labelled("text", "has State:")),
    ("", labelled("text", "Logbook") + [("button", "<Back", ""), ("button", "Update", ""), ("button", "Help", "")]),
    # A list is named by its value, and labelled by the text before it; the
    # note under the fields is empty while there is nothing to say.
    ("Update Service", [("label", "Provider:", ""), ("combo", "Our own service", "Provider:")] +
     labelled("text", "Server:") + labelled("text", "Path:") + [("check", "HTTPS (encrypted)", "")] +
     labelled("text", "Check-ip page:") + [("label", "IP version:", ""), ("combo", "IPv4 only", "IP version:"),
                                           ("label", "", "")]),
    ("", [("button", "<Back", ""), ("button", "Help", ""),
          ("button", "Cancel", ""), ("button", "Next >", ""), ("button", "Help", "")]),
])

GERMAN = page([
    ("", [("tab", "Benutzer", ""), ("tab", "Rechner", ""), ("tab", "Status", ""), ("tab", "Dienst", ""),
          ("button", "Nach links scrollen", ""), ("button", "Nach rechts scrollen", "")]),
    ("Zugang", labelled("text", "Benutzer:") + labelled("password", "Kennwort:")),
    ("Eintrag", [("radio", "Rechner:", "")] + labelled("text", "Rechner:") +
     labelled("text", "Domäne:") + [("radio", "Gruppe:", "")] + labelled("text", "Gruppe:")),
    ("Meine IP-Adresse", [("radio", "Proxy:", "")] + labelled("text", "Proxy:") +
     [("radio", "NAT:", "")] + labelled("text", "NAT:") +
     [("radio", "Lokal:", "")] + labelled("combo", "Lokal:") + labelled("text", "Lokal:")),
    ("Hintergrund", [("check", "Alle", ""), ("label", "Alle", ""),
                     ("spin", "Alle Minuten", "Alle|Minuten"), ("label", "Minuten", "")]),
    ("", [("button", "<Zurück", ""), ("button", "Weiter >", ""), ("button", "Hilfe", "")]),
    ("Dynamisches DNS", labelled("text", "Rechner:") + labelled("text", "mit Adresse:") +
     labelled("text", "hat Status:")),
    ("", labelled("text", "Protokoll") + [("button", "<Zurück", ""), ("button", "Senden", ""), ("button", "Hilfe", "")]),
    ("Aktualisierungsdienst", [("label", "Anbieter:", ""), ("combo", "Unser eigener Dienst", "Anbieter:")] +
     labelled("text", "Server:") + labelled("text", "Pfad:") + [("check", "HTTPS (verschlüsselt)", "")] +
     labelled("text", "Prüfseite:") + [("label", "IP-Version:", ""), ("combo", "Nur IPv4", "IP-Version:"),
                                       ("label", "", "")]),
    ("", [("button", "<Zurück", ""), ("button", "Hilfe", ""),
          ("button", "Beenden", ""), ("button", "Weiter >", ""), ("button", "Hilfe", "")]),
])

# Fields that only show: read-only, never also editable, and reached with Tab.
DISPLAY_FIELDS = {
    "C": ["Proxy:", "NAT:", "Local:", "Host:", "at Address:", "has State:"],
    "de_DE.UTF-8": ["Proxy:", "NAT:", "Lokal:", "Rechner:", "mit Adresse:", "hat Status:"],
}
STATUS_FIELDS = {"C": ["Host:", "at Address:", "has State:"],
                 "de_DE.UTF-8": ["Rechner:", "mit Adresse:", "hat Status:"]}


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


def nodes(node, panel=""):
    """Each node with the name of the nearest panel above it."""
    yield node, panel
    inner = node.name if node.getRole() == pyatspi.ROLE_PANEL else panel
    for child in node:
        if child is not None:
            yield from nodes(child, inner)


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return "|".join(names)


def row(node, panel):
    role = ROLES[node.getRole()]
    if role == "panel":
        return (role, node.name, "", "")
    return (role, node.name, labelled_by(node), panel)


def read_tree(program, locpath, language, failures):
    folder = tempfile.mkdtemp(prefix="kivro-atspi-")
    profile = os.path.join(folder, "user.ini")
    with open(profile, "w") as f:
        f.write("[kivro]\nHostname=home\nDomain=example.test\n")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", KIVRO_PROFILE=profile,
               XDG_DATA_HOME=os.path.join(folder, "data"), HOME=folder, KIVRO_SECRETS="file",
               KIVRO_SERVICE_HOST="localhost", KIVRO_NET_TIMEOUT="5", LC_ALL=language, LOCPATH=locpath)
    env.pop("QT_QPA_PLATFORM", None)
    errors = open(os.path.join(folder, "kivro.err"), "w")
    child = subprocess.Popen([program], env=env, stdout=errors, stderr=errors)
    try:
        app = wait_for(find_app, "the program never appeared on the accessibility bus")
        # The pages are there once the Status page's fields and logbook are.
        wait_for(lambda: sum(n.getRole() == pyatspi.ROLE_TEXT for n, _ in nodes(app)) >= 11,
                 "the pages never appeared in the tree")
        tree = list(nodes(app))
        frames = [n for n, _ in tree if n.getRole() == pyatspi.ROLE_FRAME]
        if [f.name for f in frames] != ["Ovinta Client"]:
            failures.append("%s: the main window is not the one frame: %r" % (language, [f.name for f in frames]))
        for node, _ in tree:
            states = node.getState()
            if states.contains(pyatspi.STATE_EDITABLE) and states.contains(pyatspi.STATE_READ_ONLY):
                failures.append("%s: %r is read-only and editable" % (language, node.name))
        texts = [n for n, _ in tree if n.getRole() == pyatspi.ROLE_TEXT]
        for name in DISPLAY_FIELDS[language]:
            if not any(n.name == name and n.getState().contains(pyatspi.STATE_READ_ONLY) for n in texts):
                failures.append("%s: no read-only field %r" % (language, name))
        for name in STATUS_FIELDS[language]:
            if not any(n.name == name and n.getState().contains(pyatspi.STATE_FOCUSABLE) for n in texts):
                failures.append("%s: the Status page's %r cannot take the focus" % (language, name))
        return [row(n, panel) for n, panel in tree if n.getRole() in ROLES]
    finally:
        child.send_signal(signal.SIGTERM)
        try:
            code = child.wait(GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            child.kill()
            code = "killed"
        errors.close()
        if code != 0:
            failures.append("%s: the program ended with %s: %s" %
                            (language, code, open(os.path.join(folder, "kivro.err")).read()))


def format_rows(rows):
    return ["%-13s %-20r labelled by %-22r in %r" % r for r in rows]


def main():
    program, locpath = sys.argv[1], sys.argv[2]
    failures = []
    for language, expected in (("C", ENGLISH), ("de_DE.UTF-8", GERMAN)):
        rows = read_tree(program, locpath, language, failures)
        if rows != expected:
            diff = difflib.unified_diff(format_rows(expected), format_rows(rows), "expected", "read back", lineterm="")
            failures.append("%s: the tree reads otherwise:\n%s" % (language, "\n".join(diff)))
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("the accessibility tree reads as it should, in English and German")


if __name__ == "__main__":
    main()
