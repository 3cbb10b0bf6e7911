#!/usr/bin/env python3
"""Fails when a source file of the programs includes a header of a layer above
its own, naming each such include; the link checks (the layer_check_* targets)
catch calls, this catches what only inline code and types would bring up.

Usage: check_layers.py SOURCE_DIR"""
import os
import re
import sys

# The layer table, the one place to extend when a library is added. A part is
# a folder (with what lies below it) or a single file standing alone (named
# without its extension: its .h and .cpp); a file belongs to the most specific
# part that holds it. Each part may include its own files and those of the
# parts listed for it, or lying below one listed. The lists follow the
# libraries' links in CMakeLists.txt.
PARTS = {
    # Libraries of their own, which the scanner program links too.
    "platform/base/Utf8": [],
    "platform/dos/DosPath": ["platform/base/Utf8"],
    "platform/screen/FdWrite": [],
    "platform/base/XdgFolder": [],
    "platform/base/MonotonicClock": [],
    "platform/base/TimeSlice": [],
    "platform/dos/ProcessTree": ["platform/base/MonotonicClock"],
    # The framework, one library per folder.
    "platform/base": [],
    "platform/screen": ["platform/base", "platform/screen/FdWrite"],
    "platform/input": ["platform/screen", "platform/base"],
    "platform/bios": ["platform/screen", "platform/base"],
    "platform/dos": ["platform/bios", "platform/input", "platform/screen", "platform/base", "platform/dos/DosPath",
                     "platform/dos/ProcessTree"],
    "platform/tv": ["platform/input", "platform/screen", "platform/base"],
    # The quarantine store (library virotrap_quarantine), which the scanner
    # program and the front end's application both link, and what it needs of
    # the scanner's files: its hash, its texts, the walk of a path by folder
    # descriptors, the scanned file's type (a header).
    "virotrap/TQuarantine": ["virotrap/TSha256", "virotrap/TReportTexts", "virotrap/TFolderPath", "virotrap/TEngine",
                            "platform/screen/FdWrite"],
    "virotrap/TSha256": [],
    "virotrap/TFolderPath": [],
    "virotrap/TReportTexts": [],
    "virotrap/TEngine": [],
    # The front end.
    "options": ["platform"],
    "scan": ["options", "platform"],
    "app": ["scan", "options", "platform", "virotrap/TQuarantine"],
    # The scanner program: the UTF-8 decoder, the DOS path rules, the
    # whole-buffer write, the XDG folders, the process tree, the time slice
    # and the quarantine store, never the screen.
    "virotrap": ["platform/base/Utf8", "platform/dos/DosPath", "platform/screen/FdWrite", "platform/base/XdgFolder",
                 "platform/dos/ProcessTree", "platform/base/TimeSlice",
                 "virotrap/TQuarantine", "virotrap/TSha256", "virotrap/TReportTexts", "virotrap/TFolderPath",
                 "virotrap/TEngine"],
}

SOURCE_SUFFIXES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
TOP_FOLDERS = sorted({part.split("/")[0] for part in PARTS})


def part_of(path):
    """The most specific part holding path (relative, '/'-separated), or None."""
    stem = os.path.splitext(path)[0]
    best = None
    for part in PARTS:
        if (stem == part or path.startswith(part + "/")) and (best is None or len(part) > len(best)):
            best = part
    return best


def within(part, entry):
    return part == entry or part.startswith(entry + "/")


def sources(root):
    for top in TOP_FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, including, name, quoted):
    """The tree file an include names, relative to root, or None. A quoted name is
    looked for beside the including file first, as the compiler does."""
    bases = [os.path.dirname(including), ""] if quoted else [""]
    for base in bases:
        rel = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if not rel.startswith("../") and os.path.isfile(os.path.join(root, rel)):
            return rel
    return None


def check_file(root, path):
    """The problems of one file, each a line of text."""
    problems = []
    own = part_of(path)
    if own is None:
        return [f"{path}: not in the layer table (PARTS in tests/style/check_layers.py)"]
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quoted = m.group(1) is not None
        name = m.group(1) if quoted else m.group(2)
        # A system header in angle brackets is no concern; one naming the tree is.
        if not quoted and name.split("/")[0] not in TOP_FOLDERS:
            continue
        target = resolve(root, path, name, quoted)
        if target is None:
            if quoted:
                problems.append(f"{path}:{number}: includes \"{name}\", which names no file of the tree")
            continue
        theirs = part_of(target)
        if theirs is None:
            problems.append(f"{path}:{number}: includes {target}, which no part of the layer table holds "
                            "(PARTS in tests/style/check_layers.py)")
        elif theirs != own and not any(within(theirs, entry) for entry in PARTS[own]):
            allowed = ", ".join(PARTS[own]) or "nothing but its own files"
            problems.append(f"{path}:{number}: includes {target} ({theirs}), which {own} may not include; "
                            f"it may include {allowed}")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().split("\n")[-1], file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    files = list(sources(root))
    if not files:
        print(f"no sources under {root}", file=sys.stderr)
        return 2
    problems = [p for path in files for p in check_file(root, path)]
    for p in problems:
        print(p)
    print(f"{len(files)} files checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
