"""Runs installed programs once: --version of each, the front end started and
ended in tmux, and, when the scanner is installed beside it, the front end
finding it by the default path VIROTRAP.EXE from a folder that does not hold it.

Usage: smoke_installed.py BINDIR"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmuxlib import Pane, exit_cleanly  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from testhome import TestHome  # noqa: E402


def check_version(program, first):
    r = subprocess.run([program, "--version"], capture_output=True, timeout=60)
    assert r.returncode == 0, (program, r)
    assert r.stdout.decode().split("\n")[0].startswith(first), (program, r.stdout)


def check_front_end(bindir):
    vtshell = os.path.join(bindir, "vtshell")
    p = Pane(vtshell)
    try:
        p.start()
        p.wait_text("Alt-X Exit")
        if os.path.exists(os.path.join(bindir, "virotrap")):
            # Test drive/path offers the pane's empty folder; the scanner is not there.
            p.send("M-d")
            p.wait_text("Drive and path")
            p.send("Enter")
            rows = p.wait_for(lambda r: r[2].startswith("VIROTRAP.EXE") and "Alt-X Exit" in r[24],
                              timeout=120, what="the scan's end")
            assert not any("Error loading" in r for r in rows), "\n".join(rows)
            print("the installed front end found the installed scanner")
        else:
            print("SKIP finding the installed scanner: this tree builds no virotrap")
        exit_cleanly(p)
    finally:
        p.close()


def main(bindir):
    bindir = os.path.abspath(bindir)
    check_version(os.path.join(bindir, "vtshell"), "vtshell (Virotrap Environment) 1.30")
    if os.path.exists(os.path.join(bindir, "virotrap")):
        check_version(os.path.join(bindir, "virotrap"), "virotrap")
    check_front_end(bindir)


if __name__ == "__main__":
    with TestHome():
        main(sys.argv[1])
