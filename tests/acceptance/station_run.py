"""The real station driven from outside, for the acceptance runs of tests/acceptance.

A station folder laid out as `scripts/run.sh --prepare` lays it out (the program, its
tools, the files beside it and the built databases), an account made with the
account command, a copy of the demo workspace whose sites point at controller
simulators on free loopback ports, a display of its own (Xvfb) and the program
logged in through its login page by X test-extension keystrokes (xdotool), as an
operator's keyboard would. Every wait polls for a sentinel (a simulator's line, a
window, a database row) up to a deadline; the deadline only turns a hang into a
failure. Everything started here is stopped by `close()`.
"""

import json
import os
import re
import secrets
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

# Seconds any one wait may take. Every wait ends as soon as the station shows what
# it waits for; the limit only turns a hang into a failure, so it allows for a
# sanitizer build on a machine that is busy with other work, not for a quiet one.
DEADLINE = float(os.environ.get("VELKOR_ACCEPTANCE_DEADLINE", "300"))


class Failure(Exception):
    pass


class WindowGone(Failure):
    """An X window the driver named has gone, and no window of its name took its place."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, what, deadline=DEADLINE, poll=0.1):
    """Polls `predicate` until it returns something true; fails after `deadline`."""
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(poll)


def free_ports(count):
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            sockets.append(s)
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


class Simulator:
    """One controller simulator: script lines in, event lines out."""

    def __init__(self, program, kind, address, port, log_path):
        self.kind = kind
        self.port = port
        self.lines = []
        self._cond = threading.Condition()
        self._log = open(log_path, "w")
        self.process = subprocess.Popen(
            [program, "--kind", kind, "--address", address, "--port", str(port), "--push-ms", "1000"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            self._log.write(line)
            self._log.flush()
            with self._cond:
                self.lines.append(line.rstrip("\n"))
                self._cond.notify_all()

    def count(self, pattern):
        with self._cond:
            return sum(1 for line in self.lines if re.match(pattern, line))

    def wait_for(self, pattern, times=1, deadline=DEADLINE):
        end = time.monotonic() + deadline
        with self._cond:
            while sum(1 for line in self.lines if re.match(pattern, line)) < times:
                left = end - time.monotonic()
                check(left > 0 and self.process.poll() is None,
                      "simulator %s:%d never said %r; it said:\n%s" % (self.kind, self.port, pattern,
                                                                       "\n".join(self.lines[-20:])))
                self._cond.wait(min(left, 0.5))

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self._reader.join(5)
        self._log.close()


class SmtpServer:
    """The project's SMTP server on loopback (plain, no login); one JSON file per mail."""

    def __init__(self, source, work):
        self.maildir = os.path.join(work, "mail")
        self.process = subprocess.Popen(
            # Debian's Python: aiosmtpd comes from its packages.
            ["/usr/bin/python3", os.path.join(source, "tests", "support", "smtp_test_server.py"), "--maildir",
             self.maildir],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        check(line.startswith("listening "), "the SMTP server did not start: %r" % line)
        self.port = int(line.split()[1])

    def mails(self):
        if not os.path.isdir(self.maildir):
            return []
        result = []
        for name in sorted(os.listdir(self.maildir)):
            if name.endswith(".json"):
                with open(os.path.join(self.maildir, name)) as f:
                    result.append(json.load(f))
        return result

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class Display:
    size = (1600, 1000)

    def __init__(self, work):
        display_file = os.path.join(work, "display")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            # -noreset: by default the server resets whenever its last client leaves,
            # which each xdotool call and a station between two runs is, and a
            # station connecting during a reset finds no display.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        check(number, "Xvfb did not start")
        self.name = ":" + number
        with open(display_file, "w") as f:
            f.write(self.name)

    def start_window_manager(self, work):
        """Runs the openbox window manager on the display until `stop`: it stacks, places
        and frames the station's windows as a desktop does."""
        env = dict(os.environ, DISPLAY=self.name)
        check(shutil.which("openbox"), "openbox is not installed (scripts/install-deps.sh installs it)")
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(work, "openbox.log"), "w"))

        def managing():
            check(self.manager.poll() is None, "openbox ended (%s)" % self.manager.returncode)
            # The manager owns the screen once it has set its check window on the root.
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                                  text=True).stdout
            return "window id" in root
        wait_until(managing, "openbox to manage the display")

    def stop(self):
        manager = getattr(self, "manager", None)
        if manager and manager.poll() is None:
            manager.terminate()
            manager.wait()
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


class Station:
    """A station folder with its program, databases, account, workspace and simulators."""

    # The main window's size under the 1600 x 1000 screen, below its 20-pixel offset.
    WIDTH, HEIGHT = 1600, 980
    SITE_PORTS = (6201, 6202, 6203, 6211, 6212)
    SITE_KINDS = ("qx5", "qx5", "qx5", "tws", "twnc")
    # Each site of the demo on a loopback address of its own.
    SITE_ADDRESSES = ("127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6")

    def __init__(self):
        self.source = os.environ["VELKOR_SOURCE_DIR"]
        self.build = os.environ["VELKOR_PROGRAM_DIR"]
        self.tools = os.environ["VELKOR_TOOLS_DIR"]
        # Under the build tree: the copied program is large and stays on one disk.
        self.work = tempfile.mkdtemp(prefix="acceptance-", dir=self.build)
        self.dir = os.path.join(self.work, "station")
        self.workspace = os.path.join(self.dir, "VelkorDemo.xml")
        self.user = "operator"
        self.password = secrets.token_hex(12)  # never read as an option of xdotool
        self.simulators = []
        self.display = None
        self.program = None
        self.smtp = None
        self.runs = 0
        self.main = None
        self._patterns = {}      # window id -> the name pattern it was found by
        self._replacements = {}  # window id that went -> the window that took its name

    # -- the folder ------------------------------------------------------------------

    def prepare(self, extra_settings="", timers=""):
        os.makedirs(self.dir)
        for name in ("velkor-palisor", "velkor-account"):
            shutil.copy2(os.path.join(self.build, name), self.dir)
        install = os.path.join(self.source, "install")
        for name in os.listdir(install):
            if not name.endswith(".sql"):
                shutil.copy2(os.path.join(install, name), self.dir)
        for name in ("velkor.db", "AppLog.db", "VelkorPalisorReadme.pdf"):
            shutil.copy2(os.path.join(self.build, name), self.dir)
        subprocess.run([os.path.join(self.dir, "velkor-account"), "--database", self.db_path(),
                        self.user, "Installer"], input=self.password + "\n", text=True, check=True,
                       stdout=subprocess.DEVNULL)

        # The demo workspace, its sites moved to free ports so that runs side by side
        # (and a station started by the run command) do not meet.
        self.ports = free_ports(len(self.SITE_PORTS))
        with open(os.path.join(self.source, "resources", "demo", "VelkorDemo.xml"), encoding="utf-8") as f:
            text = f.read()
        for old, new in zip(self.SITE_PORTS, self.ports):
            text, replaced = re.subn(r'Port="%d"' % old, 'Port="%d"' % new, text)
            check(replaced > 0, "the demo workspace has no site on port %d" % old)
        if timers:
            check("<Workplaces>" in text, "the demo workspace has no Workplaces element")
            text = text.replace("<Workplaces>", timers + "<Workplaces>", 1)
        with open(self.workspace, "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(self.dir, "setting.ini"), "w", encoding="utf-8") as f:
            f.write('[General]\nrecentFileList="%s"\n%s' % (self.workspace, extra_settings))

    def db_path(self, name="velkor.db"):
        return os.path.join(self.dir, name)

    # -- simulators and display ------------------------------------------------------

    def start_simulators(self):
        program = os.path.join(self.tools, "velkor-controller-sim")
        for kind, address, port in zip(self.SITE_KINDS, self.SITE_ADDRESSES, self.ports):
            sim = Simulator(program, kind, address, port, os.path.join(self.work, "sim-%d.log" % port))
            self.simulators.append(sim)
        for sim in self.simulators:
            sim.wait_for(r"^listening ")

    def start_smtp(self):
        self.smtp = SmtpServer(self.source, self.work)
        return self.smtp

    def start_display(self):
        self.display = Display(self.work)

    # -- the program -----------------------------------------------------------------

    def start(self):
        self.runs += 1
        # The X server hands a new program the window ids a program that ended had:
        # a window of the last run remembered by its id would stand for another one.
        self._patterns.clear()
        self._replacements.clear()
        self.main = None
        # The station draws without OpenGL; left to itself, Qt's X platform loads Mesa's
        # GLX driver for the first window, which leaks at exit inside a module it has
        # unloaded by then, where no suppression can name it.
        env = dict(os.environ, DISPLAY=self.display.name, QT_QPA_PLATFORM="xcb", QT_XCB_GL_INTEGRATION="none")
        # libxkbcommon-x11 strndup()s keymap names out of unterminated reply buffers,
        # bounded by their length: legal, but strict string checks take it for an
        # overflow. The program's own code keeps every other check.
        env["ASAN_OPTIONS"] = ":".join(option for option in env.get("ASAN_OPTIONS", "").split(":")
                                       if option and not option.startswith("strict_string_checks"))
        self.stderr_path = os.path.join(self.work, "station-%d.log" % self.runs)
        with open(self.stderr_path, "w") as stderr:
            self.program = subprocess.Popen([os.path.join(self.dir, "velkor-palisor")], cwd=self.dir, env=env,
                                            stdout=subprocess.DEVNULL, stderr=stderr)

    def output(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def xdotool(self, *args, check_result=True):
        """Runs xdotool on the display. A window found by its name may be replaced by
        the station meanwhile (Qt makes a top-level window anew when it changes its
        flags, as the lock does): a command that meets the old one is run again on the
        window that now bears the name."""
        args = tuple(self._replacements.get(arg, arg) for arg in args)
        result = self._run_xdotool(args)
        end = time.monotonic() + DEADLINE
        while result.returncode != 0 and "BadWindow" in result.stderr:
            check(time.monotonic() < end, "xdotool %s: the window keeps going: %s" % (" ".join(args), result.stderr))
            stale = [arg for arg in args if arg in self._patterns]
            if args[0] == "search":
                # A window went while the search walked the tree: walk it again.
                time.sleep(0.1)
            elif not stale:
                raise WindowGone("xdotool %s: %s" % (" ".join(args), result.stderr))
            for window in stale:
                self._find_again(window)
            args = tuple(self._replacements.get(arg, arg) for arg in args)
            result = self._run_xdotool(args)
        if check_result and result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def _run_xdotool(self, args):
        env = dict(os.environ, DISPLAY=self.display.name)
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)

    def _find_again(self, window):
        """The window that bears the name `window` was found by, once it shows."""
        pattern = self._patterns.pop(window)
        time.sleep(0.1)
        found = self.find_window(pattern)
        if found != window:
            self._replacements[window] = found
            for old, new in self._replacements.items():
                if new == window:
                    self._replacements[old] = found
            if self.main == window:
                self.main = found

    def shown_window(self, pattern):
        """The first visible window whose name matches `pattern`, or None. The window
        is remembered by that name, to be found again when it is replaced."""
        ids = self.xdotool("search", "--onlyvisible", "--name", pattern, check_result=False).split()
        if not ids:
            return None
        self._patterns[ids[0]] = pattern
        return ids[0]

    def find_window(self, pattern):
        def found():
            check(self.program.poll() is None,
                  "the station ended (%s) while waiting for '%s':\n%s" % (self.program.returncode, pattern,
                                                                         self.output()))
            return self.shown_window(pattern)
        return wait_until(found, "a window named '%s'" % pattern)

    def window_geometry(self, window):
        """The window's position and size: (x, y, width, height)."""
        shell = self.xdotool("getwindowgeometry", "--shell", window)
        geometry = dict(line.split("=") for line in shell.split())
        return tuple(int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def window_size(self, window):
        return self.window_geometry(window)[2:]

    def window_gone(self, pattern):
        wait_until(lambda: not self.shown_window(pattern), "'%s' to close" % pattern)

    def click_to_close(self, window, x, y, pattern):
        """Clicks (x, y) of `window`, which closes it and every window named `pattern`.
        An alarm pop-up that opened in between holds the station's input (the test's
        schedule brings one at each minute): it is confirmed and the click made again."""
        self.click(window, x, y)
        end = time.monotonic() + DEADLINE
        while self.shown_window(pattern):
            check(time.monotonic() < end, "timed out waiting for '%s' to close" % pattern)
            if self.alarm_popup():
                self.confirm_alarms()
                if self.shown_window(pattern):
                    self.click(window, x, y)
            time.sleep(0.1)

    def xprop(self, window, name):
        """The text of the X property `name` of `window` ("-root" for the screen's)."""
        where = ["-root"] if window == "-root" else ["-id", window]
        env = dict(os.environ, DISPLAY=self.display.name)
        return subprocess.run(["xprop", *where, name], env=env, capture_output=True, text=True).stdout

    def shown_dialog(self, pattern):
        """The first visible dialog window whose name matches `pattern`, or None: a menu
        may bear the same name."""
        ids = self.xdotool("search", "--onlyvisible", "--name", pattern, check_result=False).split()
        for window in ids:
            if "_NET_WM_WINDOW_TYPE_DIALOG" in self.xprop(window, "_NET_WM_WINDOW_TYPE"):
                self._patterns[window] = pattern
                return window
        return None

    def stacked_above(self, upper, lower):
        """Whether the window manager stacks `upper` above `lower` (its client list runs
        from the bottom to the top)."""
        stacking = [int(word.rstrip(","), 16) for word in
                    self.xprop("-root", "_NET_CLIENT_LIST_STACKING").split("#", 1)[-1].split()]
        return int(upper) in stacking and int(lower) in stacking and \
            stacking.index(int(upper)) > stacking.index(int(lower))

    def window_states(self, window):
        return self.xprop(window, "_NET_WM_STATE")

    def window_name(self, window):
        return self.xdotool("getwindowname", window).strip()

    def login(self):
        """Logs in through the login page; returns the main window."""
        login = self.find_window("^Velkor Palisor$")
        self.xdotool("windowfocus", "--sync", login)
        self.xdotool("type", "--delay", "20", self.user)
        self.xdotool("key", "Tab")
        self.xdotool("type", "--delay", "20", self.password)
        self.xdotool("key", "Return")
        main = self.find_window("^Velkor Palisor [0-9]")
        self.main = main
        return main

    def fit_main_window(self):
        """Places the main window at the screen's top and sizes it to the screen, so
        that its panels stand where the drivers click. There is no window manager, and
        the window settles its own geometry once after it is shown: size it until it
        keeps the size."""
        def fitted():
            self.xdotool("windowmove", "--sync", self.main, "0", "0")
            self.xdotool("windowsize", self.main, str(self.WIDTH), str(self.HEIGHT))
            return self.window_size(self.main) == (self.WIDTH, self.HEIGHT)
        wait_until(fitted, "the main window to take the screen's size", poll=0.5)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        self.xdotool("click", "1")

    def visible_windows(self):
        return set(self.xdotool("search", "--onlyvisible", "--class", ".", check_result=False).split())

    def open_menu(self, x):
        """Opens the menu of the main window's menu bar whose title lies at `x` and
        waits until it shows: keys typed before it is up would reach the window
        beneath. A menu is a window of its own, of a menu's type (the alarm pop-up,
        which may open meanwhile, is a dialog)."""
        self.close_popups()
        before = self.visible_windows()

        def menu_shown():
            return [window for window in self.visible_windows() - before if self.is_popup(window)]
        self.click(self.main, x, 12)
        try:
            wait_until(menu_shown, "the menu at x=%d to open" % x)
        except Failure as failure:
            raise Failure("%s; the windows shown:\n%s" % (failure, self.describe_windows())) from None

    POPUP_TYPES = ("_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_COMBO")

    def is_popup(self, window):
        """Whether `window` is a pop-up window: a menu, a completion or a combo box's list."""
        return any(kind in self.xprop(window, "_NET_WM_WINDOW_TYPE") for kind in self.POPUP_TYPES)

    def popups(self):
        return [window for window in self.visible_windows() if self.is_popup(window)]

    def close_popups(self):
        """Closes a pop-up window left open, one that a dialog's typing opened or a menu
        that stayed: it holds the mouse, and a click anywhere else only closes it."""
        # Escape closes the innermost one: one key for each, once the last has gone.
        open_now = self.popups()
        while open_now:
            self.xdotool("key", "Escape")
            wait_until(lambda: len(self.popups()) < len(open_now), "an open menu or list to close")
            open_now = self.popups()

    def describe_windows(self):
        """The visible windows, one a line: what held a click back."""
        lines = []
        for window in sorted(self.visible_windows()):
            name = self.xdotool("getwindowname", window, check_result=False).strip()
            geometry = self.xdotool("getwindowgeometry", window, check_result=False).split("\n", 1)[-1]
            lines.append("%s %r %s" % (window, name, " ".join(geometry.split())))
        return "\n".join(lines)

    def lock(self, locking):
        """Service / Lock (its last entry) and the lock's login as the session's user;
        waits until the station has written that the screen is locked or unlocked."""
        line = ("Screen locked by " if locking else "Screen unlocked by ") + self.user

        def written():
            return sum(1 for row in self.read_rows("logUserAction") if row[3:] == ("Application", line))
        before = written()

        def answered():
            if written() > before:
                return "written"
            return "refused" if self.shown_dialog("^Warning$") else None
        login = self._choose(268, ("Up", "Return"), lambda: self.shown_dialog("^Velkor Palisor$"), "the lock's login")
        self.xdotool("windowfocus", "--sync", login)
        self.xdotool("type", "--delay", "20", self.user)
        self.xdotool("key", "Tab")
        self.xdotool("type", "--delay", "20", self.password)
        self.xdotool("key", "Return")
        # Keys typed at the login are the login's, also where the window manager hands
        # the focus to an alarm pop-up meanwhile: a refusal is a fault.
        check(wait_until(answered, "'%s' in the user-action log" % line) == "written",
              "the station refused the lock's login as %s" % self.user)

    def answer(self, pattern, key="Return"):
        """Answers the message box named by `pattern` with `key` once it shows and
        waits until it has closed."""
        box = self.find_window(pattern)
        self.xdotool("windowfocus", "--sync", box)
        self.xdotool("key", key)
        self.window_gone(pattern)

    def choose_from_menu(self, x, keys, window):
        """Chooses an entry of the menu at `x` by `keys` and returns the window named
        by the pattern `window` that it opens."""
        return self._choose(x, keys, lambda: self.shown_window(window), "a window named '%s'" % window)

    def exit_through_file_menu(self):
        """Exit, File's last entry (Up from a freshly opened menu); returns the exit code."""
        def exited():
            code = self.program.poll()
            return None if code is None else ("exited", code)
        return self._choose(16, ("Up", "Return"), exited, "the station to exit")[1]

    def _choose(self, x, keys, done, what):
        """The menu at `x`, then `keys`, then waits until `done()` returns something true.
        The entry is chosen once: the menu holds the keyboard until it closes, and an
        alarm pop-up that opens meanwhile comes up beside it without taking the keys.
        What the entry does may take long on a busy machine (a dialog built, the
        station taken apart at its exit); a second choice meanwhile would click a menu
        bar that a modal dialog or a closing station no longer answers."""
        self.confirm_alarms()
        self.open_menu(x)
        self.xdotool("key", *keys)

        def settled():
            result = done()
            if result:
                return result
            if self.program.poll() is not None:
                raise Failure("the station ended (%s) waiting for %s:\n%s" % (self.program.returncode, what,
                                                                               self.output()))
            return None
        try:
            return wait_until(settled, what)
        except Failure as failure:
            if self.program.poll() is not None:
                raise
            raise Failure("%s; the windows shown:\n%s" % (failure, self.describe_windows())) from None

    def alarm_popup(self):
        """The alarm pop-up when shown. It is not found again when it goes: a pop-up
        that closed is done with."""
        ids = self.xdotool("search", "--onlyvisible", "--name", "^Alarm confirm$", check_result=False).split()
        return ids[0] if ids else None

    def confirm_alarms(self):
        """Presses OK on the alarm pop-up, when it is shown (keys alone never close
        it), until it stays closed: rows that arrive while it closes open it again."""
        popup = self.alarm_popup()
        end = time.monotonic() + DEADLINE
        while popup:
            check(time.monotonic() < end, "the alarm pop-up does not close")
            try:
                width, height = self.window_size(popup)
                self.click(popup, width - 138, height - 23)
            except WindowGone:
                pass  # closed by now: looked for again below
            closing = time.monotonic() + 5
            while self.alarm_popup() and time.monotonic() < closing:
                time.sleep(0.1)
            popup = self.alarm_popup()

    def photograph(self, name):
        """A picture of the whole screen (the pop-up is a window of its own) beside the
        build's other pictures, kept after the run for a look."""
        folder = os.path.join(self.build, "tests", "acceptance-pictures")
        os.makedirs(folder, exist_ok=True)
        env = dict(os.environ, DISPLAY=self.display.name)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name)], env=env, check=True)

    def print_to_pdf(self, pdf):
        """From an open print preview: its Save as PDF (Ctrl+S; the print dialog offers
        no file), then the station's save dialog given `pdf`; waits until the preview
        has closed and the file is there."""
        preview = self.find_window("^Print Preview$")
        self.xdotool("windowfocus", "--sync", preview)
        self.xdotool("key", "ctrl+s")
        dialog = self.find_window("^Save as PDF$")
        self.xdotool("windowfocus", "--sync", dialog)
        self.xdotool("type", "--delay", "10", pdf)
        self.xdotool("key", "Return")
        self.window_gone("^Print Preview$")
        wait_until(lambda: os.path.isfile(pdf), "%s to be written" % pdf)

    def kill(self):
        self.program.send_signal(signal.SIGKILL)
        self.program.wait()

    # -- the databases ---------------------------------------------------------------

    def read_rows(self, table, name="velkor.db"):
        """The rows of `table` as a reader sees them while the station runs."""
        connection = sqlite3.connect("file:%s?mode=ro" % self.db_path(name), uri=True, timeout=10)
        try:
            return connection.execute('SELECT * FROM %s ORDER BY "key"' % table).fetchall()
        finally:
            connection.close()

    def integrity(self, name):
        connection = sqlite3.connect(self.db_path(name), timeout=10)
        try:
            return [row[0] for row in connection.execute("PRAGMA integrity_check")]
        finally:
            connection.close()

    def close(self):
        # Called from a `finally`: a failure on its way out keeps what shows why.
        failing = sys.exc_info()[0] is not None
        if failing and self.display and self.display.process.poll() is None:
            self.photograph("failure-%s.png" % os.path.basename(self.work))
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        for sim in self.simulators:
            sim.stop()
        if self.smtp:
            self.smtp.stop()
        if self.display:
            self.display.stop()
        if failing or os.environ.get("VELKOR_KEEP_ACCEPTANCE"):
            print("station kept in", self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)


def sanitizer_reports(text):
    return [line for line in text.splitlines() if re.search(r"(Address|Leak|UndefinedBehavior)Sanitizer|runtime error:", line)]
