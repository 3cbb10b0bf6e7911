"""The front end running the real virotrap through a real clamd: the test drive
dialog's scan goes to the daemon and its report is coloured exactly as the same
scan with the in-process engine; the daemon can be named once in virotrap's
settings file; a wait on a daemon shows on the progress line."""
import os
import shutil
import signal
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


def scan_report(tree, options, env=None):
    """Alt-D, Enter (the current directory) with the options; the report's rows
    as (text, attributes) once the run is over."""
    write_config(tree, options)
    p = Pane(BINARY, cwd=tree, env=env)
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


def small_tree(work, files=20):
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "sub"))
    with open(os.path.join(tree, "sub", "eicar.com"), "wb") as f:
        f.write(eicar())
    for i in range(files):
        with open(os.path.join(tree, f"clean{i}.txt"), "w") as f:
            f.write(f"clean file {i}\n" * (i % 50 + 1))
    return tree


def settings_file(work, text):
    """virotrap's own settings file under a private XDG_CONFIG_HOME; its env."""
    folder = os.path.join(work, "xdg", "virotrap")
    os.makedirs(folder)
    with open(os.path.join(folder, "virotrap.conf"), "w") as f:
        f.write(text)
    return {"XDG_CONFIG_HOME": os.path.dirname(folder)}


def test_a_daemon_named_once_in_the_settings_file():
    # The site's daemons come from virotrap.conf: the Options hold only /g.
    work = tempfile.mkdtemp(prefix="vtcd-", dir="/tmp")
    daemon = None
    try:
        db = write_db(os.path.join(work, "db"))
        tree = small_tree(work)
        daemon = Daemon(os.path.join(work, "d"), db)
        env = settings_file(work, "# the site's scanning server\nDaemon " + daemon.sock + "\n")
        rows = scan_report(tree, "", env)
        screen = "".join(t.ljust(80) for t, _ in rows)
        assert "clamd ClamAV 1." in screen and " at " + daemon.sock in screen, [t for t, _ in rows]
        assert "libclamav" not in screen, [t for t, _ in rows]
        finding = next(r for r in rows if r[0].startswith("Virus (Eicar-Test-Signature"))
        assert set(finding[1][len("Virus ("):len("Virus (Eicar")]) == {0x1C}, finding
    finally:
        if daemon:
            daemon.stop()
        shutil.rmtree(work, ignore_errors=True)


def test_a_wait_on_a_stopped_daemon_shows_on_the_progress_line():
    work = tempfile.mkdtemp(prefix="vtcd-", dir="/tmp")
    daemon = None
    p = None
    try:
        db = write_db(os.path.join(work, "db"))
        tree = small_tree(work, files=8000)
        daemon = Daemon(os.path.join(work, "d"), db)
        write_config(tree, "/c:" + daemon.sock)
        p = Pane(BINARY, cwd=tree)
        p.start()
        p.wait_text("Alt-X Exit")
        p.send("M-d")
        p.wait_for(lambda r: find_box(r, "Test") is not None, what="the Test dialog")
        p.send("Enter")
        p.wait_text("Scanning ", timeout=60)
        daemon.proc.send_signal(signal.SIGSTOP)
        try:
            p.wait_text("waiting for " + daemon.sock, timeout=30)
        finally:
            daemon.proc.send_signal(signal.SIGCONT)
        # Continued in time, it answers the PING: kept, and the scan ends whole.
        rows = p.wait_for(lambda r: any("Viruses have been detected !" in x for x in r) and "Alt-X Exit" in r[24],
                          timeout=120, what="the end of the scan")
        assert not any("dropped" in r or "Not checked" in r for r in rows), rows
        assert any(r.startswith("Files checked:") and r.rstrip().endswith(" 8002") for r in rows), rows  # VTSHELL.CFG too
        exit_cleanly(p)
    finally:
        if p:
            p.close()
        if daemon:
            daemon.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_tests([test_scan_through_the_daemon_coloured_as_in_process, test_a_daemon_named_once_in_the_settings_file,
               test_a_wait_on_a_stopped_daemon_shows_on_the_progress_line])
