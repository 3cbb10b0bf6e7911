"""virotrap against clamscan -r on a generated tree with the same database, in
the same run, alternating: files per second with all processors and on one
(taskset), peak memory, signature loading, and optionally the same scan
through the front end in tmux against virotrap alone on a terminal.

    python3 bench/virotrap_compare.py build-bench/virotrap [files] [MB] [rounds] [--frontend build-bench/vtshell]
"""
import fcntl
import os
import pty
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import clamdlib  # noqa: E402


def eicar():
    return clamdlib.eicar().decode()


def make_tree(root, files, megabytes):
    """files files of about megabytes in all: programs (MZ, ELF), data, text, a
    zip every 200 files, the test file every 1000."""
    rng = random.Random(1)
    mean = megabytes * 1024 * 1024 // files
    blob = os.urandom(4 * mean + 65536)
    for i in range(files):
        folder = os.path.join(root, f"d{i // 500}", f"e{i // 50 % 10}")
        os.makedirs(folder, exist_ok=True)
        size = max(64, int(rng.expovariate(1 / mean)))
        start = rng.randrange(0, len(blob) - min(size, len(blob) - 1))
        body = blob[start:start + size]
        kind = i % 10
        path = os.path.join(folder, f"f{i}")
        if i % 1000 == 999:
            body = body[:size // 2] + eicar().encode() + body[size // 2:]
        if i % 200 == 100:
            with zipfile.ZipFile(path + ".zip", "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("a.exe", b"MZ" + body)
                z.writestr("b.txt", b"text " * 100)
            continue
        head = {0: b"MZ", 1: b"\x7fELF", 2: b"#!/bin/sh\n"}.get(kind, b"")
        with open(path, "wb") as f:
            f.write(head + body)


def timed(cmd, cpu=None):
    """(seconds, peak RSS in KiB, output) of one run."""
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    return time.monotonic() - t0, usage.ru_maxrss, out.decode(errors="replace")


def findings_virotrap(out):
    return sorted(l[l.index(") ") + 2:].rsplit(" - ", 1)[0] for l in out.splitlines() if l.startswith("Virus ("))


def findings_clamscan(out):
    return sorted(l.rsplit(": ", 1)[0] for l in out.splitlines() if l.endswith(" FOUND"))


def on_terminal(cmd):
    """Seconds of one run with a pseudo-terminal (80x25) as its output, read as it comes."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    os.close(slave)
    while True:
        try:
            if not os.read(master, 65536):
                break
        except OSError:
            break
    proc.wait()
    os.close(master)
    return time.monotonic() - t0


def through_frontend(vtshell, tree, db, rounds):
    """Seconds from Enter in the Test dialog to the summary on screen, against
    virotrap alone on a pseudo-terminal (script), alternating."""
    from tmuxlib import Pane
    alone, front = [], []
    for _ in range(rounds):
        alone.append(on_terminal([VIROTRAP, tree, "/g", "/d:" + db]))
        p = Pane(vtshell, cwd=tree)
        cfg = os.path.join(tree, "VTSHELL.CFG")
        add = f"/d:{db}".encode()
        with open(cfg, "wb") as f:
            f.write(b"Virotrap Environment 1.30 Configuration File.\t" + struct.pack("<II", 0x02, 3) +
                    bytes([len(add)]) + add + bytes(79 - len(add)) + bytes([12]) + b"VIROTRAP.EXE" + bytes(67))
        try:
            p.start()
            p.wait_text("Alt-X Exit")
            p.send("M-d")
            p.wait_text("Drive and path")
            t0 = time.monotonic()
            p.send("Enter")
            p.wait_for(lambda r: any(x.startswith("Files deleted:") for x in r), timeout=3600, what="summary")
            front.append(time.monotonic() - t0)
        finally:
            p.close()
            os.unlink(cfg)
    return alone, front


def main():
    global VIROTRAP
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    frontend = None
    if "--frontend" in sys.argv:
        frontend = sys.argv[sys.argv.index("--frontend") + 1]
        args.remove(frontend)
    VIROTRAP = os.path.abspath(args[0])
    files = int(args[1]) if len(args) > 1 else 20000
    megabytes = int(args[2]) if len(args) > 2 else 1000
    rounds = int(args[3]) if len(args) > 3 else 3
    work = tempfile.mkdtemp(prefix="vtbench-")
    try:
        tree = os.path.join(work, "tree")
        t0 = time.monotonic()
        make_tree(tree, files, megabytes)
        db = os.path.join(work, "t.ndb")
        with open(db, "w") as f:
            f.write("Eicar-Test-Signature:0:*:" + eicar().encode().hex() + "\n")
        print(f"tree: {files} files, {megabytes} MB, made in {time.monotonic() - t0:.1f} s; "
              f"{os.cpu_count()} processors; load {os.getloadavg()[0]:.1f}")
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        results = {}
        for label, cpu in (("all processors", None), ("one processor", 0)):
            v_times, c_times, v_rss, c_rss = [], [], [], []
            for r in range(rounds):
                order = [("v", [VIROTRAP, tree, "/g", "/d:" + db]), ("c", ["clamscan", "-r", "--no-summary", "-d", db, tree])]
                if r % 2:
                    order.reverse()
                for who, cmd in order:
                    secs, rss, out = timed(cmd, cpu)
                    found = findings_virotrap(out) if who == "v" else findings_clamscan(out)
                    results.setdefault(who, found)
                    (v_times if who == "v" else c_times).append(secs)
                    (v_rss if who == "v" else c_rss).append(rss)
            vm, cm = statistics.median(v_times), statistics.median(c_times)
            print(f"{label}: virotrap {files / vm:,.0f} files/s (median {vm:.2f} s of {v_times}), "
                  f"clamscan {files / cm:,.0f} files/s (median {cm:.2f} s); ratio {cm / vm:.2f}x; "
                  f"peak RSS virotrap {max(v_rss) // 1024} MiB, clamscan {max(c_rss) // 1024} MiB")
        print("same findings:", results["v"] == results["c"], f"({len(results['v'])} files)")
        loads = {"v": [], "c": []}
        for r in range(rounds * 2):
            loads["v"].append(timed([VIROTRAP, empty, "/d:" + db])[0])
            loads["c"].append(timed(["clamscan", "--no-summary", "-d", db, empty])[0])
        print(f"start-up with one signature, empty folder: virotrap median "
              f"{statistics.median(loads['v']) * 1000:.0f} ms, clamscan {statistics.median(loads['c']) * 1000:.0f} ms")
        # Loading many signatures: 200,000 file hashes and 20,000 body patterns.
        rng = random.Random(2)
        big = os.path.join(work, "big")
        os.mkdir(big)
        with open(os.path.join(big, "big.hdb"), "w") as f:
            for i in range(200000):
                f.write(f"{rng.getrandbits(128):032x}:{rng.randrange(100, 10**6)}:Bench.Hash-{i}\n")
        with open(os.path.join(big, "big.ndb"), "w") as f:
            for i in range(20000):
                f.write(f"Bench.Body-{i}:0:*:{rng.getrandbits(160):040x}\n")
        loads = {"v": [], "c": []}
        rss = {"v": 0, "c": 0}
        for r in range(rounds * 2):
            for who, cmd in (("v", [VIROTRAP, empty, "/d:" + big]), ("c", ["clamscan", "--no-summary", "-d", big, empty]))[::1 if r % 2 == 0 else -1]:
                secs, peak, _ = timed(cmd)
                loads[who].append(secs)
                rss[who] = max(rss[who], peak)
        print(f"loading 220,000 signatures: virotrap median {statistics.median(loads['v']) * 1000:.0f} ms "
              f"({rss['v'] // 1024} MiB), clamscan {statistics.median(loads['c']) * 1000:.0f} ms ({rss['c'] // 1024} MiB)")
        if frontend:
            alone, front = through_frontend(os.path.abspath(frontend), tree, db, rounds)
            print(f"through the front end: median {statistics.median(front):.2f} s against "
                  f"{statistics.median(alone):.2f} s alone on a terminal; ratio "
                  f"{statistics.median(front) / statistics.median(alone):.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
