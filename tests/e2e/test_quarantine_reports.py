"""The quarantine and the saved reports inside the program, with the real
virotrap: a /f scan moves the finding to quarantine; F4 lists it and Restore
puts the file back in place; F3 lists the run's report first, and opening it
shows the finding in light red, as the run showed it; Esc goes back."""
import os
import sys

from tmuxlib import exit_cleanly, find_box, run_tests
from test_virotrap import BINARY, RED, VIROTRAP, eicar, scan_folder, scanned, start


def test_restore_from_quarantine_and_view_the_report():
    p, scan = start(0x03, {"eicar.com": eicar(), "clean.txt": "nothing\n"})  # /f /g
    try:
        target = os.path.join(scan, "eicar.com")
        scan_folder(p)
        p.wait_for(scanned, timeout=60, what="the end of the scan")
        assert not os.path.exists(target), "not moved with /f"

        p.send("F4")
        rows = p.wait_text(" Quarantine ")
        left, top, right, bottom = find_box(rows, "Quarantine")
        inside = [r[left + 1:right] for r in rows[top + 1:bottom]]
        assert any("Eicar-Test-Signature" in r and "eicar.com" in r for r in inside), inside
        assert any(r.strip() == target for r in inside), inside  # the whole path under the list
        p.send("M-r")
        p.wait_text("The quarantine is empty.")
        with open(target) as f:
            assert f.read() == eicar(), "not restored as it was"
        p.send("Escape")
        p.wait_gone(" Quarantine ")

        p.send("F3")
        rows = p.wait_text(" Reports ")
        left, top, right, bottom = find_box(rows, "Reports")
        assert "Viruses have been detected !" in rows[top + 2], rows[top + 2]  # the newest first
        p.send("Enter")
        rows = p.wait_text(" Report 2")
        cells = p.capture()
        # The finding's line, from its "(" to the frame, in light red.
        y = next(y for y, r in enumerate(rows) if "Virus (Eicar-Test-Signature" in r)
        finding = cells[y][rows[y].index("("):1 + len(rows[y][1:79].rstrip())]
        assert len(finding) > 30 and all(c.attr == RED for c in finding), [hex(c.attr) for c in finding]
        assert any(r[1:].rstrip().rstrip("\u2592\u2588\u25b2\u25bc\u25a0").rstrip() == "Viruses have been detected !"
                   for r in rows), rows
        p.send("Escape")
        p.wait_gone(" Report 2")
        p.wait_text(" Reports ")
        p.send("Escape")
        p.wait_gone(" Reports ")
        exit_cleanly(p)
    finally:
        p.close()


if __name__ == "__main__":
    if not os.access(VIROTRAP, os.X_OK):
        print(f"FAIL no virotrap beside {BINARY}")
        sys.exit(1)
    run_tests([test_restore_from_quarantine_and_view_the_report])
