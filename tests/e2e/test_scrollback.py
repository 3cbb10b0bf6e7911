"""The whole report after a run on the real program: PgUp scrolls the desktop back
to a finding that scrolled away, in its colour, with the position marker; End and
any other key bring the last screen back; the report is kept as a file."""
import glob
import os
import signal
import sys
import time

from tmuxlib import exit_cleanly, run_tests, start_with_scanner

BINARY = sys.argv[1]
FIXTURES = sys.argv[2]

RED = 0x1C


def finished(rows):
    return rows[24].rstrip() == " Alt-X Exit" and rows[0].startswith("  System  Test  Options")


def desktop(rows):
    return rows[1:24]


def test_pgup_shows_an_earlier_finding_in_red():
    script = []
    for k in range(1, 401):
        script.append(f"print line {k:03d}.com  Virus (Test)\\n" if k == 20 else f"print line {k:03d}\\n")
    p = start_with_scanner(BINARY, FIXTURES, script)
    try:
        p.send("M-c")
        rows = p.wait_for(lambda r: finished(r) and "Viruses have been detected !" in "".join(r),
                          what="the end of the run")
        last = desktop(rows)
        assert not any("Virus (Test)" in r for r in last), "the finding should have scrolled away"
        # 406 rows (an empty one, the header, 400 lines, the outcome's three and the
        # cursor's), 23 on the last screen: 383 above it. Line 20 is row 21, on
        # screen from 362 rows back: 17 pages of 22 rows.
        for _ in range(17):
            p.send("PPage")
        p.wait_for(lambda r: r[1].rstrip().endswith("[-374]"), what="17 pages back")
        cells = p.capture()
        rows = ["".join(c.ch for c in row) for row in cells]
        y = next(y for y, r in enumerate(rows) if "line 020.com  Virus (Test)" in r)
        x = rows[y].index("(Test)")
        assert all(c.attr == RED for c in cells[y][x:x + 6]), [hex(c.attr) for c in cells[y][x:x + 6]]
        # The menus and the status line are as after any run.
        assert rows[24].rstrip() == " Alt-X Exit", rows[24]
        p.send("End")
        rows = p.wait_for(lambda r: "[-" not in r[1], what="the last screen")
        assert desktop(rows) == last
        p.send("Up")
        p.wait_for(lambda r: "[-1]" in r[1], what="one row back")
        p.send("a")  # any other key
        rows = p.wait_for(lambda r: "[-" not in r[1], what="the last screen after another key")
        assert desktop(rows) == last
        # The same report, whole, as a file.
        files = glob.glob(os.path.join(p.dir, "state", "vtshell", "reports", "*.txt"))
        assert len(files) == 1, files
        with open(files[0], encoding="utf-8") as f:
            text = f.read()
        assert "\nline 001\n" in text and "line 020.com  Virus (Test)\n" in text and "\nline 400\n" in text
        assert text.endswith("\nViruses have been detected !\n\n"), text[-80:]
        exit_cleanly(p)
    finally:
        p.close()


def test_a_killed_program_leaves_the_report_so_far():
    script = [f"print line {k:03d}\\n" for k in range(1, 101)] + ["sleep 30000"]
    p = start_with_scanner(BINARY, FIXTURES, script)
    try:
        p.send("M-c")
        p.wait_text("line 100")
        # The scanner is silent now; the window's rows reach the file at a tick.
        reports = os.path.join(p.dir, "state", "vtshell", "reports", "*.txt")
        deadline = time.time() + 10
        while time.time() < deadline:
            files = glob.glob(reports)
            if files and "line 100\n" in open(files[0], encoding="utf-8").read():
                break
            time.sleep(0.05)
        pid = p.program_pid()
        assert pid, "the program's pid"
        os.kill(pid, signal.SIGKILL)
        files = glob.glob(reports)
        assert len(files) == 1, files
        with open(files[0], encoding="utf-8") as f:
            lines = f.read().split("\n")
        assert lines[:3] == ["", "VIROTRAP.EXE C: /f /q", "line 001"], lines[:3]
        assert lines[2:102] == [f"line {k:03d}" for k in range(1, 101)], lines[-5:]
    finally:
        p.close()


run_tests([test_pgup_shows_an_earlier_finding_in_red, test_a_killed_program_leaves_the_report_so_far])
