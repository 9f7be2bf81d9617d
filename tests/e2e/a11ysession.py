"""A desktop session of its own for assistive technologies, as a blind user's desktop has one.

On top of a VirtualDisplay: a private D-Bus session bus, the accessibility bus
(at-spi-bus-launcher) and a window manager (openbox), so that windows get the keyboard focus
the way a desktop gives it and the program's accessibility tree reaches the tools on the bus.
Nothing of the user's own session is touched: every address and folder is the session's own.
"""

import os
import shutil
import subprocess
import tempfile
import time

from e2e import pick_card
from xdriver import Desktop, Failure, Program

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def missing_tools():
    """What the session needs and this machine lacks."""
    missing = [tool for tool in ("dbus-daemon", "openbox", "Xvfb", "xdotool")
               if not shutil.which(tool)]
    if not os.path.exists(BUS_LAUNCHER):
        missing.append(BUS_LAUNCHER)
    return missing


def copy_of_program(built, prefix):
    """A home folder of its own holding a copy of the built program's folder: (home, app)."""
    home = tempfile.mkdtemp(prefix=prefix)
    app = os.path.join(home, "app")
    shutil.copytree(os.path.abspath(built), app, symlinks=True)
    return home, app


def accessible_program(app):
    """The program of app's folder with Qt's accessibility on, and a card of its catalogue to
    look for: (title, a word of it, program, desktop)."""
    title, _, word = pick_card(os.path.join(app, "fichas.mdb"))
    program = Program(os.path.join(app, "orlaneva"), os.path.dirname(app))
    program.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return title, word, program, Desktop(program)


class AccessibleSession:
    """Used inside a VirtualDisplay; sets the bus addresses in os.environ while in use."""

    def __init__(self, home):
        self.home = home
        self.processes = []
        self.saved = {}

    def _setenv(self, name, value):
        self.saved.setdefault(name, os.environ.get(name))
        os.environ[name] = value

    def _spawn(self, *command):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def __enter__(self):
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self._setenv("HOME", self.home)
        self._setenv("XDG_RUNTIME_DIR", runtime)
        self._setenv("XDG_CONFIG_HOME", os.path.join(self.home, "config"))
        self._setenv("XDG_DATA_HOME", os.path.join(self.home, "data"))
        self._setenv("XDG_CACHE_HOME", os.path.join(self.home, "cache"))
        try:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
            self.processes.append(bus)
            address = bus.stdout.readline().strip()
            if not address:
                raise Failure("the private D-Bus session did not start")
            self._setenv("DBUS_SESSION_BUS_ADDRESS", address)
            self._spawn(BUS_LAUNCHER, "--launch-immediately")
            self._wait_for_accessibility_bus()
            self._spawn("openbox", "--sm-disable")
            time.sleep(0.5)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _wait_for_accessibility_bus(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                 "org.a11y.Bus.GetAddress"], capture_output=True, text=True)
            if result.returncode == 0 and "unix:" in result.stdout:
                return
            time.sleep(0.1)
        raise Failure("the accessibility bus did not come up")

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes.clear()
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        self.saved.clear()
        return False
