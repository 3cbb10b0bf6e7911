"""The first frame, both menus, and Alt-X, with a 256-colour and an 8-colour terminal."""
import re
import sys

from tmuxlib import Pane, run_tests

BINARY = sys.argv[1]


def check_first_frame(term):
    p = Pane(BINARY, term=term).start()
    try:
        rows = p.wait_for(lambda r: re.search(r"\d\d:\d\d:\d\d", r[0]) is not None, what="the clock")
        cells = p.capture()
        top = rows[0]
        assert top.startswith("  System  Test  Options "), top
        assert re.fullmatch(r"\d\d:\d\d:\d\d", top[71:79]), top[71:79]
        assert top[79] == " "
        # Menu bar: black on grey, hot letters red on grey; the clock in the same colours.
        for x in range(80):
            want = 0x74 if x in (2, 10, 16) else 0x70
            assert cells[0][x].attr == want, (x, hex(cells[0][x].attr))
        # Status line: only " Alt-X Exit ", with Alt-X highlighted.
        bottom = rows[24]
        assert bottom.rstrip() == " Alt-X Exit", repr(bottom)
        for x in range(80):
            want = 0x74 if 1 <= x <= 5 else 0x70
            assert cells[24][x].attr == want, (x, hex(cells[24][x].attr))
        # The desktop: blank, yellow on blue.
        for y in range(1, 24):
            assert rows[y].strip() == "", (y, rows[y])
            assert all(c.attr == 0x1E for c in cells[y]), (y, [hex(c.attr) for c in cells[y][:4]])

        # The System menu: three entries divided by two separator lines.
        p.send("M-s")
        rows = p.wait_text("About")
        box = [r for r in rows[1:9]]
        text = "\n".join(box)
        for item, key in (("About", "F1"), ("Create BAT file", "F2"), ("Exit", "Alt-X")):
            line = next(r for r in box if item in r)
            assert key in line, (item, line)
        separators = [r for r in box if "\u251c" in r and "\u2524" in r]
        assert len(separators) == 2, text
        # Right to the Test menu: five entries, no separator.
        p.send("Right")
        rows = p.wait_text("All hard drives")
        box = rows[1:10]
        for item, key in (("Current drive", "Alt-C"), ("Drive A", "Alt-A"), ("Drive B", "Alt-B"),
                          ("Drive/path", "Alt-D"), ("All hard drives", "Alt-H")):
            line = next(r for r in box if item in r)
            assert key in line, (item, line)
        assert not any("\u251c" in r for r in box), "\n".join(box)
        p.send("Escape")
        p.send("Escape")
        p.wait_for(lambda r: "All hard drives" not in "\n".join(r), what="menu closed")

        p.send("M-x")
        assert p.exit_code() == 0
        before, after = p.stty()
        assert before == after, (before, after)
        rows = p.wait_text("SHELL-MARKER-AFTER")
        assert any("SHELL-MARKER-BEFORE" in r for r in rows), "the shell's screen is back"
        assert not any("Alt-X Exit" in r for r in rows)
    finally:
        p.close()


def test_first_frame_256_colours():
    check_first_frame("xterm-256color")


def test_first_frame_8_colours():
    check_first_frame("xterm")


def test_exit_by_menu_item_and_status_item():
    p = Pane(BINARY).start()
    try:
        p.wait_text("Alt-X Exit")
        p.send("F10")
        p.send("Enter")
        p.wait_text("Create BAT file")
        p.send("x")
        assert p.exit_code() == 0
    finally:
        p.close()
    p = Pane(BINARY).start()
    try:
        p.wait_text("Alt-X Exit")
        # A click on the status item.
        p.tmux("send-keys", "-l", "\x1b[<0;3;25M\x1b[<0;3;25m")
        assert p.exit_code() == 0
    finally:
        p.close()


def test_small_terminal_and_resize():
    p = Pane(BINARY, width=60, height=15).start()
    try:
        rows = p.wait_text("Alt-X Exit")
        assert rows[0].startswith("  System  Test  Options")
        p.resize(100, 30)
        rows = p.wait_for(lambda r: len(r) >= 30 and "Alt-X Exit" in r[29], what="redraw at 100x30")
        cells = p.capture()
        assert all(c.attr == 0x1E for c in cells[15][:100]), "desktop filled after growing"
        p.send("M-x")
        assert p.exit_code() == 0
    finally:
        p.close()


def test_terminal_restored_after_sigterm():
    p = Pane(BINARY).start()
    try:
        p.wait_text("Alt-X Exit")
        import os
        import signal
        os.kill(p.program_pid(), signal.SIGTERM)
        p.exit_code()
        before, after = p.stty()
        assert before == after
        p.wait_text("SHELL-MARKER-AFTER")
    finally:
        p.close()


def test_garbage_on_the_keyboard():
    import random
    rnd = random.Random(7)
    p = Pane(BINARY).start()
    try:
        p.wait_text("Alt-X Exit")
        for _ in range(20):
            junk = bytes(rnd.choice([0x1b, 0x5b, 0x3c, 0x4d, 0x3b, 0x4f, 0x7e]) if rnd.random() < 0.5
                         else rnd.randrange(0x20, 0x7f) for _ in range(40))
            # Hex keys reach the program as raw bytes, escape sequences and all.
            p.tmux("send-keys", "-H", *[f"{b:02x}" for b in junk])
        # Whatever the junk opened (a menu, a dialog, a scan) closes with Esc, one
        # key at a time (Esc right before another key is Alt).
        import time
        for _ in range(4):
            time.sleep(0.2)
            p.send("Escape")
        time.sleep(0.2)
        rows = p.wait_text("Alt-X Exit")
        assert rows[0].startswith("  System"), "\n".join(rows)
        p.send("M-x")
        try:
            assert p.exit_code() == 0
        except AssertionError:
            raise AssertionError("no exit; screen:\n" + "\n".join(p.text()))
        before, after = p.stty()
        assert before == after
    finally:
        p.close()


if __name__ == "__main__":
    run_tests([test_garbage_on_the_keyboard, test_first_frame_256_colours, test_first_frame_8_colours,
               test_exit_by_menu_item_and_status_item, test_small_terminal_and_resize,
               test_terminal_restored_after_sigterm])
