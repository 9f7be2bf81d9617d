#!/usr/bin/env python3
"""What Orca says to a blind user who goes through the program with the keyboard alone.

The program runs in a session of its own (Xvfb, a private D-Bus session, the accessibility
bus, openbox) with Orca beside it; Orca speaks nowhere here, but its debug log holds every
"SPEECH OUTPUT" line, which is what a user would hear. The walk: the main window and its
presentation, the search window, a word of a title typed and searched with Enter,
the grid, its card-number cell and Down on its last row, the card found opened with Enter,
its buttons, its link button pressed (the card's link emptied in the copy, as some of the
sample's cards have none), its picture and its scroll bar.

Orca's timing makes this a developer's check, not a CI test (tests/e2e/atspi.py is that):

    tests/e2e/orca_session.py --app build/app [--log orca.log]

It prints what Orca said, step by step, and the checks that failed; status 1 if any did.
Needs the Debian packages orca, at-spi2-core, dbus, openbox, xvfb and xdotool.
"""

import argparse
import datetime
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import time

from a11ysession import AccessibleSession, accessible_program, copy_of_program, missing_tools
from e2e import MAIN, SEARCH, SPLASH
from xdriver import Failure, VirtualDisplay, end

# "07:30:41.457261 - SPEECH OUTPUT: 'Screen reader on.'{'established': False}"; a text may run
# over several lines. The log is written in blocks, so it is read once Orca has ended, and its
# lines are put back into the steps by their times.
SPOKEN = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*?)' ?(?:\{[^\n]*)?$",
                    re.MULTILINE | re.DOTALL)


class Orca:
    def __init__(self, home):
        self.log = os.path.join(home, "orca-debug.log")
        self.process = None

    def start(self):
        prefs = os.path.join(os.environ["HOME"], "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        # No speech server: one without a sound card can stall Orca, and the log is all
        # that is wanted.
        env = dict(os.environ, SPEECHD_CMD="/bin/false")
        self.process = subprocess.Popen(
            ["orca", "--replace", "-u", prefs, "--debug-file", self.log], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(5)
        if self.process.poll() is not None:
            raise Failure(f"Orca ended at its start (status {self.process.returncode})")

    def spoken(self):
        """(time of day, text) of every line Orca spoke."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [(when, re.sub(r"\n\s+", "\n", text))
                    for when, text in SPOKEN.findall(f.read())]

    def stop(self):
        if self.process:
            end(self.process)


def without_link(app, title):
    """The card's link emptied in the program's copy of the catalogue: pressing "Abrir enlace"
    then beeps, which a screen-reader user must also hear the reason for."""
    with sqlite3.connect(os.path.join(app, "fichas.mdb")) as db:
        if db.execute("UPDATE Ficha SET ENLACE = '' WHERE TITULO = ?", (title,)).rowcount != 1:
            raise Failure(f"the card {title!r} is not the catalogue's only one of that title")


def walk(app, orca, steps):
    title, word, program, desk = accessible_program(app)
    without_link(app, title)

    def step(name, *keys, settle=2.0):
        steps.append((name, datetime.datetime.now().strftime("%H:%M:%S.%f")))
        for key in keys:
            desk.key(key)
            time.sleep(0.4)
        time.sleep(settle)

    try:
        desk.start(SPLASH)
        _, main = desk.wait_window(re.escape(MAIN), timeout=20)
        xdriver_activate(main)
        step("main window", settle=3.0)
        step("Tab to the presentation", "Tab", "Tab", "Tab", "Tab")
        step("Shift+Tab back to the search button, Space", "shift+Tab", "shift+Tab",
             "shift+Tab", "space", settle=3.0)
        desk.wait_window(re.escape(SEARCH))
        step("Tab, Tab to the title box", "Tab", "Tab")
        desk.type(word)
        step(f"typed {word!r}, Enter", "Return", settle=3.0)
        step("Shift+Tab to the grid", "shift+Tab", "shift+Tab", "shift+Tab")
        step("Home in the grid, to the card number's cell", "Home")
        # The word is the card's own: its row is the grid's only one, the last.
        step("Down on the last row", "Down")
        step("Enter on the row", "Return", settle=3.0)
        desk.wait_window(re.escape("Datos de la Ficha: " + title) + ".*")
        step("Tab to the link button", "Tab")
        step("Space on the link button, the card having no link", "space")
        step("Tab to the card's picture", "Tab")
        step("Tab to the card's vertical scroll bar", "Tab")
        step("Down on the card's scroll bar", "Down", settle=3.0)
        step("end", settle=3.0)
        warnings = [line for line in program.output().splitlines() if "indexOfChild" in line]
    finally:
        program.kill()
    return word, warnings


def xdriver_activate(wid):
    subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], capture_output=True)


# What the walk must make Orca say, and what it must not.
def checks(report, word, warnings):
    said = {name: lines for name, lines in report}
    searched = said[f"typed {word!r}, Enter"]
    return [
        ("the presentation, whole in its viewer, is spoken",
         any("Presentación" in line and "image" in line
             for line in said["Tab to the presentation"])),
        ("the count found is spoken after the search",
         any(re.search(r"\d+ Fichas encontradas\.", line) for line in searched)),
        ("no grid row nor the grid is spoken while the focus is in the title box",
         not any(re.fullmatch(r"\d+\.", line) or "table" in line for line in searched)),
        ("the lists are spoken as lists, not as fields to type in",
         not any("editable" in line for line in said["Shift+Tab to the grid"])),
        ("reaching the grid speaks its current row, the first card found",
         any(re.fullmatch(r"Ficha número \d+\.?", line)
             for line in said["Shift+Tab to the grid"])),
        ("the card number's cell is spoken with its column's name",
         any(re.search(r"Ficha número \d+", line)
             for line in said["Home in the grid, to the card number's cell"])),
        ("Down on the last row says its cell again",
         any(re.search(r"Ficha número \d+", line) for line in said["Down on the last row"])),
        ("the beep of a card without a link is also spoken",
         any("Esta ficha no tiene enlace." in line
             for line in said["Space on the link button, the card having no link"])),
        ("the card's column values are spoken on its picture, named as the card shows them",
         any("Título: " in line for line in said["Tab to the card's picture"])),
        ("the card's scroll bar is spoken with its name and value",
         any(re.fullmatch(r"Desplazamiento vertical scroll bar \d+\.?", line)
             for line in said["Tab to the card's vertical scroll bar"])),
        ("the card's scroll bar is spoken when it moves",
         any(re.fullmatch(r"\d+", line) for line in said["Down on the card's scroll bar"])),
        ("the program warns of no accessible child it cannot place", not warnings),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, help="folder of the built program")
    parser.add_argument("--log", help="where to keep Orca's debug log")
    args = parser.parse_args()
    missing = missing_tools() + ([] if shutil.which("orca") else ["orca"])
    if missing:
        print(f"missing: {', '.join(missing)}", file=sys.stderr)
        return 1
    home, app = copy_of_program(args.app, "orlaneva-orca-")
    steps = [("Orca started", "00:00:00")]
    orca = Orca(home)
    error = None
    try:
        with VirtualDisplay(), AccessibleSession(home):
            try:
                orca.start()
                word, warnings = walk(app, orca, steps)
            finally:
                orca.stop()
    except Failure as failure:
        error = failure
    finally:
        spoken = orca.spoken()
        if args.log and os.path.exists(orca.log):
            shutil.copyfile(orca.log, args.log)
        shutil.rmtree(home, ignore_errors=True)
    report = []
    for i, (name, start) in enumerate(steps):
        end = steps[i + 1][1] if i + 1 < len(steps) else "99"
        report.append((name, [text for when, text in spoken if start <= when < end]))
    for name, lines in report:
        print(f"== {name}\n" + "".join(f"   {line}\n".replace("\n", "\n   ").rstrip(" ")
                                         for line in lines))
    if error:
        print(f"FAILED: {error}", file=sys.stderr)
        return 1
    failed = [what for what, ok in checks(report, word, warnings) if not ok]
    for what in failed:
        print(f"NOT MET: {what}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
