#!/usr/bin/env python3
"""Rejects an include in src/ that points up or sideways in the order of src/layers.txt, and,
within a folder that has a layers.txt of its own (src/db), in the order of its folders.

Usage: check-layers.py [ROOT]   (ROOT holds src/; the repository by default)
Prints one line per wrong include and exits 1 if there is any.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def read_layers(path):
    level = {}
    allowed = set()
    line_no = 0
    for raw in path.read_text(encoding="utf-8").splitlines():
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("allow "):
            who, _, header = line[len("allow "):].partition("->")
            if not header.strip():
                sys.exit(f"{path}: an allow line needs '-> header': {raw}")
            for folder in who.split():
                allowed.add((folder, header.strip()))
            continue
        for folder in line.split():
            if folder in level:
                sys.exit(f"{path}: {folder} is listed twice")
            level[folder] = line_no
        line_no += 1
    return level, allowed


def unit_of(relative):
    # src/main.cpp is a layer of its own; every other file belongs to its first folder.
    return relative.parts[0] if len(relative.parts) > 1 else relative.name


def check(folder, prefix, faults, own_top):
    """Checks the files below folder against folder/layers.txt; prefix: how includes name
    folder ("" for src itself, "db/" for src/db). own_top: the folder's own files form a top
    layer of their own, above all its folders."""
    level, allowed = read_layers(folder / "layers.txt")
    src = folder
    while src.name != "src":
        src = src.parent
    for path in sorted(folder.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        relative = path.relative_to(folder)
        if own_top and len(relative.parts) == 1:
            continue
        unit = unit_of(relative)
        if unit not in level:
            faults.append(f"{path.relative_to(src.parent)}: {unit} has no line in "
                          f"{(folder / 'layers.txt').relative_to(src.parent)}")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            if not header.startswith(prefix):
                continue
            rest = header[len(prefix):]
            target = rest.split("/", 1)[0] if "/" in rest else None
            if target is None and own_top and (unit, header) not in allowed:
                target, way = rest, "up"
            elif target is None or target == unit or target not in level:
                continue
            elif level[target] < level[unit] or (unit, header) in allowed:
                continue
            else:
                way = "sideways" if level[target] == level[unit] else "up"
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"{path.relative_to(src.parent)}:{line}: includes {header}, which "
                          f"points {way}")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    src = root / "src"
    faults = []
    check(src, "", faults, own_top=False)
    for inner in sorted(src.glob("*/layers.txt")):
        check(inner.parent, inner.parent.name + "/", faults, own_top=True)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
