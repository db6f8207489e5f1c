#!/usr/bin/python3
"""Drives the real Direri program from outside.

  direri_driver.py signals <Direri>   offscreen, no D-Bus session: SIGTERM, then SIGINT, each
                                      ends a running Direri with status 0.
  direri_driver.py tray <Direri>      under a private session bus (dbus-run-session): starts
                                      Xvfb and a stand-in tray host, waits for Direri's item to
                                      register, restarts the host and waits for the item to
                                      register again, finds "Quit Direri" in the item's exported
                                      menu, clicks it, and expects status 0.
  direri_driver.py watcher            the stand-in tray host (run by `tray`): claims
                                      org.kde.StatusNotifierWatcher and prints one line per item
                                      that registers.
Every wait has a deadline of seconds and ends with a message saying what did not happen.
"""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

READY_LINE = "Direri is running"
NO_TRAY_LINE = "No system tray available: Direri runs without its status item"
QUIT_TITLE = "Quit Direri"
DEADLINE_SECONDS = 30

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
INTROSPECTABLE_INTERFACE = "org.freedesktop.DBus.Introspectable"

# Qt reads the host's property through an interface it builds from introspection, so the
# stand-in host describes its properties there too.
WATCHER_INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class Failure(Exception):
    pass


class LineReader:
    """Lines of a child's output, read as they come, with a deadline."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.buffer = b""
        self.lines = []
        self.closed = False

    def wait_for(self, predicate, what, seconds=DEADLINE_SECONDS):
        deadline = time.monotonic() + seconds
        seen = 0
        while True:
            for line in self.lines[seen:]:
                if predicate(line):
                    return line
            seen = len(self.lines)
            if self.closed:
                raise Failure(f"{what}: the output ended first\n{self.text()}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"{what}: nothing after {seconds} s\n{self.text()}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self._read()

    def drain(self):
        while not self.closed:
            self._read()

    def _read(self):
        chunk = os.read(self.fd, 65536)
        if not chunk:
            self.closed = True
            if self.buffer:
                self.lines.append(self.buffer.decode(errors="replace"))
            return
        self.buffer += chunk
        *complete, self.buffer = self.buffer.split(b"\n")
        self.lines.extend(part.decode(errors="replace") for part in complete)

    def text(self):
        return "\n".join(self.lines)


def with_leak_suppressions(env):
    """The environment for Direri: leak reports skip what Qt's own libraries keep till exit."""
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan_qt.supp")
    options = env.get("LSAN_OPTIONS", "")
    env["LSAN_OPTIONS"] = (options + ":" if options else "") + "suppressions=" + suppressions
    return env


def in_home(env, home):
    """The environment with `home` as HOME and every XDG base folder left to default under it."""
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
        env.pop(name, None)
    env["HOME"] = home
    return env


def start(argv, env):
    process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    return process, LineReader(process.stdout)


def finish(process, output, what):
    """Waits for the exit status; a child still running at the deadline is killed."""
    try:
        status = process.wait(timeout=DEADLINE_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        output.drain()
        raise Failure(f"{what}: still running after {DEADLINE_SECONDS} s\n{output.text()}")
    output.drain()
    return status


def expect_line(output, line, what):
    output.wait_for(lambda seen: seen == line, what)


def run_signals(binary):
    with tempfile.TemporaryDirectory(prefix="direri-signals-") as home:
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        env["QT_QPA_PLATFORM"] = "offscreen"
        # No session bus: the address names a socket that does not exist.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(home, "no-bus")
        env["XDG_RUNTIME_DIR"] = home
        in_home(env, home)
        for number, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT")):
            process, output = start([binary], with_leak_suppressions(env))
            try:
                expect_line(output, READY_LINE, f"{name} run: the ready line")
                if NO_TRAY_LINE not in output.lines:
                    raise Failure(f"{name} run: no line about the missing tray\n{output.text()}")
                process.send_signal(number)
                status = finish(process, output, f"{name} run")
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            if status != 0:
                raise Failure(f"{name} run: exit status {status}, want 0\n{output.text()}")
            if f"Received {name}: quitting Direri" not in output.lines:
                raise Failure(f"{name} run: the signal was not reported\n{output.text()}")
            print(f"ok: {name} ends Direri with status 0")


def start_xvfb():
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + DEADLINE_SECONDS
    while not number.endswith(b"\n"):
        left = deadline - time.monotonic()
        ready, _, _ = select.select([read_end], [], [], max(left, 0))
        if not ready:
            process.kill()
            raise Failure(f"Xvfb gave no display number within {DEADLINE_SECONDS} s")
        chunk = os.read(read_end, 64)
        if not chunk:
            raise Failure(f"Xvfb ended before it was ready (status {process.wait()})")
        number += chunk
    os.close(read_end)
    return process, ":" + number.decode().strip()


def find_entry(layout, label):
    """The id of the entry whose label is `label` in a GetLayout tree: (id, properties, children)."""
    entry_id, properties, children = layout
    if str(properties.get("label", "")).replace("_", "") == label:
        return int(entry_id)
    for child in children:
        found = find_entry(child, label)
        if found is not None:
            return found
    return None


def run_tray(binary):
    import dbus

    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise Failure("no session bus: run under dbus-run-session")
    bus = dbus.SessionBus()
    xvfb, display = start_xvfb()
    watcher = process = None
    try:
        watcher, watcher_output = start([sys.executable, os.path.abspath(__file__), "watcher"],
                                        dict(os.environ))
        expect_line(watcher_output, "watcher ready", "the stand-in tray host")

        with tempfile.TemporaryDirectory(prefix="direri-tray-") as home:
            env = dict(os.environ)
            env.pop("WAYLAND_DISPLAY", None)
            env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
            in_home(env, home)
            env.pop("QT_QPA_PLATFORMTHEME", None)
            process, output = start([binary], with_leak_suppressions(env))
            watcher_output.wait_for(lambda line: line.startswith("registered "),
                                    "Direri's item registering with the tray host")
            expect_line(output, READY_LINE, "the ready line")
            if NO_TRAY_LINE in output.lines:
                raise Failure(f"Direri saw no tray although one runs\n{output.text()}")

            # The tray host restarts: the item registers with the new one.
            watcher.terminate()
            watcher.wait(timeout=DEADLINE_SECONDS)
            watcher, watcher_output = start(
                [sys.executable, os.path.abspath(__file__), "watcher"], dict(os.environ))
            expect_line(watcher_output, "watcher ready", "the restarted tray host")
            registered = watcher_output.wait_for(
                lambda line: line.startswith("registered "),
                "Direri's item registering again with the restarted tray host")
            _, service, item_path = registered.split(" ")

            item = bus.get_object(service, item_path)
            menu_path = item.Get(ITEM_INTERFACE, "Menu", dbus_interface=PROPERTIES_INTERFACE)
            menu = bus.get_object(service, menu_path)
            _, layout = menu.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                                       dbus_interface=MENU_INTERFACE)
            quit_id = find_entry(layout, QUIT_TITLE)
            if quit_id is None:
                raise Failure(f"no {QUIT_TITLE!r} entry in the item's menu: {layout!r}")
            menu.Event(dbus.Int32(quit_id), "clicked", dbus.Int32(0, variant_level=1),
                       dbus.UInt32(0), dbus_interface=MENU_INTERFACE)
            status = finish(process, output, "after the menu's quit entry")
            if status != 0:
                raise Failure(f"exit status {status} after the quit entry, want 0\n{output.text()}")
            print(f"ok: item {service}{item_path} registered; {QUIT_TITLE!r} ends Direri with "
                  "status 0")
    finally:
        for child in (process, watcher, xvfb):
            if child is not None and child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=DEADLINE_SECONDS)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()


def run_watcher():
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    class Watcher(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, WATCHER_PATH)
            self.items = []

        @dbus.service.method(WATCHER_INTERFACE, in_signature="s", out_signature="",
                             sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            # Either a bus name (the item at the usual path) or an object path on the sender.
            if service.startswith("/"):
                name, path = sender, service
            else:
                name, path = service, "/StatusNotifierItem"
            self.items.append(name + path)
            print(f"registered {name} {path}", flush=True)
            self.StatusNotifierItemRegistered(name + path)

        @dbus.service.method(WATCHER_INTERFACE, in_signature="s", out_signature="")
        def RegisterStatusNotifierHost(self, service):
            self.StatusNotifierHostRegistered()

        @dbus.service.signal(WATCHER_INTERFACE, signature="s")
        def StatusNotifierItemRegistered(self, service):
            pass

        @dbus.service.signal(WATCHER_INTERFACE, signature="s")
        def StatusNotifierItemUnregistered(self, service):
            pass

        @dbus.service.signal(WATCHER_INTERFACE, signature="")
        def StatusNotifierHostRegistered(self):
            pass

        def properties(self):
            return {
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0),
            }

        @dbus.service.method(INTROSPECTABLE_INTERFACE, in_signature="", out_signature="s")
        def Introspect(self):
            return WATCHER_INTROSPECTION

        @dbus.service.method(PROPERTIES_INTERFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            values = self.properties()
            if interface != WATCHER_INTERFACE or name not in values:
                raise dbus.exceptions.DBusException(
                    f"no property {interface}.{name}",
                    name="org.freedesktop.DBus.Error.UnknownProperty")
            return values[name]

        @dbus.service.method(PROPERTIES_INTERFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return self.properties() if interface == WATCHER_INTERFACE else {}

    watcher = Watcher()
    name = dbus.service.BusName(WATCHER_NAME, bus, do_not_queue=True)
    print("watcher ready", flush=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    del watcher, name


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "watcher":
        run_watcher()
        return 0
    if len(sys.argv) != 3 or sys.argv[1] not in ("signals", "tray"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        (run_signals if sys.argv[1] == "signals" else run_tray)(sys.argv[2])
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
