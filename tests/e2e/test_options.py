"""The Options dialog and its configuration file, Create BAT file, About and the
Test drive/path dialog, on the real program."""
import os
import shutil
import stat
import struct
import sys

from tmuxlib import Pane, exit_cleanly, find_box, run_tests, start_with_scanner

BINARY = sys.argv[1]
FIXTURES = sys.argv[2]

SIGNATURE = b"Virotrap Environment 1.30 Configuration File.\t"
SWITCH_TEXTS = ["Cure infected files and delete damaged ones",
                "Check all the files, not only .COM, .EXE or .SYS",
                "Slow scan mode for searching damaged files",
                "Delete all files with damaged virus codes",
                "Ask permission to delete damaged files",
                "Give Virotrap report in another language",
                "Load cyrillic letters (EGA or VGA)",
                '"MAIN" cyrillic coding']
ENVIRONMENT_TEXTS = ["Colored Virotrap messages", "Beep after testing", "Don't display the advertisement"]


def started(pane):
    pane.start()
    pane.wait_text("Alt-X Exit")
    return pane


def open_options(pane):
    rows = pane.wait_for(lambda r: find_box(r, "Options") is not None, what="the Options dialog")
    return rows, find_box(rows, "Options")


def user_config(pane):
    return os.path.join(pane.config_home, "vtshell", "VTSHELL.CFG")


def read_config(pane, path=None):
    with open(path or user_config(pane), "rb") as f:
        return f.read()


def test_options_dialog_layout_focus_and_saved_settings():
    p = started(Pane(BINARY))
    q = None
    try:
        p.send("M-o")
        rows, box = open_options(p)
        # 60 x 21, centred on the 80 x 23 desktop below the menu bar.
        assert box == (10, 2, 69, 22), box
        left, top, right, bottom = box
        inside = [r[left + 1:right] for r in rows[top + 1:bottom]]
        text = "\n".join(inside)
        for label in ["General options", "Environment options", "Additional options", "Path for Virotrap"]:
            assert label in text, (label, text)
        assert "~" not in text, text
        for t in SWITCH_TEXTS + ENVIRONMENT_TEXTS:
            assert any(r.startswith("  [") and r[6:].startswith(t) for r in inside), (t, text)
        assert " OK " in rows[20][left:right], rows[20]
        assert "VIROTRAP.EXE" in rows[20], rows[20]
        # Defaults: switches 17 (Cure, Ask permission), environment 3 (Colored, Beep).
        marks = {t: r[3] for r in inside for t in SWITCH_TEXTS + ENVIRONMENT_TEXTS if r[6:].startswith(t)}
        assert [marks[t] for t in SWITCH_TEXTS] == ["X", " ", " ", " ", "X", " ", " ", " "], marks
        assert [marks[t] for t in ENVIRONMENT_TEXTS] == ["X", "X", " "], marks

        # The focus is on the first check box: the cursor sits in its mark, its row is highlighted.
        cure_row = next(y for y in range(top, bottom) if "Cure infected" in rows[y])
        x, y, shown = p.cursor()
        assert (x, y) == (left + 4, cure_row) and shown, (x, y, shown, cure_row)
        cells = p.capture()
        assert cells[cure_row][left + 3].attr != cells[cure_row + 1][left + 3].attr, "focused box not highlighted"
        p.send("Space")
        p.wait_for(lambda r: "[ ] Cure" in r[cure_row], what="Cure unmarked")
        p.send("Escape")
        p.wait_for(lambda r: find_box(r, "Options") is None, what="the dialog closed")
        assert not os.path.exists(user_config(p)), "written before exit"
        exit_cleanly(p)

        # Without a VTSHELL.CFG in the current directory the settings are the user's.
        assert not os.path.exists(os.path.join(p.dir, "VTSHELL.CFG")), os.listdir(p.dir)
        assert stat.S_IMODE(os.stat(os.path.dirname(user_config(p))).st_mode) == 0o700
        data = read_config(p)
        assert len(data) == 214, len(data)
        assert data[:46] == SIGNATURE, data[:46]
        switches, environment = struct.unpack_from("<II", data, 46)
        assert (switches, environment) == (0x10, 3), (switches, environment)
        assert data[54:134] == bytes(80), data[54:134]
        assert data[134:147] == b"\x0cVIROTRAP.EXE", data[134:147]

        # A start in a directory that holds the file, in lower case, reads it and
        # writes it back there under its own name.
        q = Pane(BINARY)
        shutil.copy(user_config(p), os.path.join(q.dir, "vtshell.cfg"))
        started(q)
        q.send("M-o")
        rows, box = open_options(q)
        text = "\n".join(rows)
        assert "[ ] Cure" in text and "[X] Ask permission" in text, text
        q.send("Escape")
        q.wait_for(lambda r: find_box(r, "Options") is None, what="the dialog closed")
        exit_cleanly(q)
        assert read_config(q, os.path.join(q.dir, "vtshell.cfg")) == data, "the settings did not survive a round trip"
        assert not os.path.exists(user_config(q)) and not os.path.exists(os.path.join(q.dir, "VTSHELL.CFG"))
    finally:
        p.close()
        if q:
            q.close()


def test_run_without_options_writes_no_config():
    p = started(Pane(BINARY))
    try:
        p.send("F1")
        p.wait_text("Version 1.30")
        p.send("Escape")
        p.wait_gone("Version 1.30")
        exit_cleanly(p)
        assert not os.path.exists(os.path.join(p.dir, "VTSHELL.CFG")), os.listdir(p.dir)
        assert not os.path.exists(p.config_home), os.listdir(p.config_home)
    finally:
        p.close()


def test_create_bat_file_with_default_settings():
    p = started(Pane(BINARY))
    try:
        p.send("F2")
        rows = p.wait_for(lambda r: find_box(r, "Create BAT file") is not None, what="the Create BAT file dialog")
        assert any("VIROTRAP.BAT" in r for r in rows), "\n".join(rows)
        p.send("Enter")
        p.wait_for(lambda r: find_box(r, "Create BAT file") is None, what="the dialog closed")
        with open(os.path.join(p.dir, "VIROTRAP.BAT"), "rb") as f:
            assert f.read() == b"@virotrap.exe *  /f /q\r\n"
        exit_cleanly(p)
    finally:
        p.close()


def test_about_box():
    p = started(Pane(BINARY))
    try:
        p.send("F1")
        rows = p.wait_for(lambda r: find_box(r, "About") is not None, what="the About box")
        left, top, right, bottom = find_box(rows, "About")
        assert (right - left + 1, bottom - top + 1) == (40, 13), (left, top, right, bottom)
        assert (left, top) == (20, 6), (left, top)
        # The static text fills columns 1..38 of the box; its fixed lines are centred there.
        for row, line in ((2, "Virotrap Environment"), (4, "Version 1.30")):
            inner = rows[top + row][left + 1:left + 39]
            start = (38 - len(line)) // 2
            assert inner[start:start + len(line)] == line and inner.strip() == line, (row, inner)
        # The OK button: its face in box columns 15..23, its shadow in column 24.
        cells = p.capture()
        face_row = top + 10
        dialog_attr = cells[face_row][left + 2].attr
        face = [cells[face_row][left + x] for x in range(15, 24)]
        assert "".join(c.ch for c in face).strip() == "OK", "".join(c.ch for c in face)
        assert all(c.bg != dialog_attr >> 4 for c in face), [hex(c.attr) for c in face]
        assert cells[face_row][left + 14].attr == dialog_attr
        assert rows[face_row][left + 24] == "\u2584" and rows[face_row + 1][left + 16:left + 25] == "\u2580" * 9
        p.send("Escape")
        p.wait_for(lambda r: find_box(r, "About") is None, what="the About box closed")
        exit_cleanly(p)
    finally:
        p.close()


def test_test_dialog_offers_current_directory():
    p = start_with_scanner(BINARY, FIXTURES, ["args {dir}/args"])
    args = os.path.join(p.dir, "args")
    try:
        dos_dir = "C:" + os.path.realpath(p.cwd).replace("/", "\\")
        p.send("M-d")
        rows = p.wait_for(lambda r: find_box(r, "Test") is not None, what="the Test dialog")
        left, top, right, bottom = find_box(rows, "Test")
        inside = [r[left + 1:right].strip() for r in rows[top + 1:bottom]]
        assert "Drive and path :" in inside, inside
        assert dos_dir in inside, (dos_dir, inside)
        p.send("Escape")
        p.wait_for(lambda r: find_box(r, "Test") is None, what="the Test dialog closed")
        # A scan would run inside the command; a dialog opening afterwards shows that none did.
        p.send("F1")
        p.wait_text("Version 1.30")
        p.send("Escape")
        rows = p.wait_gone("Version 1.30")
        assert not os.path.exists(args), "Esc in the Test dialog ran the scanner"
        assert all(r.strip() == "" for r in rows[1:24]), "\n".join(rows)

        # Enter takes the offered directory as the target.
        p.send("M-d")
        p.wait_for(lambda r: find_box(r, "Test") is not None, what="the Test dialog")
        p.send("Enter")
        rows = p.wait_for(lambda r: r[2].startswith("VIROTRAP.EXE") and "Alt-X Exit" in r[24], what="the scan")
        assert rows[2].rstrip() == f"VIROTRAP.EXE {dos_dir} /f /q", rows[2]
        with open(args, "rb") as f:
            assert f.read().split(b"\0")[:-1] == [dos_dir.encode(), b"/f", b"/q"]
        exit_cleanly(p)
    finally:
        p.close()


def test_test_dialog_takes_a_deep_folder_whole():
    # A folder deeper than a settings field's 79 characters: offered whole (the
    # line scrolls to its end), and the scanner gets it whole with its switches.
    p = Pane(BINARY)
    deep = os.path.join(os.path.realpath(p.dir), "a-rather-long-folder-name-" * 4, "and-another-level-too")
    os.makedirs(deep)
    p.cwd = deep
    os.symlink(os.path.join(os.path.abspath(FIXTURES), "fake_scanner"), os.path.join(deep, "virotrap"))
    script = os.path.join(p.dir, "script")
    with open(script, "w") as f:
        f.write(f"args {p.dir}/args\n")
    p.env = {"FAKE_SCANNER_SCRIPT": script}
    p.start_ready()
    try:
        dos_dir = "C:" + deep.replace("/", "\\")
        assert len(dos_dir) > 120, dos_dir
        p.send("M-d")
        rows = p.wait_for(lambda r: find_box(r, "Test") is not None, what="the Test dialog")
        left, top, right, bottom = find_box(rows, "Test")
        field = next(r[left + 2:left + 52] for r in rows[top + 1:bottom] if "\u25c4" in r)
        assert field[1:49] == dos_dir[-48:], (field, dos_dir)  # the end shown, a mark at the left
        p.send("Enter")
        rows = p.wait_for(lambda r: r[2].startswith("VIROTRAP.EXE") and "Alt-X Exit" in r[24], what="the scan")
        header = "".join(r.ljust(80) for r in rows[2:6])
        assert header.startswith(f"VIROTRAP.EXE {dos_dir} /f /q"), header
        with open(os.path.join(p.dir, "args"), "rb") as f:
            assert f.read().split(b"\0")[:-1] == [dos_dir.encode(), b"/f", b"/q"]
        exit_cleanly(p)
    finally:
        p.close()

if __name__ == "__main__":
    run_tests([test_options_dialog_layout_focus_and_saved_settings, test_run_without_options_writes_no_config,
               test_create_bat_file_with_default_settings, test_about_box,
               test_test_dialog_offers_current_directory, test_test_dialog_takes_a_deep_folder_whole])
