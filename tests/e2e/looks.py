#!/usr/bin/env python3
"""The real program as teachers meet it: a dark desktop theme on a 1366x768 laptop screen,
at 100 %, 125 % and 150 %.

Each run starts a copy of the program under Qt's gtk3 platform theme with Adwaita's dark
variant (when the platform theme is installed), on an Xvfb screen of 1366x768 with a window
manager (openbox, when installed), opens the search window, searches with Enter from the
title box and opens the current card with Enter from the grid. Checked: every window lies
inside the screen, the presentation is seen whole in the main window, and the labels, the
title box, the buttons' captions, the grid's header and cells show their text at 4.5:1 or more
on the design's light backgrounds, and a larger scale never draws the main window, and so its
text, smaller than 100 % does: the window manager's title bar is drawn in the screen's pixels,
which only a real desktop shows.

Usage: looks.py --app <folder of the built program> --shots <folder for failure screenshots>
"""

import argparse
import collections
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from e2e import (GRID_LEFT, GRID_TOP, LBL_TOTAL_FICHAS, MAIN, MAIN_BUSQUEDA, SEARCH, SPLASH,
                 CARD_BEFORE, green)
from xdriver import Desktop, Failure, Program, Screenshots, VirtualDisplay

SCREEN = (1366, 768)
SCALES = ("1", "1.25", "1.5")
# Places (left, top, width, height in twips) whose text is checked in the search window.
TEXTS = {
    "Descriptores label": (3240, 450, 1605, 285),
    "Título label": (3240, 1920, 1605, 285),
    "title box": (5040, 1800, 4935, 375),
    "Buscar caption": (10080, 1300 + 560, 2295, 330),
    "Nueva Búsqueda caption": (12480, 1300 + 560, 2295, 330),
    "hint label": (2910, 2520, 9285, 285),
    "grid header": (GRID_LEFT + 60, GRID_TOP + 15, 6000, 240),
    "grid cells": (GRID_LEFT + 60, GRID_TOP + 330, 6000, 900),
}


# The main window's viewer as laid out: left, top, width, height in twips.
VIEWER = (10, 3200, 15160, 7000)


def bmp_size(path):
    with open(path, "rb") as f:
        header = f.read(26)
    return struct.unpack("<ii", header[18:26])


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def text_contrast(pixels):
    """The place's background (its commonest colour) and the contrast of its text (the colour
    that stands out most from it)."""
    background = collections.Counter(pixels).most_common(1)[0][0]
    return background, max(contrast(background, p) for p in pixels)


def ink_width(desk, wid, place):
    """How wide the text in a place (left, top, width, height in twips) is drawn, in the
    screen's pixels: from its first to its last column that stands out from the background."""
    pixels = desk.pixels(wid, place)
    across = len(pixels) // desk.px(place[3])
    background, _ = text_contrast(pixels)
    inked = {i % across for i, p in enumerate(pixels) if contrast(background, p) >= 3}
    return max(inked) - min(inked) + 1 if inked else 0


def inside_screen(desk, wid, what):
    x, y, width, height = desk.geometry(wid)
    if x < 0 or y < 0 or x + width > SCREEN[0] or y + height > SCREEN[1]:
        raise Failure(f"{what}: {width}x{height} at {x},{y} is not inside the "
                      f"{SCREEN[0]}x{SCREEN[1]} screen")


def run_once(app, work, scale, shots, dark):
    """Returns the main window's width and the search window's hint line's, on the screen, in
    the screen's pixels."""
    program = Program(os.path.join(app, "orlaneva"), work)
    if dark:
        program.env["QT_QPA_PLATFORMTHEME"] = "gtk3"
        program.env["GTK_THEME"] = "Adwaita:dark"
    program.env["QT_SCALE_FACTOR"] = scale
    desk = Desktop(program)
    pictures = Screenshots(shots)
    try:
        desk.start(SPLASH)
        _, main = desk.wait_window(re.escape(MAIN), timeout=20)
        time.sleep(0.5)
        inside_screen(desk, main, "main window")
        # Pixels stand for more twips when the window is drawn smaller: measured, not assumed.
        desk.measure_scale(main)
        drawn = desk.geometry(main)[2]
        pictures.take("main")
        # The presentation is read whole: beside it and below it the viewer shows its own white,
        # no bar and no more picture. A picture pixel stands for 15 twips at any scale.
        width, height = bmp_size(os.path.join(app, "Documentos", "Presentación.bmp"))
        right, bottom = VIEWER[0] + 15 * width, VIEWER[1] + 15 * height
        for what, place in (("beside", (right + 60, VIEWER[1] + 60,
                                        VIEWER[0] + VIEWER[2] - right - 120, VIEWER[3] - 120)),
                            ("below", (VIEWER[0] + 60, bottom + 60, VIEWER[2] - 120,
                                       VIEWER[1] + VIEWER[3] - bottom - 120))):
            if place[2] < 60 or place[3] < 60:
                raise Failure(f"the presentation, {width}x{height}, leaves no room {what} it")
            shown = set(desk.pixels(main, place))
            if shown != {(255, 255, 255)}:
                raise Failure(f"{what} the presentation the viewer shows {len(shown)} colours, "
                              "not its white alone: a bar, or a picture cut")

        desk.click(main, MAIN_BUSQUEDA)
        _, search = desk.wait_window(re.escape(SEARCH))
        time.sleep(0.5)
        inside_screen(desk, search, "search window")
        desk.focus(search)
        # From the descriptor list, which has the focus, to the title box.
        desk.key("Tab", "Tab")
        desk.type("el")
        desk.key("Return")
        desk.wait_for("the count of cards found",
                      lambda: desk.shows_colour(search, LBL_TOTAL_FICHAS, green), 10)
        pictures.take("results")
        for what, place in TEXTS.items():
            background, ratio = text_contrast(desk.pixels(search, place))
            if luminance(background) < 0.5 or ratio < 4.5:
                raise Failure(f"{what}: text at {ratio:.2f}:1 on #{bytes(background).hex()}")
        hint = ink_width(desk, search, TEXTS["hint label"])

        # Back to the grid, whose Enter opens its current card.
        desk.key("shift+Tab", "shift+Tab", "shift+Tab", "Return")
        _, card = desk.wait_window(re.escape(CARD_BEFORE) + ".*")
        time.sleep(0.5)
        pictures.take("card")
        inside_screen(desk, card, "card window")
        pictures.discard()
        return drawn, hint
    finally:
        program.kill()


def run(app_source, shots):
    work = tempfile.mkdtemp(prefix="orlaneva-looks-")
    app = os.path.join(work, "app")
    shutil.copytree(app_source, app, symlinks=True)
    dark = os.path.exists("/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so") \
        or any(os.path.exists(os.path.join(d, "platformthemes", "libqgtk3.so"))
               for d in os.environ.get("QT_PLUGIN_PATH", "").split(os.pathsep) if d)
    if not dark:
        print("the gtk3 platform theme is not installed: the desktop's default theme is used")
    widths = {}
    try:
        for scale in SCALES:
            with VirtualDisplay(f"{SCREEN[0]}x{SCREEN[1]}x24"):
                manager = None
                if shutil.which("openbox"):
                    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
                    time.sleep(1)
                try:
                    widths[scale] = run_once(app, work, scale, os.path.join(shots, scale), dark)
                    print(f"scale {scale}: every window inside the screen, every text 4.5:1 "
                          f"or more; the main window {widths[scale][0]} pixels wide, the hint "
                          f"line {widths[scale][1]}", flush=True)
                except Failure as failure:
                    raise Failure(f"at {scale}: {failure}")
                finally:
                    if manager:
                        manager.kill()
                        manager.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    # A teacher who raises the scale to read better must not read worse.
    for scale in SCALES[1:]:
        for i, what in enumerate(("the main window", "the search window's hint line")):
            if widths[scale][i] < widths[SCALES[0]][i]:
                raise Failure(f"at {scale} {what} is {widths[scale][i]} pixels wide, at "
                              f"{SCALES[0]} {widths[SCALES[0]][i]}: a larger scale drew it "
                              "smaller")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    try:
        run(args.app, args.shots)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
