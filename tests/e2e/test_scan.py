"""Scanner runs on the real program with the scripted fake scanner: the run-time
screen, the coloured report kept as the desktop, Esc, a missing scanner and the clock."""
import os
import re
import shutil
import signal
import sys
import tempfile
import time

from tmuxlib import exit_cleanly, find_box, process_state, run_tests, start_with_scanner

BINARY = sys.argv[1]
FIXTURES = sys.argv[2]

# Report colours as one letter per cell: yellow base, light green, light red, white, light cyan.
COLOURS = {"y": 0x1E, "g": 0x1A, "r": 0x1C, "w": 0x1F, "c": 0x1B}
CLOCK = slice(71, 79)


def running(rows):
    return rows[24].rstrip() == " Esc Stop"


def finished(rows):
    return rows[24].rstrip() == " Alt-X Exit" and rows[0].startswith("  System  Test  Options")


def check_report(pane, expected):
    """expected: (text, colour letters) per desktop row from row 1; the rest of the desktop blank."""
    cells = pane.capture()
    rows = ["".join(c.ch for c in row) for row in cells]
    for y in range(1, 24):
        text, mask = expected[y - 1] if y - 1 < len(expected) else ("", "")
        assert rows[y].rstrip() == text, (y, rows[y], text)
        got = "".join(next((k for k, v in COLOURS.items() if v == c.attr), "?") for c in cells[y][:len(mask)])
        assert got == mask, (y, text, got, mask)
        assert all(c.bg == 1 for c in cells[y]), (y, "background not blue")


def live_group_members(pgid):
    members = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append(int(name))
    return members


def test_report_coloured_and_kept_as_desktop():
    p = start_with_scanner(BINARY, FIXTURES, ["print Virotrap scanner, test edition\\n",
                      "print  Version 1.2\\n",
                      "waitkey",
                      "print Checking disk C:\\n",
                      "print file.com  Virus (Test)\\n",
                      "print \\n",
                      "print Files checked: 12\\n",
                      "print Files infected: 1\\n"])
    try:
        p.send("M-c")
        rows = p.wait_for(lambda r: running(r) and "Version 1.2" in r[4], what="the scanner waiting for a key")
        assert rows[0][:71].strip() == "", ("the run-time menu bar is empty", rows[0])
        assert re.fullmatch(r"\d\d:\d\d:\d\d", rows[0][CLOCK]), rows[0]
        assert rows[1].strip() == "" and rows[2].rstrip() == "VIROTRAP.EXE C: /f /q", rows[1:3]
        p.send("Space")  # the scanner reads it and goes on
        p.wait_for(finished, what="the end of the run")
        report = [("", ""),
                  ("VIROTRAP.EXE C: /f /q", "y" * 21),
                  ("Virotrap scanner, test edition", "y" * 30),
                  (" Version 1.2", "y" * 9 + "ggg"),
                  ("key:20", "y" * 6),
                  ("Checking disk C:", "y" * 14 + "ww"),
                  ("", ""),
                  ("file.com  Virus (Test)", "y" * 16 + "r" * 6),
                  ("", ""),
                  ("Files checked: 12", "y" * 15 + "ww"),
                  ("Files infected: 1", "y" * 16 + "w"),
                  ("", ""),
                  ("Viruses have been detected !", "w" * 28)]
        check_report(p, report)

        # The report is the desktop picture: a dialog over it leaves it whole.
        before = [[(c.ch, c.attr) for c in row] for row in p.capture()[1:24]]
        p.send("F1")
        p.wait_for(lambda r: find_box(r, "About") is not None, what="the About box")
        p.send("Escape")
        p.wait_for(lambda r: find_box(r, "About") is None, what="the About box closed")
        after = [[(c.ch, c.attr) for c in row] for row in p.capture()[1:24]]
        assert before == after, "the report changed under the dialog"
        exit_cleanly(p)
    finally:
        p.close()


def stop_case(ignore_term):
    script = ["pid {dir}/pid"] + (["ignore_term"] if ignore_term else []) + ["grandchild 60000"]
    for i in range(3000):
        script += [f"print line {i}\\n", "sleep 20"]
    p = start_with_scanner(BINARY, FIXTURES, script)
    pgid = None
    try:
        p.send("M-c")
        p.wait_for(lambda r: running(r) and any(x.startswith("line 5") for x in r), what="the scanner printing")
        with open(os.path.join(p.dir, "pid")) as f:
            pid, pgid = (int(v) for v in f.read().split())
        assert process_state(pid) not in (None, "Z"), "the scanner ended by itself"
        assert len(live_group_members(pgid)) == 2, "the scanner and its child share a group"
        p.send("Escape")
        rows = p.wait_for(lambda r: finished(r) and any(x.rstrip() == "Aborted." for x in r), what="Aborted.")
        y = next(y for y, x in enumerate(rows) if x.rstrip() == "Aborted.")
        cells = p.capture()
        assert all(c.attr == COLOURS["c"] for c in cells[y][:8]), [hex(c.attr) for c in cells[y][:8]]
        # The stop takes effect at the next character: the row above holds a whole or a cut line.
        assert re.fullmatch(r"(line \d*|l|li|lin|line)?", rows[y - 1].rstrip()), rows[y - 2:y + 1]
        assert not any("Viruses" in x for x in rows)
        assert process_state(pid) in (None, "Z"), "the scanner still runs after Aborted."
        deadline = time.time() + 5
        while live_group_members(pgid) and time.time() < deadline:
            time.sleep(0.05)
        assert not live_group_members(pgid), f"process group {pgid} outlived the stop"
        # The program goes on as usual.
        p.send("F1")
        p.wait_for(lambda r: find_box(r, "About") is not None, what="the About box after the stop")
        p.send("Escape")
        p.wait_gone("Version 1.30")
        exit_cleanly(p)
    finally:
        if pgid:
            try:
                os.killpg(pgid, signal.SIGKILL)
            except OSError:
                pass
        p.close()


def test_esc_stops_scanner_and_its_group():
    for ignore_term in (False, True):
        try:
            stop_case(ignore_term)
        except AssertionError as e:
            raise AssertionError(f"ignore_term={ignore_term}: {e}") from e


def test_missing_scanner_reports_error_loading():
    # The default path is also looked for beside the program itself, where a
    # build puts virotrap: a copy of the program alone in a folder has none.
    alone = tempfile.mkdtemp(prefix="vtshell-alone-")
    binary = os.path.join(alone, "vtshell")
    shutil.copy(BINARY, binary)
    try:
        missing_scanner_cases(binary)
    finally:
        shutil.rmtree(alone, ignore_errors=True)


def missing_scanner_cases(binary):
    # (path typed in Options or None for the default, path in the message)
    for typed, shown in ((None, "VIROTRAP.EXE"), ("missing\\scan", "MISSING\\SCAN.EXE")):
        p = start_with_scanner(binary, FIXTURES, ["print never\\n"], with_scanner=False)
        try:
            if typed:
                p.send("M-o")
                p.wait_text("Path for Virotrap")
                p.send("M-t")
                p.send_literal(typed)
                p.wait_text(typed)
                p.send("Escape")
                p.wait_gone("Path for Virotrap")
            p.send("M-c")
            p.wait_for(lambda r: finished(r) and "Error loading" in "".join(r), what="the outcome")
            message = f"Error loading {shown}."
            why = "Not found; the path is set in Options (Alt-O)."
            check_report(p, [("", ""), (f"{shown} C: /f /q", "y" * (len(shown) + 9)), ("", ""),
                             (message, "c" * len(message)), (why, "c" * len(why))])
            exit_cleanly(p)
        except AssertionError as e:
            raise AssertionError(f"path {typed!r}: {e}") from e
        finally:
            p.close()


def test_resize_during_a_scan():
    p = start_with_scanner(BINARY, FIXTURES, ["print before resize\\r\\n", "waitkey", "print after resize\\r\\n"])
    try:
        p.send("M-c")
        p.wait_text("before resize")
        p.resize(60, 18)
        p.wait_for(lambda r: len(r) >= 18, what="the smaller pane")
        rows = p.text()
        assert any("before resize" in r for r in rows), "\n".join(rows)
        p.send("Space")
        p.wait_text("after resize")
        # Once the scan is over the whole application is laid out at the new size.
        rows = p.wait_for(lambda r: "Alt-X Exit" in r[17], what="status line on the new bottom row")
        assert rows[0].startswith("  System"), rows[0]
        assert any("after resize" in r for r in rows[1:17]), "\n".join(rows)
        exit_cleanly(p)
    finally:
        p.close()


def test_clock_runs_during_a_long_scan():
    p = start_with_scanner(BINARY, FIXTURES, ["print started\\n", "sleep 3000", "print done\\n"])
    try:
        p.send("M-c")
        rows = p.wait_for(lambda r: running(r) and r[3].startswith("started"), what="the scanner started")
        first = rows[0][CLOCK]
        assert re.fullmatch(r"\d\d:\d\d:\d\d", first), rows[0]
        # Waiting on the screen: the clock must move while the scanner still sleeps.
        rows = p.wait_for(lambda r: r[0][CLOCK] != first or not running(r), timeout=2.5, what="the clock to move")
        assert running(rows), "the clock did not change while the scanner ran"
        assert re.fullmatch(r"\d\d:\d\d:\d\d", rows[0][CLOCK]), rows[0]
        p.wait_for(lambda r: finished(r) and r[4].startswith("done"), what="the end of the run")
        exit_cleanly(p)
    finally:
        p.close()


def test_report_file_keeps_rows_a_smaller_pane_cuts():
    # Rows wider than the pane after it shrinks stay whole in the report file.
    wide = "wide " + "w" * 64 + " end"
    p = start_with_scanner(BINARY, FIXTURES, [f"print {wide}\\r\\n", "print second row\\r\\n", "waitkey",
                                              "print after resize\\r\\n"])
    try:
        p.send("M-c")
        p.wait_text("second row")
        p.resize(50, 18)
        p.wait_for(lambda r: len(r) >= 18 and not any(" end" in x for x in r), what="the smaller pane")
        p.send("Space")
        p.wait_for(lambda r: "Alt-X Exit" in r[17], what="the end of the run")
        folder = os.path.join(p.dir, "state", "vtshell", "reports")
        with open(os.path.join(folder, os.listdir(folder)[0]), encoding="utf-8") as f:
            lines = f.read().splitlines()
        assert lines.count(wide) == 1, lines
        assert lines.count("second row") == 1, lines
        assert "after resize" in lines, lines
        exit_cleanly(p)
    finally:
        p.close()


if __name__ == "__main__":
    run_tests([test_report_coloured_and_kept_as_desktop, test_esc_stops_scanner_and_its_group,
               test_missing_scanner_reports_error_loading, test_clock_runs_during_a_long_scan, test_resize_during_a_scan,
               test_report_file_keeps_rows_a_smaller_pane_cuts])
