# SPDX-License-Identifier: GPL-2.0-or-later
"""A hidden start whose tray comes later is still reachable from it.

Runs the program with /HIDE on the display it is given and a private, bare
session bus of its own, with no tray on either. Once the program has said
that there is no tray, a StatusNotifierWatcher with a host comes up on the
bus (as a panel that starts after autostart would): the program must
register its item with it, and the item's Activate must open the window.

With "host-later" the watcher comes first without a host, and its host
registers afterwards (StatusNotifierHostRegistered).

Usage: late_tray_test.py PROGRAM BARE_BUS_CONF [host-later]
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

GUARD_SECONDS = 30

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def fail(what):
    raise SystemExit("FAIL: " + what)


def wait_for(check, what, context=None):
    deadline = time.monotonic() + GUARD_SECONDS
    while time.monotonic() < deadline:
        if context is not None:
            while context.iteration(False):
                pass
        found = check()
        if found:
            return found
        time.sleep(0.02)
    fail(what)


def window_viewable(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"%s"' % title not in line:
            continue
        window = line.split()[0]
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        if "Map State: IsViewable" in info:
            return True
    return False


def main():
    program, bare_bus_conf = sys.argv[1], sys.argv[2]
    host_later = len(sys.argv) > 3 and sys.argv[3] == "host-later"
    host = {"registered": not host_later, "asked_without": 0}
    bus_daemon = subprocess.Popen(
        ["dbus-daemon", "--config-file=" + bare_bus_conf, "--nofork", "--print-address=1"],
        stdout=subprocess.PIPE, text=True)
    address = bus_daemon.stdout.readline().strip()
    if not address:
        fail("the private bus did not start")
    work = tempfile.mkdtemp(prefix="kivro-late-tray-")
    profile = os.path.join(work, "user.ini")
    with open(profile, "w") as f:
        f.write("[kivro]\nHostname=home\nDomain=example.test\n")
    env = {
        "HOME": work,
        "KIVRO_PROFILE": profile,
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_RUNTIME_DIR": work,
        "KIVRO_SECRETS": "file",
        "KIVRO_SERVICE_HOST": "localhost",
        "LC_ALL": "C",
        "DISPLAY": os.environ["DISPLAY"],
        "DBUS_SESSION_BUS_ADDRESS": address,
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
    }
    for name in ("XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    err_path = os.path.join(work, "kivro.err")
    err = open(err_path, "w")
    child = subprocess.Popen([program, "/HIDE"], env=env, stderr=err, stdout=err)
    try:
        wait_for(lambda: "no system tray" in open(err_path).read(), "the hidden start did not say it has no tray")
        if window_viewable("Ovinta Client"):
            fail("the hidden start showed its window")

        # The panel comes up: a watcher with its host on the bus.
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        items = []

        def call(connection, sender, path, interface, method, parameters, invocation):
            if method == "RegisterStatusNotifierItem":
                service = parameters.unpack()[0]
                items.append((sender, service if service.startswith("/") else "/StatusNotifierItem"))
            invocation.return_value(None)

        def get_property(connection, sender, path, interface, name):
            if name == "IsStatusNotifierHostRegistered" and not host["registered"]:
                host["asked_without"] += 1
            values = {
                "RegisteredStatusNotifierItems": GLib.Variant("as", [s for s, _ in items]),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", host["registered"]),
                "ProtocolVersion": GLib.Variant("i", 0),
            }
            return values[name]

        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        bus.register_object("/StatusNotifierWatcher", node.interfaces[0], call, get_property, None)
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                      GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 0)), None, Gio.DBusCallFlags.NONE,
                      -1, None)
        context = GLib.MainContext.default()
        if host_later:
            # No host yet: the program finds none, and registers nothing;
            # then the host comes.
            wait_for(lambda: host["asked_without"], "the program did not look at the watcher that came", context)
            if items:
                fail("the program registered its item with a watcher without a host")
            host["registered"] = True
            bus.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                            "StatusNotifierHostRegistered", None)
        wait_for(lambda: items, "the program did not register its item with the watcher that came", context)
        sender, path = items[0]
        props = bus.call_sync(sender, path, "org.freedesktop.DBus.Properties", "GetAll",
                              GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), None,
                              Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        if props.get("Title") != "Ovinta Client":
            fail("the item's title is %r" % props.get("Title"))
        if not props.get("IconPixmap"):
            fail("the item has no icon")
        # The user clicks the icon.
        bus.call_sync(sender, path, "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (10, 10)), None,
                      Gio.DBusCallFlags.NONE, -1, None)
        wait_for(lambda: window_viewable("Ovinta Client"), "the item's Activate did not open the window", context)
        child.send_signal(signal.SIGTERM)
        code = child.wait(timeout=GUARD_SECONDS)
        if code != 0:
            fail("the program ended with %d" % code)
        print("PASS: the late tray took the item and opened the window")
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        bus_daemon.terminate()
        bus_daemon.wait()
        err.close()
        sys.stderr.write(open(err_path).read())


if __name__ == "__main__":
    main()
