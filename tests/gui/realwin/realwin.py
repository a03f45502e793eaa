"""Drives the real quillery program on a real X server with real X input.

A Session starts its own Xvfb (on a display the server picks itself), its own D-Bus session bus
(which brings up the accessibility bus and registry on demand) and the program under test with
the Qt accessibility bridge on. Keys and clicks go through XTEST (xdotool), exactly as a user's
would; windows and controls are found, and their text, names and states read, through the
accessibility bus (AT-SPI over D-Bus). Every wait is bounded; every process the session started
is ended by its PID.

A crash shows as the program's exit, a hang as an accessibility call that times out (the bridge
answers from the program's GUI thread), a lost edit as a text that differs from what was typed.
"""
import os
import select
import signal
import subprocess
import sys
import time

import dbus
import dbus.bus

ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
TEXT = "org.a11y.atspi.Text"
ACTION = "org.a11y.atspi.Action"
VALUE = "org.a11y.atspi.Value"
PROPERTIES = "org.freedesktop.DBus.Properties"
REGISTRY_ROOT = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")

# AT-SPI state bits (atspi-constants.h).
STATE_CHECKED = 4
STATE_EDITABLE = 7
STATE_ENABLED = 8
STATE_FOCUSED = 12
STATE_SENSITIVE = 24
STATE_SHOWING = 25
STATE_VISIBLE = 30

CALL_TIMEOUT = 10.0  # seconds an accessibility call may take before the program counts as hung


class Failure(Exception):
    pass


# Letters the test types that the server's default (US) keyboard lacks, as (lower, upper) pairs.
ACCENTED_KEYS = [("\u00e9", "\u00c9"), ("\u00fc", "\u00dc"), ("\u00e0", "\u00c0"), ("\u00f1", "\u00d1")]


def add_keys_for(display, pairs):
    """Puts each pair of letters on a free key code of the server's keyboard, lower case without
    and upper case with Shift, before the program starts. Otherwise xdotool maps a key code to
    each such letter just while typing it, and the program may read the key before the new map,
    dropping the letter. A Latin-1 letter's keysym is its code point."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise Failure("cannot open display %s" % display)
    low, high = ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(connection, ctypes.byref(low), ctypes.byref(high))
    per = ctypes.c_int()
    count = high.value - low.value + 1
    table = x11.XGetKeyboardMapping(connection, low.value, count, ctypes.byref(per))
    free = [low.value + i for i in range(count)
            if all(table[i * per.value + j] == 0 for j in range(per.value))]
    x11.XFree(table)
    if len(free) < len(pairs):
        raise Failure("the X keyboard has no free key codes")
    for keycode, (lower, upper) in zip(reversed(free), pairs):
        symbols = (ctypes.c_ulong * 2)(ord(lower), ord(upper))
        x11.XChangeKeyboardMapping(connection, keycode, 2, symbols, 1)
    x11.XSync(connection, 0)
    x11.XCloseDisplay(connection)


def log(*parts):
    print(*parts, flush=True)


def wait_for(predicate, what, timeout=10.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class Node:
    """One accessible object: a bus name and an object path on the accessibility bus."""

    def __init__(self, session, ref):
        self.session = session
        self.ref = (str(ref[0]), str(ref[1]))
        self._proxy = None

    def _object(self):
        if self._proxy is None:
            self._proxy = self.session.a11y.get_object(self.ref[0], self.ref[1], introspect=False)
        return self._proxy

    def _call(self, interface, method, *args):
        self.session.check_alive()
        try:
            return getattr(self._object(), method)(*args, dbus_interface=interface, timeout=CALL_TIMEOUT)
        except dbus.exceptions.DBusException as error:
            if "NoReply" in error.get_dbus_name() or "Timeout" in error.get_dbus_name():
                self.session.check_alive()
                raise Failure("the program did not answer (hung?): %s" % error)
            raise

    def __eq__(self, other):
        return isinstance(other, Node) and self.ref == other.ref

    def __hash__(self):
        return hash(self.ref)

    @property
    def name(self):
        return str(self._call(PROPERTIES, "Get", ACCESSIBLE, "Name"))

    @property
    def description(self):
        return str(self._call(PROPERTIES, "Get", ACCESSIBLE, "Description"))

    @property
    def role(self):
        return str(self._call(ACCESSIBLE, "GetRoleName"))

    def children(self):
        return [Node(self.session, ref) for ref in self._call(ACCESSIBLE, "GetChildren")]

    def states(self):
        """The state bits; none for an object that no longer exists (its window closed)."""
        try:
            words = self._call(ACCESSIBLE, "GetState")
        except dbus.exceptions.DBusException as error:
            if "UnknownObject" in error.get_dbus_name():
                return set()
            raise
        bits = int(words[0]) | (int(words[1]) << 32)
        return {bit for bit in range(64) if bits & (1 << bit)}

    def showing(self):
        return STATE_SHOWING in self.states()

    def enabled(self):
        return STATE_ENABLED in self.states()

    def editable(self):
        return STATE_EDITABLE in self.states()

    def checked(self):
        return STATE_CHECKED in self.states()

    def focused(self):
        return STATE_FOCUSED in self.states()

    def extents(self):
        x, y, w, h = self._call(COMPONENT, "GetExtents", dbus.UInt32(0))
        return int(x), int(y), int(w), int(h)

    def center(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def text(self):
        return str(self._call(TEXT, "GetText", 0, -1))

    def walk(self, depth=0, max_depth=30):
        yield self
        if depth >= max_depth:
            return
        for child in self.children():
            yield from child.walk(depth + 1, max_depth)

    def find_all(self, role=None, name=None, showing=True, predicate=None):
        found = []
        for node in self.walk():
            try:
                if role is not None and node.role != role:
                    continue
                if name is not None and node.name != name:
                    continue
                if showing and not node.showing():
                    continue
                if predicate and not predicate(node):
                    continue
            except dbus.exceptions.DBusException:
                continue  # the object went away while we looked
            found.append(node)
        return found

    def find(self, role=None, name=None, showing=True, predicate=None, timeout=10.0):
        def look():
            nodes = self.find_all(role, name, showing, predicate)
            return nodes[0] if nodes else None
        return wait_for(look, "%s %r" % (role or "node", name), timeout)

    def click(self):
        x, y = self.center()
        self.session.click(x, y)

    def __repr__(self):
        try:
            return "<%s %r>" % (self.role, self.name)
        except Exception:
            return "<gone %s>" % (self.ref,)


class Session:
    def __init__(self, program, workdir, args=(), extra_env=None):
        self.program = program
        self.workdir = workdir
        self.args = list(args)
        self.extra_env = extra_env or {}
        self.processes = []
        self.app = None
        self.display = None
        self.env = None
        self.a11y = None
        self.application = None
        self._window_ids = {}

    # --- processes ---------------------------------------------------------------------------
    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def __enter__(self):
        self._start_x()
        self._start_bus()
        self.start_program(self.args)
        return self

    def __exit__(self, kind, value, traceback):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=5)
        return False

    def _start_x(self):
        # Displays from a number unlikely to be taken, each checked by a client: an X server of
        # someone else's on the same number makes ours fail or share it.
        first = 100 + (os.getpid() * 7) % 800
        for number in range(first, first + 20):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            read_end, write_end = os.pipe()
            xvfb = self._spawn(["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0",
                                "1280x900x24", "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                               stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(self.workdir, "xvfb.log"), "wb"))
            os.close(write_end)
            ready, _, _ = select.select([read_end], [], [], 15)
            reported = os.read(read_end, 64).decode().strip() if ready else ""
            os.close(read_end)
            env = dict(os.environ, DISPLAY=":%d" % number)
            if reported == str(number) and xvfb.poll() is None and subprocess.run(
                    ["xdotool", "getmouselocation"], env=env, capture_output=True, timeout=10).returncode == 0:
                self.xvfb = xvfb
                self.display = ":%d" % number
                add_keys_for(self.display, ACCENTED_KEYS)
                return
            xvfb.kill()
            xvfb.wait(timeout=5)
        raise Failure("no X server could be started")

    def _start_bus(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        self.bus_daemon = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        ready, _, _ = select.select([self.bus_daemon.stdout], [], [], 15)
        if not ready:
            raise Failure("dbus-daemon did not start")
        address = self.bus_daemon.stdout.readline().decode().strip()
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_ACCESSIBILITY"] = "1"
        env.update(self.extra_env)
        self.env = env
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        session_bus = dbus.bus.BusConnection(address)
        bus_object = session_bus.get_object("org.a11y.Bus", "/org/a11y/bus")
        a11y_address = bus_object.GetAddress(dbus_interface="org.a11y.Bus", timeout=15)
        self.a11y = dbus.bus.BusConnection(str(a11y_address))

    def start_program(self, args):
        self.app = self._spawn([self.program] + list(args), env=self.env, cwd=self.workdir)
        root = Node(self, REGISTRY_ROOT)

        def application():
            for child in root.children():
                try:
                    if child.name == "Quillery" and child.find_all(role="frame", showing=True):
                        return child
                except dbus.exceptions.DBusException:
                    pass
            return None
        self.application = wait_for(application, "the program's main window", 20)
        self.settle()
        return self.application

    def check_alive(self):
        if self.app is not None and self.app.poll() is not None:
            code = self.app.returncode
            reason = ("signal %s" % signal.Signals(-code).name) if code < 0 else "exit code %d" % code
            raise Failure("the program ended unexpectedly (%s)" % reason)

    def wait_exit(self, timeout=10):
        try:
            code = self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s" % timeout)
        self.app = None
        return code

    # --- X input -----------------------------------------------------------------------------
    def xdotool(self, *args):
        self.check_alive()
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, timeout=10,
                                capture_output=True, text=True)
        if result.returncode != 0 and args[0] == "windowfocus":
            return None
        if result.returncode != 0 and args[0] != "search":
            raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr.strip()))
        return result.stdout

    def settle(self, seconds=0.15):
        time.sleep(seconds)
        self.check_alive()

    def focus_window(self, title):
        """Gives the X input focus to the top-level window titled exactly TITLE (no window
        manager runs, so the focus is set directly)."""
        def search():
            out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title.replace("[", "\\[").replace("]", "\\]").replace("*", "\\*"))
            ids = out.split()
            return ids[-1] if ids else None
        window = self._window_ids.get(title)
        if window is None or self.xdotool("windowfocus", "--sync", window) is None:
            window = wait_for(search, "window %r" % title, 10)
            self._window_ids[title] = window
            self.xdotool("windowfocus", "--sync", window)
        self.settle(0.03)
        return window

    def key(self, *keys):
        self.xdotool("key", "--delay", "15", *keys)
        self.settle(0.03)

    def type(self, text):
        self.xdotool("type", "--delay", "15", text)
        self.settle(0.05)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)
        self.settle(0.05)

    def double_click(self, x, y):
        self.xdotool("mousemove", x, y)
        self.xdotool("click", "--repeat", "2", "--delay", "80", 1)
        self.settle()

    # --- windows -----------------------------------------------------------------------------
    def windows(self):
        return [w for w in self.application.children() if w.showing()]

    def shown_window(self, name):
        """The showing window called `name`, or None; a window that vanishes mid-look is skipped."""
        for w in self.application.children():
            try:
                if w.name == name and w.showing():
                    return w
            except dbus.exceptions.DBusException:
                pass
        return None

    def window(self, name, timeout=10.0):
        return wait_for(lambda: self.shown_window(name), "window %r" % name, timeout)

    def window_gone(self, name, timeout=10.0):
        wait_for(lambda: self.shown_window(name) is None, "window %r to close" % name, timeout)

    def main_window(self):
        for w in self.windows():
            if w.role == "frame" and w.name.startswith("Quillery"):
                return w
        raise Failure("no main window")

    def menu_bar(self):
        main = self.main_window()
        if getattr(self, "_menu_bar", None) is None or self._menu_bar_owner != main:
            self._menu_bar = next(n for n in main.children() if n.role == "menu bar")
            self._menu_bar_owner = main
        return self._menu_bar

    def top_menus(self):
        """The menus of the menu bar that a user sees."""
        return [item for item in self.menu_bar().children()
                if item.role == "menu item" and item.showing() and item.extents()[2] > 0]

    def open_menu(self, title):
        for item in self.top_menus():
            if item.name == title:
                item.click()
                popup = item.children()[0]
                wait_for(lambda: popup.showing() and popup.extents()[2] > 0, "menu %s to open" % title, 5)
                return popup
        raise Failure("no menu %r among %s" % (title, [m.name for m in self.top_menus()]))

    def menu_items(self, title):
        """Names and enabled states of a menu's items, read without opening it."""
        for item in self.top_menus():
            if item.name == title:
                popup = item.children()[0]
                return [(n.name, n.enabled()) for n in popup.children() if n.role == "menu item" and n.name]
        raise Failure("no menu %r" % title)

    def choose(self, menu, entry):
        """Clicks MENU, then its item ENTRY (matched without the shortcut)."""
        popup = self.open_menu(menu)
        for item in popup.children():
            if item.role == "menu item" and item.name.split("\t")[0] == entry:
                wait_for(lambda: item.extents()[2] > 0, "item %s to show" % entry, 5)
                item.click()
                self.settle(0.1)
                return
        self.key("Escape")
        raise Failure("menu %s has no item %r" % (menu, entry))

    def toolbar_buttons(self):
        toolbar = next(n for n in self.main_window().children() if n.role == "tool bar")
        return [n for n in toolbar.children() if n.role == "push button"]

    def toolbar_button(self, name):
        for button in self.toolbar_buttons():
            if button.name.split("\t")[0] == name:
                return button
        raise Failure("no toolbar button %r" % name)


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_equal(actual, wanted, what):
    if actual != wanted:
        raise Failure("%s: got %r, wanted %r" % (what, actual, wanted))


def main(scenarios):
    """Runs the scenario named by argv[2] (program path in argv[1], work folder argv[3])."""
    program, name, workdir = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(workdir, exist_ok=True)
    started = time.monotonic()
    try:
        scenarios[name](program, workdir)
    except Failure as failure:
        log("FAIL:", failure)
        return 1
    log("PASS %s in %.1f s" % (name, time.monotonic() - started))
    return 0
