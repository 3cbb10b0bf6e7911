#!/usr/bin/env python3
"""virotrap through clamd: time to the first report line, to the first finding and
in total, through one local daemon against `clamdscan --stream --multiscan` and
against the in-process engine (signature load included); then two daemons held
to MaxThreads 2 against one such daemon. Alternating rounds in one run; prints
figures only.

    python3 bench/clamd_bench.py build-bench/virotrap [files] [rounds]
"""
import os, random, shutil, subprocess, sys, tempfile, time, zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from clamdlib import Daemon, eicar, write_db  # noqa: E402

VIROTRAP = os.path.abspath(sys.argv[1])
FILES = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3


def make_tree(root, count, scale=4000):
    """Programs, scripts, archives and documents of mixed sizes (scale: the
    smallest body, the sizes spread above it); every 97th file and a few
    archives hold the test file."""
    rnd = random.Random(7)
    heads = [b"\x7fELF\x02\x01\x01", b"MZ\x90\x00", b"#!/bin/sh\n", b"%PDF-1.4\n"]
    for i in range(count):
        folder = os.path.join(root, "d%02d" % (i % 40), "s%d" % (i % 7))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "f%05d" % i)
        size = int(rnd.paretovariate(1.2) * scale) % (2 * 1024 * 1024)
        body = heads[i % len(heads)] + rnd.randbytes(size)
        if i % 97 == 50:
            body += eicar()
        if i % 50 == 0:
            with zipfile.ZipFile(path + ".zip", "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("a.bin", body)
                if i % 200 == 0:
                    z.writestr("b/e.com", eicar())
        else:
            with open(path, "wb") as f:
                f.write(body)


def timed(cmd, finding):
    """Runs cmd; seconds to its first output line, to the first line containing
    finding, in total; and the number of finding lines."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    first = found = None
    count = 0
    buf = b""
    while True:
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            break
        now = time.monotonic() - start
        if first is None:
            first = now
        buf += chunk
        *lines, buf = buf.replace(b"\r", b"\n").split(b"\n")
        for line in lines:
            if finding in line:
                count += 1
                if found is None:
                    found = now
    proc.wait()
    return first, found, time.monotonic() - start, count


def median(xs):
    xs = sorted(x for x in xs if x is not None)
    return xs[len(xs) // 2] if xs else float("nan")


def main():
    work = tempfile.mkdtemp(prefix="vtclamdbench-")
    try:
        tree = os.path.join(work, "tree")
        db = os.path.join(work, "db")
        make_tree(tree, FILES)
        write_db(db)
        files = sum(len(f) for _, _, f in os.walk(tree))
        print("tree: %d files, %.0f MB; %d rounds; %d cores" % (
            files, sum(os.path.getsize(os.path.join(d, n)) for d, _, fs in os.walk(tree) for n in fs) / 1e6,
            ROUNDS, os.cpu_count()))

        local = Daemon(os.path.join(work, "local"), db, threads=os.cpu_count())
        runs = {
            "virotrap /c: (one daemon)": ([VIROTRAP, tree, "/g", "/c:" + local.sock], b"Virus ("),
            "clamdscan --stream --multiscan": (["clamdscan", "--config-file=" + local.conf, "--stream",
                                                "--multiscan", "--no-summary", tree], b"FOUND"),
            "virotrap /d: (in-process, load included)": ([VIROTRAP, tree, "/g", "/d:" + db], b"Virus ("),
        }
        results = {name: [] for name in runs}
        for _ in range(ROUNDS):
            for name, (cmd, finding) in runs.items():
                results[name].append(timed(cmd, finding))
        local.stop()
        print("%-44s %10s %10s %9s %9s" % ("", "1st line", "1st find", "total", "findings"))
        for name, rs in results.items():
            print("%-44s %8.1fms %8.1fms %8.2fs %9d" % (
                name, median(r[0] for r in rs) * 1e3, median(r[1] for r in rs) * 1e3,
                median(r[2] for r in rs), rs[0][3]))

        # Files large enough that the daemons' scanning, not the walk, sets the pace.
        heavy = os.path.join(work, "heavy")
        make_tree(heavy, max(FILES // 5, 200), scale=100000)
        heavy_files = sum(len(f) for _, _, f in os.walk(heavy))
        print("heavy tree: %d files, %.0f MB" % (heavy_files, sum(
            os.path.getsize(os.path.join(d, n)) for d, _, fs in os.walk(heavy) for n in fs) / 1e6))
        one = Daemon(os.path.join(work, "small1"), db, threads=2)
        two = Daemon(os.path.join(work, "small2"), db, threads=2)
        spread = {}
        for label, t in (("", tree), (", heavy tree", heavy)):
            spread["one daemon, MaxThreads 2" + label] = [VIROTRAP, t, "/g", "/c:" + one.sock]
            spread["two daemons, MaxThreads 2 each" + label] = [VIROTRAP, t, "/g", "/c:%s,%s" % (one.sock, two.sock)]
        totals = {name: [] for name in spread}
        for _ in range(ROUNDS):
            for name, cmd in spread.items():
                totals[name].append(timed(cmd, b"Virus (")[2])
        one.stop()
        two.stop()
        rates = {name: (heavy_files if "heavy" in name else files) / median(ts) for name, ts in totals.items()}
        for name, rate in rates.items():
            print("%-44s %8.0f files/s" % (name, rate))
        names = list(rates)
        print("two daemons / one: %.2fx; heavy tree %.2fx" % (
            rates[names[1]] / rates[names[0]], rates[names[3]] / rates[names[2]]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
