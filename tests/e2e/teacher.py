#!/usr/bin/env python3
"""What only a real desktop shows of a teacher's first days, on Xvfb with openbox.

The real program, from a copy of its folder, with the system's own xdg-open and no program
the desktop knows for any kind of file:

- after a search the grid's first row is current: Shift+Tab to the grid and Enter open the
  first card found, not the last one, which the grid's filling left current out of sight;
- the wheel over the card's picture scrolls it, Shift with it across; Escape closes the card
  and the search window;
- the guide document that no program opens: a message box says so, and the guide stays;
- the program started again while its windows are minimised: the second copy ends with no
  window of its own, and the running copy's windows come back.

Usage: teacher.py --app <folder of the built program> --shots <folder for failure screenshots>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from e2e import CARD_BEFORE, GUIDE, GUIDE_VINCULO, MAIN, MAIN_BUSQUEDA, MAIN_GUIA, SEARCH, SPLASH
from xdriver import (Desktop, Failure, Program, Screenshots, end, failed, run_on_display,
                     xdotool)

# The card window's container, where the viewer shows the picture (twips).
CARD_PICTURE = (10, 10, 15160, 9000)
# The message boxes' title.
MESSAGE = "Orlaneva"
# A word of five of the sample's titles, and the first of them in title order.
WORD = "guia"
FIRST_FOUND = "Atención a la diversidad: guía para el claustro"


def real_desktop(program, work):
    """The system's xdg-open, finding nothing to open anything with: no handler in any of the
    folders it looks in, and a browser that does not exist."""
    env = program.env
    bindir = os.path.join(work, "bin")
    env["PATH"] = os.pathsep.join(p for p in env["PATH"].split(os.pathsep) if p != bindir)
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                 "XDG_CONFIG_DIRS"):
        folder = os.path.join(work, name.lower())
        os.makedirs(folder, exist_ok=True)
        env[name] = folder
    # The types of files stay known, to the program and to xdg-open; the programs that open
    # them do not.
    for shared in ("/usr/local/share", "/usr/share"):
        if os.path.isdir(os.path.join(shared, "mime")):
            os.symlink(os.path.join(shared, "mime"), os.path.join(env["XDG_DATA_DIRS"], "mime"))
            break
    env["BROWSER"] = os.path.join(work, "no-browser")
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                 "GNOME_DESKTOP_SESSION_ID"):
        env.pop(name, None)


def run(app_source, shots):
    work = tempfile.mkdtemp(prefix="orlaneva-teacher-")
    app = os.path.join(work, "app")
    shutil.copytree(app_source, app, symlinks=True)
    program = Program(os.path.join(app, "orlaneva"), work)
    real_desktop(program, work)
    desk = Desktop(program)
    pictures = Screenshots(shots)
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)

    def step(name):
        print(f"[{time.monotonic() - program.started:6.2f} s] {name}", flush=True)

    try:
        desk.start(SPLASH)
        _, main = desk.wait_window(re.escape(MAIN), timeout=20)
        desk.measure_scale(main)
        step("main window")

        desk.click(main, MAIN_BUSQUEDA)
        _, search = desk.wait_window(re.escape(SEARCH))
        desk.focus(search)
        # From the descriptors' list, where the window starts, to the title box.
        desk.key("Tab", "Tab")
        desk.type(WORD)
        desk.key("Return")
        time.sleep(1.5)
        # The grid is three controls before the title box in the tab order.
        desk.key("shift+Tab", "shift+Tab", "shift+Tab")
        desk.key("Return")
        caption, card = desk.wait_window(re.escape(CARD_BEFORE) + ".*")
        if not caption.startswith(CARD_BEFORE + FIRST_FOUND):
            raise Failure(f"Enter on the grid opened another card than the first found: {caption}")
        step(f"Enter on the grid opened the first card found: {caption[:60]}")
        pictures.take("card")

        desk.focus(card)
        before = desk.pixels(card, CARD_PICTURE)
        x, y = desk.point(card, 3000, 3000)
        xdotool("mousemove", "--sync", x, y)
        xdotool("click", "--repeat", 3, "--delay", 60, 5)
        time.sleep(0.5)
        down = desk.pixels(card, CARD_PICTURE)
        if down == before:
            raise Failure("the wheel over the card's picture did not scroll it")
        xdotool("keydown", "shift")
        xdotool("click", "--repeat", 3, "--delay", 60, 5)
        xdotool("keyup", "shift")
        time.sleep(0.5)
        if desk.pixels(card, CARD_PICTURE) == down:
            raise Failure("Shift and the wheel over the card's picture did not scroll it across")
        step("the wheel scrolls the picture, Shift across")
        pictures.take("scrolled")

        desk.key("Escape")
        desk.wait_for("the card window to close", lambda: caption not in desk.windows(), 10)
        step("Escape closed the card window")

        desk.focus(search)
        desk.key("Escape")
        desk.wait_for("the search window to close", lambda: SEARCH not in desk.windows(), 10)
        step("Escape closed the search window")
        desk.click(main, MAIN_GUIA)
        _, guide = desk.wait_window(re.escape(GUIDE))
        desk.click(guide, GUIDE_VINCULO)
        _, box = desk.wait_window(re.escape(MESSAGE), timeout=20)
        # Said once xdg-open has tried and failed, not refused before it.
        if "no method available" not in program.output():
            raise Failure("the message came before xdg-open had tried: " + program.output())
        step("the guide document no program opens: a message says so")
        pictures.take("message")
        desk.focus(box)
        desk.key("Return")
        desk.wait_for("the message to go", lambda: MESSAGE not in desk.windows(), 10)
        if GUIDE not in desk.windows():
            raise Failure("the guide window went with the message")

        for wid in desk.windows().values():
            xdotool("windowminimize", "--sync", wid)
        desk.wait_for("every window minimised", lambda: not desk.windows(), 10)
        second = subprocess.Popen([program.executable], cwd=work, env=program.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.STDOUT)
        try:
            status = second.wait(20)
        except subprocess.TimeoutExpired:
            end(second)
            raise Failure("the second copy did not end")
        if status != 0:
            raise Failure(f"the second copy ended with status {status}")
        desk.wait_for("the running copy's windows to come back",
                      lambda: GUIDE in desk.windows(), 10)
        step(f"started again: the running copy came back ({sorted(desk.windows())})")
        pictures.take("forward")
    except Exception as error:
        return failed(error, program, pictures, shots)
    finally:
        program.kill()
        end(manager)
        shutil.rmtree(work, ignore_errors=True)

    pictures.discard()
    print("passed")
    return 0


def main():
    return run_on_display(run, __doc__.splitlines()[0], "1366x768x24")


if __name__ == "__main__":
    sys.exit(main())
