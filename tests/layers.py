#!/usr/bin/env python3
"""The folders' #include lines against the table in docs/layout.md.

The table ("Who includes whom") names every source folder, top of the
drawing first, with the folders it includes and those it must never
include. This fails when
  * a source folder has no row, or a row names a folder that has no sources;
  * a file includes a folder its row does not list (a layer broken, or an
    edge the page does not know);
  * a row lists a folder no file of it includes (the page out of date);
  * a row lists a folder above it in the table (a dependency pointing up);
  * a row lists a folder it must never include.
tests/, bench/ and fuzz/ may include any folder and are not read.

Usage: tests/layers.py [SOURCE_DIR]   (default: the checkout this file is in)
"""
import os
import re
import sys

TABLE_HEAD = re.compile(r"^\|\s*folder\s*\|\s*includes\s*\|\s*never includes\s*\|\s*$")
NAME = re.compile(r"`([^`]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SKIP = {"tests", "bench", "fuzz", "docs", "cmake", "examples"}
SOURCE = (".cpp", ".h", ".cc", ".hpp", ".c")


def folder_names(cell):
    return [n.rstrip("/") for n in NAME.findall(cell)]


def read_table(page):
    """[(folder, includes, never)] in the order of the table."""
    rows, inside = [], False
    with open(page, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not inside:
                inside = bool(TABLE_HEAD.match(line))
                continue
            if re.match(r"^\|\s*-", line):
                continue
            if not line.startswith("|"):
                break
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) != 3:
                raise SystemExit(f"{page}: a row of the include table without three cells: {line}")
            name = folder_names(cells[0])
            if len(name) != 1:
                raise SystemExit(f"{page}: a row of the include table must name one folder: {line}")
            rows.append((name[0], folder_names(cells[1]), folder_names(cells[2])))
    if not rows:
        raise SystemExit(f"{page}: no table headed | folder | includes | never includes |")
    return rows


def source_folders(root):
    found = set()
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        top = rel.split(os.sep)[0]
        if rel != "." and (top in SKIP or top.startswith((".", "build"))):
            dirnames[:] = []
            continue
        if rel != "." and any(n.endswith(SOURCE) for n in filenames):
            found.add(rel.replace(os.sep, "/"))
    return found


def includes_of(root, folder, known):
    """{included folder: first 'file:line'} for one folder, and errors."""
    edges, errors = {}, []
    path = os.path.join(root, folder)
    for name in sorted(os.listdir(path)):
        if not name.endswith(SOURCE):
            continue
        with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, target = m.groups()
                where = f"{folder}/{name}:{n}"
                if "/" not in target:
                    continue  # beside the file, or a system header
                d = target.rsplit("/", 1)[0]
                if not os.path.isfile(os.path.join(root, target)):
                    # <sys/stat.h>, <net/if.h>: the system's; a quoted path must be ours.
                    if kind == '"':
                        errors.append(f"{where}: includes {target}, which is no file of the tree")
                    continue
                if d not in known:
                    errors.append(f"{where}: includes {target}, in no folder of the table")
                    continue
                if d != folder:
                    edges.setdefault(d, where)
    return edges, errors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    page = os.path.join(root, "docs", "layout.md")
    rows = read_table(page)
    order = {name: i for i, (name, _, _) in enumerate(rows)}
    errors = []
    if len(order) != len(rows):
        errors.append("docs/layout.md: a folder has two rows in the include table")
    present = source_folders(root)
    for f in sorted(present - order.keys()):
        errors.append(f"{f}/: a source folder without a row in the include table of docs/layout.md")
    for f in sorted(order.keys() - present):
        errors.append(f"docs/layout.md: the include table names {f}/, which has no sources")
    for name, allowed, never in rows:
        for d in allowed + never:
            if d not in order:
                errors.append(f"docs/layout.md: {name}/ names {d}/, which has no row")
        for d in allowed:
            if d in never:
                errors.append(f"docs/layout.md: {name}/ lists {d}/ both as included and as never included")
            elif d in order and order[d] <= order[name]:
                errors.append(f"docs/layout.md: {name}/ includes {d}/, which stands above it: a dependency pointing up")
        if name not in present:
            continue
        edges, errs = includes_of(root, name, order.keys())
        errors += errs
        for d, where in sorted(edges.items()):
            if d in never:
                errors.append(f"{where}: {name}/ must never include {d}/")
            elif d not in allowed:
                errors.append(f"{where}: {name}/ includes {d}/, which its row in docs/layout.md does not list")
        for d in allowed:
            if d in order and d not in edges:
                errors.append(f"docs/layout.md: {name}/ is listed as including {d}/, but no file of it does")
    for e in errors:
        print(e)
    if errors:
        print(f"layers: {len(errors)} fault(s) in the include layers")
        return 1
    print(f"layers: {len(rows)} folders, their includes as docs/layout.md draws them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
