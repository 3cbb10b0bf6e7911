"""The front end running the real virotrap through a real clamd: the test drive
dialog's scan goes to the daemon and its report is coloured exactly as the same
scan with the in-process engine."""
import os
import shutil
import struct
import sys
import tempfile

from clamdlib import Daemon, eicar, write_db
from tmuxlib import Pane, exit_cleanly, find_box, run_tests

BINARY = sys.argv[1]
SIGNATURE = b"Virotrap Environment 1.30 Configuration File.\t"


def write_config(folder, options):
    """VTSHELL.CFG with "check all files" alone, coloured report, and options."""
    data = SIGNATURE + struct.pack("<II", 0x02, 0x01)
    data += bytes([len(options)]) + options.encode() + bytes(79 - len(options))
    data += bytes([12]) + b"VIROTRAP.EXE" + bytes(79 - 12)
    assert len(data) == 214, len(data)
    with open(os.path.join(folder, "VTSHELL.CFG"), "wb") as f:
        f.write(data)


def scan_report(tree, options):
    """Alt-D, Enter (the current directory) with the options; the report's rows
    as (text, attributes) once the run is over."""
    write_config(tree, options)
    p = Pane(BINARY, cwd=tree)
    try:
        p.start()
        p.wait_text("Alt-X Exit")
        p.send("M-d")
        p.wait_for(lambda r: find_box(r, "Test") is not None, what="the Test dialog")
        p.send("Enter")
        rows = p.wait_for(lambda r: any("Viruses have been detected !" in x for x in r) and "Alt-X Exit" in r[24],
                          timeout=60, what="the end of the scan")
        cells = p.capture()
        exit_cleanly(p)
        return [(rows[y].rstrip(), [c.attr for c in cells[y][:len(rows[y].rstrip())]]) for y in range(1, 24)]
    finally:
        p.close()


def test_scan_through_the_daemon_coloured_as_in_process():
    work = tempfile.mkdtemp(prefix="vtcd-", dir="/tmp")
    daemon = None
    try:
        db = write_db(os.path.join(work, "db"))
        tree = os.path.join(work, "tree")
        os.makedirs(os.path.join(tree, "sub"))
        with open(os.path.join(tree, "sub", "eicar.com"), "wb") as f:
            f.write(eicar())
        for i in range(20):
            with open(os.path.join(tree, f"clean{i}.txt"), "w") as f:
                f.write(f"clean file {i}\n")
        daemon = Daemon(os.path.join(work, "d"), db)

        through = scan_report(tree, "/c:" + daemon.sock)
        texts = [t for t, _ in through]
        screen = "".join(t.ljust(80) for t in texts)  # long lines wrap at 80 columns
        # The banner, then the engine on a row of its own: the digits of the
        # socket's path get no banner colour (green is 0x1A).
        banner = next(i for i, t in enumerate(texts) if t.endswith(" Version 1.30"))
        assert texts[banner + 1].startswith("clamd ClamAV 1.") and " at " + daemon.sock in screen, texts
        assert 0x1A not in through[banner + 1][1], [hex(a) for a in through[banner + 1][1]]
        assert 0x1A in through[banner][1], [hex(a) for a in through[banner][1]]
        finding = next(i for i, t in enumerate(texts) if t.startswith("Virus (Eicar-Test-Signature"))
        assert "sub/eicar.com - left in place" in screen, texts
        assert any(t.startswith("Files infected:") and t.endswith(" 1") for t in texts), texts

        here = scan_report(tree, "/d:" + db)
        assert any("libclamav" in t for t, _ in here), [t for t, _ in here]
        # Row for row the same report and the same colours after the banner.
        def strip(rows):
            texts = [t for t, _ in rows]
            return rows[texts.index(next(t for t in texts if t.startswith("Checking"))):
                        texts.index("Viruses have been detected !") + 1]
        assert strip(through) == strip(here), (strip(through), strip(here))
        red = through[finding][1][len("Virus ("):len("Virus (Eicar")]
        assert set(red) == {0x1C}, [hex(a) for a in through[finding][1]]
    finally:
        if daemon:
            daemon.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_tests([test_scan_through_the_daemon_coloured_as_in_process])
