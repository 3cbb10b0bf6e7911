"""Terminals other than a UTF-8 xterm of a fixed size: a locale that is not UTF-8
gets its frames through the terminal's alternate character set, a terminal that
cannot position the cursor is refused, a typed letter that code page 866 lacks
shows as '?', and a resize during a scan keeps the report, the status line and
the clock and resizes the scanner's terminal."""
import re
import sys

from tmuxlib import Pane, exit_cleanly, run_tests, start_with_scanner

BINARY = sys.argv[1]


def test_ascii_locale_draws_frames_with_the_alternate_set():
    p = Pane(BINARY, term="tmux-256color", env={"LANG": "C", "LC_ALL": "C"}).start()
    try:
        p.wait_text("Alt-X Exit")
        p.send("M-o")
        rows = p.wait_for(lambda r: any(" Options " in row for row in r[1:]), what="the Options dialog")
        top = next(y for y, r in enumerate(rows) if y > 0 and " Options " in r)
        captured = p.tmux("capture-pane", "-e", "-p", "-N").stdout
        raw = re.sub(r"\x1b\[[0-9;:]*m", "", captured).split("\n")
        # tmux marks alternate-set cells with SO and SI: the double frame's
        # corners and lines arrive as the set's l, q, k, x, m and j.
        assert "\x0elq" in raw[top] and "k\x0f" in raw[top], repr(raw[top])
        assert "\x0ex\x0f" in raw[top + 1], repr(raw[top + 1])
        bottom = next(y for y in range(top + 1, len(raw)) if "\x0em" in raw[y])
        assert "j\x0f" in raw[bottom], repr(raw[bottom])
        # Nothing but ASCII reaches the screen.
        assert all(ord(c) < 0x80 for r in rows for c in r), "\n".join(rows)
        assert "General options" in "\n".join(rows)
        p.send("Escape")
        p.wait_gone("General options")
        exit_cleanly(p)
    finally:
        p.close()


def test_dumb_terminal_is_refused():
    p = Pane(BINARY, term="dumb").start()
    try:
        assert p.exit_code() == 1
        rows = p.wait_text("vtshell:")
        lines = [r.strip() for r in rows if r.strip() and "SHELL-MARKER" not in r]
        assert lines == ['vtshell: the terminal "dumb" cannot position the cursor (check TERM)'], lines
        before, after = p.stty()
        assert before == after
    finally:
        p.close()


def test_typed_letters_the_code_page_lacks_show_as_replacement():
    p = Pane(BINARY).start()
    try:
        p.wait_text("Alt-X Exit")
        p.send("M-o")
        p.wait_text("Path for Virotrap")
        p.send("M-t")
        p.send_literal("é-Жж€-")
        rows = p.wait_text("?-Жж?-")
        assert not any("é" in r for r in rows), "\n".join(rows)
        p.send("Escape")
        p.wait_gone("Path for Virotrap")
        exit_cleanly(p)
    finally:
        p.close()


def test_resize_during_a_scan():
    p = start_with_scanner(BINARY, sys.argv[2], ["print line one\\r\\n", "sleep 3000",
                                                 "print line two\\r\\n", "sleep 3000"])
    try:
        p.send("M-c")
        p.wait_text("line one")
        for width, height in ((100, 30), (60, 15)):
            p.resize(width, height)
            rows = p.wait_for(lambda r: len(r) == height and r[height - 1].rstrip() == " Esc Stop",
                              what=f"the status line at {width}x{height}")
            assert re.fullmatch(r"\d\d:\d\d:\d\d ", rows[0][width - 9:]), rows[0]
            assert rows[3].rstrip() == "line one", "\n".join(rows)
        rows = p.wait_text("line two")
        assert rows[3].rstrip() == "line one" and rows[4].rstrip() == "line two", "\n".join(rows)
        rows = p.wait_for(lambda r: r[14].rstrip() == " Alt-X Exit", what="the end of the scan")
        assert not any("Esc Stop" in r for r in rows), "\n".join(rows)
        exit_cleanly(p)
    finally:
        p.close()


def test_resize_during_a_scan_resizes_the_scanners_terminal():
    # The scanner shows its terminal's size after the first SIGWINCH, and again
    # when asked by a key once the resize is through.
    p = start_with_scanner(BINARY, sys.argv[2], ["onwinch", "print ready\\r\\n", "winch 20000 {dir}/first",
                                                 "print first: ", "printfile {dir}/first", "print \\r\\n",
                                                 "waitkey", "winch 0 {dir}/now", "print now: ",
                                                 "printfile {dir}/now", "print \\r\\n"])
    try:
        p.send("M-c")
        p.wait_text("ready")
        p.resize(100, 30)
        rows = p.wait_for(lambda r: any(row.startswith("first: ") for row in r), what="the scanner's SIGWINCH")
        assert any(row.startswith("first: winch ") for row in rows), "\n".join(rows)
        p.wait_for(lambda r: len(r) == 30 and r[29].rstrip() == " Esc Stop", what="the status line at 100x30")
        p.send("Space")
        # The text window: 100 columns, the 28 rows between the menu bar and the status line.
        rows = p.wait_for(lambda r: any(row.startswith("now: ") for row in r), what="the size asked")
        assert any(re.fullmatch(r"now: (winch|none) 28 100", row.rstrip()) for row in rows), "\n".join(rows)
        p.wait_for(lambda r: r[29].rstrip() == " Alt-X Exit", what="the end of the scan")
        exit_cleanly(p)
    finally:
        p.close()


if __name__ == "__main__":
    run_tests([test_ascii_locale_draws_frames_with_the_alternate_set, test_dumb_terminal_is_refused,
               test_typed_letters_the_code_page_lacks_show_as_replacement, test_resize_during_a_scan,
               test_resize_during_a_scan_resizes_the_scanners_terminal])
