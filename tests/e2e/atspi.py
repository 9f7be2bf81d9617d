#!/usr/bin/env python3
"""What a screen reader is told, at the AT-SPI level, by the real program driven from the keyboard.

The program runs in a session of its own (Xvfb, a private D-Bus session, the accessibility
bus, openbox) with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. This script listens on the
accessibility bus as a screen reader does, and walks: the main window and its
presentation, the search window, a word of a title typed and searched with Enter, the card
found opened with Enter from the grid, its link button, its picture and its scroll bar, moved.

Usage: atspi.py --app <folder of the built program>
Needs pyatspi (Debian python3-pyatspi), at-spi2-core, dbus, openbox, xvfb and xdotool.
"""

import argparse
import re
import shutil
import sys
import threading
import time

from a11ysession import AccessibleSession, accessible_program, copy_of_program, missing_tools
from e2e import MAIN, SEARCH, SPLASH
from xdriver import VirtualDisplay

EVENTS = ["focus:", "object:state-changed:focused", "object:state-changed:showing",
          "object:property-change:accessible-value"]


class Recorder:
    """Events from the program, each with what it said about its source then."""

    def __init__(self, pyatspi):
        self.pyatspi = pyatspi
        self.lock = threading.Lock()
        self.events = []
        self.phase = "start"

    def __call__(self, event):
        try:
            source = event.source
            if source.getApplication().name != "Orlaneva":
                return
            if event.type.startswith("object:state-changed:") and not event.detail1:
                return
            entry = {
                "type": event.type,
                "role": source.getRoleName(),
                "name": source.name or "",
                "description": source.description or "",
                "value": None,
                "above": [],
            }
            try:
                entry["value"] = source.queryValue().currentValue
            except NotImplementedError:
                pass
            parent = source.parent
            while parent is not None and parent.getRoleName() != "application":
                entry["above"].append(parent.getRoleName())
                parent = parent.parent
        except Exception as error:  # an object gone meanwhile
            entry = {"type": event.type, "error": str(error)}
        with self.lock:
            entry["phase"] = self.phase
            self.events.append(entry)

    def start_phase(self, name):
        with self.lock:
            self.phase = name

    def of(self, phase, kind=None, role=None):
        with self.lock:
            return [e for e in self.events if e["phase"] == phase
                    and (kind is None or e["type"] == kind) and (role is None or e.get("role") == role)]


def walk(app, recorder, checks):
    title, word, program, desk = accessible_program(app)

    def phase(name, *keys, settle=0.5):
        recorder.start_phase(name)
        for key in keys:
            desk.key(key)
            time.sleep(0.3)
        time.sleep(settle)
        return name

    # Events come late on a busy machine: what must be told is waited for, and what must not
    # is judged once what was waited for has come, and a little more.
    def expect(what, condition, phase_name, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.1)
        checks.append((what, bool(condition()), recorder.of(phase_name)))

    def refute(what, fault, phase_name):
        time.sleep(1.0)
        checks.append((what, not fault(), recorder.of(phase_name)))

    def focused(phase_name, role):
        return [e for e in recorder.of(phase_name, role=role)
                if e["type"] in ("focus:", "object:state-changed:focused")]

    try:
        desk.start(SPLASH)
        _, main = desk.wait_window(re.escape(MAIN), timeout=20)
        desk.focus(main)
        phase("main window")

        p = phase("Tab to the presentation", "Tab", "Tab", "Tab", "Tab")
        expect("the presentation, whole in its viewer, takes the focus with its name",
               lambda: any(e["name"] == "Presentación" and e["description"]
                           for e in focused(p, "image")), p)

        phase("Shift+Tab to the search button, Space", "shift+Tab", "shift+Tab", "shift+Tab",
              "space")
        desk.wait_window(re.escape(SEARCH))
        p = phase("Tab, Tab to the title box", "Tab", "Tab")
        expect("the title box takes the focus",
               lambda: any(e["name"] == "Título" for e in focused(p, "text")), p)
        recorder.start_phase("typing")
        desk.type(word)
        p = phase("Enter in the title box", "Return")
        expect("the count found is told as a notification",
               lambda: any(re.fullmatch(r"\d+ Fichas encontradas\.", e["name"]) for e in
                           recorder.of(p, "object:state-changed:showing", "notification")), p)
        refute("no grid cell nor the grid takes the focus while the title box holds it",
               lambda: focused(p, "table cell") or focused(p, "table"), p)

        p = phase("Shift+Tab to the grid", "shift+Tab", "shift+Tab", "shift+Tab")
        expect("the grid takes the focus when Tab reaches it",
               lambda: focused(p, "table cell") or focused(p, "table"), p)

        phase("Enter on the row", "Return")
        desk.wait_window(re.escape("Datos de la Ficha: " + title) + ".*")
        phase("the card window")
        p = phase("Tab to the link button", "Tab")
        expect("the card's link button says what it does",
               lambda: any(e["description"].startswith("Abre el enlace de la ficha")
                           for e in focused(p, "push button")), p)
        p = phase("Tab to the card's picture", "Tab")
        expect("the card's picture takes the focus with the card's columns as its description",
               lambda: any(e["name"] == "Imagen de la ficha"
                           and f"Título: {title}" in e["description"]
                           for e in focused(p, "image")), p)
        p = phase("Tab to the card's scroll bar", "Tab")
        expect("the card viewer's scroll bar takes the focus with its name",
               lambda: any(e["name"] == "Desplazamiento vertical"
                           for e in focused(p, "scroll bar")), p)
        expect("no frame lies between a viewer's scroll bar and its window",
               lambda: all("frame" not in e["above"] for e in focused(p, "scroll bar")), p)
        p = phase("Down on the card's scroll bar", "Down")
        expect("the scroll bar's move is told with its value",
               lambda: any(e["value"] == 1 for e in recorder.of(
                   p, "object:property-change:accessible-value", "scroll bar")), p)
        output = program.output()
        checks.append(("the program warns of no accessible child it cannot place",
                       "indexOfChild" not in output, [output]))
    finally:
        program.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, help="folder of the built program")
    args = parser.parse_args()
    missing = missing_tools()
    if missing:
        print(f"missing: {', '.join(missing)}", file=sys.stderr)
        return 1
    home, app = copy_of_program(args.app, "orlaneva-atspi-")
    checks = []
    error = None
    try:
        with VirtualDisplay(), AccessibleSession(home):
            import pyatspi  # after the session's bus is set: it connects when imported

            recorder = Recorder(pyatspi)
            for kind in EVENTS:
                pyatspi.Registry.registerEventListener(recorder, kind)

            def drive():
                nonlocal error
                try:
                    walk(app, recorder, checks)
                except Exception as failure:  # reported once the event loop has ended
                    error = failure
                finally:
                    pyatspi.Registry.stop()

            driver = threading.Thread(target=drive)
            driver.start()
            pyatspi.Registry.start()
            driver.join()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    failed = [c for c in checks if not c[1]]
    for what, ok, events in checks:
        print(f"{'ok ' if ok else 'NOT'} {what}")
    for what, _, events in failed:
        print(f"--- events while checking that {what}:")
        for e in events:
            print(f"    {e}")
    if error:
        print(f"FAILED: {error}", file=sys.stderr)
        return 1
    return 1 if failed or not checks else 0


if __name__ == "__main__":
    sys.exit(main())
