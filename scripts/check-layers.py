#!/usr/bin/env python3
"""Checks that every folder below src/ uses only the folders below it.

A folder's sub-folders belong to it (src/platform/automation is part of platform). The
uses are read from two places: the `#include "folder/..."` lines of the sources, and the
libraries each CMake target links (a target belongs to the folder whose CMakeLists.txt
defines it). Every use between two folders is listed; the check fails on a use that does
not run downward in the layer table below, on two folders that use each other, and on a
folder the table does not know. docs/ARCHITECTURE.md shows the same table.

Usage: check-layers.py [--quiet] [SOURCE_ROOT]   (the repository by default; --quiet lists
only what fails)
"""

import re
import sys
from collections import defaultdict
from pathlib import Path

# Bottom to top: a folder may use the folders of lower floors only.
FLOORS = [
    ["xbase", "platform", "resources"],
    ["maker"],
    ["ui", "acad"],
    ["core"],
    ["catalog"],
    ["balance"],
    ["projects"],
    ["app"],
]
FLOOR = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/')
DEFINE = re.compile(r'^\s*add_(?:library|executable)\s*\(\s*([A-Za-z0-9_.-]+)', re.M)
LINK = re.compile(r'target_link_libraries\s*\(\s*([A-Za-z0-9_.-]+)([^)]*)\)', re.S)


def top_folder(src: Path, path: Path) -> str:
    return path.relative_to(src).parts[0]


def include_uses(src: Path, folders: set):
    """(from, to) -> the files whose includes make that use."""
    uses = defaultdict(set)
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        origin = top_folder(src, path)
        for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
            match = INCLUDE.match(line)
            if match and match.group(1) in folders and match.group(1) != origin:
                uses[(origin, match.group(1))].add(str(path.relative_to(src.parent)))
    return uses


def link_uses(src: Path):
    """(from, to) -> the 'target links library' pairs that make that use."""
    owner = {}
    lists = list(sorted(src.rglob("CMakeLists.txt")))
    for path in lists:
        for name in DEFINE.findall(path.read_text(encoding="utf-8")):
            owner[name] = top_folder(src, path)
    uses = defaultdict(set)
    for path in lists:
        text = re.sub(r"#.*", "", path.read_text(encoding="utf-8"))
        for target, rest in LINK.findall(text):
            if target not in owner:
                continue
            for library in rest.split():
                if library in owner and owner[library] != owner[target]:
                    uses[(owner[target], owner[library])].add(f"{target} links {library}")
    return uses


def main() -> int:
    arguments = sys.argv[1:]
    quiet = "--quiet" in arguments
    arguments = [a for a in arguments if a != "--quiet"]
    root = Path(arguments[0]) if arguments else Path(__file__).resolve().parent.parent
    src = root / "src"
    folders = {p.name for p in src.iterdir() if p.is_dir()}
    failures = []

    for folder in sorted(folders - FLOOR.keys()):
        failures.append(f"src/{folder} is not in the layer table (scripts/check-layers.py, docs/ARCHITECTURE.md)")

    uses = defaultdict(set)
    for found in (include_uses(src, folders), link_uses(src)):
        for pair, reasons in found.items():
            uses[pair] |= reasons

    if not quiet:
        print("uses between the folders below src/:")
    for (origin, target), reasons in sorted(uses.items()):
        known = origin in FLOOR and target in FLOOR
        downward = known and FLOOR[target] < FLOOR[origin]
        if not quiet:
            print(f"  {origin:>9} -> {target:<9} {'ok' if downward else 'NOT ALLOWED'}")
        if known and not downward:
            failures.append(f"src/{origin} must not use src/{target}: " + ", ".join(sorted(reasons)))

    for origin, target in sorted(uses):
        if origin < target and (target, origin) in uses:
            failures.append(f"src/{origin} and src/{target} include each other")

    for failure in failures:
        print("layer check: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
