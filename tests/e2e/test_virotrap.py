"""The front end with the real virotrap (found by the default path VIROTRAP.EXE
beside the front end) and a signature database made here: the finding in light
red, "Viruses have been detected !", /q answered Y and N, the Russian report,
Esc stopping a long walk, and the report kept on the desktop."""
import os
import struct
import sys
import time

import clamdlib
from tmuxlib import Pane, exit_cleanly, run_tests

BINARY = sys.argv[1]
VIROTRAP = os.path.join(os.path.dirname(os.path.abspath(BINARY)), "virotrap")
SIGNATURE = "Virotrap Environment 1.30 Configuration File.\t"
RED, WHITE, GREEN = 0x1C, 0x1F, 0x1A


def eicar():
    return clamdlib.eicar().decode()


def text_field(text):
    data = text.encode()
    return bytes([len(data)]) + data + bytes(79 - len(data))


def start(switches, files, env_extra=None):
    """A pane whose current folder holds the tree, the database t.ndb and a
    configuration with these switches and "/d:t.ndb" as additional options."""
    p = Pane(BINARY)
    scan = os.path.join(p.dir, "scan")
    os.mkdir(scan)
    p.cwd = scan
    with open(os.path.join(scan, "t.ndb"), "w") as f:
        f.write("Eicar-Test-Signature:0:*:" + eicar().encode().hex() + "\n")
    for name, body in files.items():
        with open(os.path.join(scan, name), "w") as f:
            f.write(body)
    with open(os.path.join(scan, "VTSHELL.CFG"), "wb") as f:
        f.write(SIGNATURE.encode() + struct.pack("<II", switches, 3) + text_field("/d:t.ndb") +
                text_field("VIROTRAP.EXE"))
    p.env = {"XDG_DATA_HOME": os.path.join(p.dir, "data"), "TMPDIR": os.path.join(p.dir, "tmp")}
    os.mkdir(os.path.join(p.dir, "tmp"))
    return p.start_ready(), scan


def finished(rows):
    return rows[24].rstrip() == " Alt-X Exit" and rows[0].startswith("  System  Test  Options")


def scanned(rows):
    """The run is over and its summary is on the desktop."""
    return finished(rows) and any(r.startswith(("Files deleted:", "Стерто файлов:")) for r in rows)


def scan_folder(p):
    """Alt-D and Enter: the Test dialog offers the current folder."""
    p.send("M-d")
    p.wait_text("Drive and path")
    p.send("Enter")


def row_of(rows, text):
    return next(y for y, r in enumerate(rows) if text in r)


def test_finding_red_and_report_kept():
    p, scan = start(0x02, {"eicar.com": eicar(), "clean.txt": "nothing\n"})  # /g
    try:
        scan_folder(p)
        rows = p.wait_for(scanned, timeout=60, what="the end of the scan")
        cells = p.capture()
        y = row_of(rows, "Virus (Eicar-Test-Signature")
        x = rows[y].index("(")
        assert rows[y].startswith("Virus (Eicar-Test-Signature.UNOFFICIAL) "), rows[y]
        assert all(c.attr == RED for c in cells[y][x:len(rows[y].rstrip())]), rows[y]
        v = row_of(rows, " Version ")
        assert cells[v][rows[v].index(" Version ") + 9].attr == GREEN, rows[v]
        s = row_of(rows, "Files checked:")
        # With /g every file: the two, the database and the configuration.
        assert rows[s].split() == ["Files", "checked:", "4"], rows[s]
        assert cells[s][len(rows[s].rstrip()) - 1].attr == WHITE
        assert any(r.startswith("Files infected:") and r.split()[-1] == "1" for r in rows), rows
        assert any(r.strip() == "Viruses have been detected !" for r in rows), rows
        assert os.path.exists(os.path.join(scan, "eicar.com")), "moved without /f"
        # The report stays on the desktop after the run, summary included.
        p.send("F1")
        p.wait_text("Virotrap Environment")
        p.send("Escape")
        p.wait_gone("Virotrap Environment")
        after = p.text()
        assert after[1:24] == rows[1:24], "the report changed after a dialog"
        exit_cleanly(p)
    finally:
        p.close()


def test_ask_answered_yes_and_no():
    p, scan = start(0x13, {"a.com": eicar(), "b.com": eicar()})  # /f /g /q
    try:
        scan_folder(p)
        p.wait_text("(Y/N) ?", timeout=60)
        p.send("y")
        p.wait_for(lambda r: sum("(Y/N) ?" in x for x in r) == 2, timeout=30, what="the second question")
        p.send("n")
        rows = p.wait_for(scanned, timeout=30, what="the end of the scan")
        assert sum("(Y/N) ? Y, moved to quarantine" in r for r in rows) == 1, rows
        assert sum("(Y/N) ? N, left in place" in r for r in rows) == 1, rows
        left = [n for n in ("a.com", "b.com") if os.path.exists(os.path.join(scan, n))]
        assert len(left) == 1, left
        store = os.path.join(p.dir, "data", "virotrap", "quarantine")
        assert len([n for n in os.listdir(store) if n.endswith(".dat")]) == 1
        assert any(r.split()[:2] == ["Files", "cured:"] and r.split()[-1] == "1" for r in rows), rows
        exit_cleanly(p)
    finally:
        p.close()


def test_russian_report():
    p, scan = start(0x22, {"eicar.com": eicar()})  # /g /l
    try:
        scan_folder(p)
        rows = p.wait_for(scanned, timeout=60, what="the end of the scan")
        cells = p.capture()
        y = row_of(rows, " вирус (")
        assert rows[y].startswith("Найден вирус (Eicar-Test-Signature.UNOFFICIAL) "), rows[y]
        assert cells[y][rows[y].index("(")].attr == RED
        assert any(r.rstrip().endswith(" Версия 1.30") for r in rows), rows
        assert any(r.startswith("Проверено файлов:") and r.split()[-1] == "3" for r in rows), rows
        assert any(r.strip() == "Viruses have been detected !" for r in rows), rows
        exit_cleanly(p)
    finally:
        p.close()


def test_diskette_prompt_reads_a_key():
    if any(line.split()[4].startswith(("/media/", "/run/media/")) for line in open("/proc/self/mountinfo")):
        print("skip: a removable medium is mounted here")
        return
    p, scan = start(0x02, {})
    try:
        p.send("M-b")
        p.wait_text("Check another diskette (Y/N) ?", timeout=60)
        p.send("y")
        p.wait_for(lambda r: sum("Check another diskette (Y/N) ?" in x for x in r) == 2, timeout=30,
                   what="the second question")
        p.send("n")
        rows = p.wait_for(scanned, timeout=30, what="the end of the run")
        assert sum(r.rstrip() == "Drive B: not ready" for r in rows) == 2, rows
        y = row_of(rows, "(Y/N) ? Y")
        cells = p.capture()
        assert cells[y][rows[y].index("? Y") + 2].attr == WHITE, rows[y]
        assert any(r.rstrip() == "Check another diskette (Y/N) ? N" for r in rows), rows
        exit_cleanly(p)
    finally:
        p.close()


def virotrap_pids(folder):
    """The virotrap processes working in folder (other tests run virotrap too)."""
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if os.readlink(f"/proc/{name}/exe") == VIROTRAP and os.readlink(f"/proc/{name}/cwd") == folder:
                    pids.append(int(name))
            except OSError:
                pass
    return pids


def test_esc_stops_a_long_walk():
    # A tree deep and wide enough that its walk takes a while: thousands of
    # program-looking files.
    files = {}
    p, scan = start(0x02, files)
    try:
        for d in range(60):
            folder = os.path.join(scan, f"d{d}")
            os.mkdir(folder)
            for f in range(400):
                with open(os.path.join(folder, f"f{f}"), "wb") as out:
                    out.write(b"MZ" + os.urandom(2048))
        before = set(virotrap_pids(scan))
        scan_folder(p)
        p.wait_for(lambda r: any(x.startswith("Scanning ") for x in r) or any("Aborted" in x for x in r), timeout=60,
                   what="the progress line")
        p.send("Escape")
        rows = p.wait_for(lambda r: finished(r) and any(x.rstrip() == "Aborted." for x in r), timeout=30,
                          what="Aborted.")
        assert not any("Files checked" in r for r in rows), "the walk was not stopped"
        deadline = time.time() + 10
        while set(virotrap_pids(scan)) - before and time.time() < deadline:
            time.sleep(0.05)
        assert not set(virotrap_pids(scan)) - before, "virotrap outlived the stop"
        assert os.listdir(os.path.join(p.dir, "tmp")) == [], "temporary files left"
        exit_cleanly(p)
    finally:
        p.close()


if __name__ == "__main__":
    if not os.access(VIROTRAP, os.X_OK):
        print(f"FAIL no virotrap beside {BINARY}")
        sys.exit(1)
    run_tests([test_finding_red_and_report_kept, test_ask_answered_yes_and_no, test_russian_report,
               test_diskette_prompt_reads_a_key, test_esc_stops_a_long_walk])
