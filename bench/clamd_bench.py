#!/usr/bin/env python3
"""virotrap through clamd: time to the first report line, to the first finding and
in total, through one local daemon against `clamdscan --stream --multiscan` and
against the in-process engine (signature load included); then two daemons held
to MaxThreads 2 against one such daemon. Alternating rounds in one run; prints
figures only.

    python3 bench/clamd_bench.py build-bench/virotrap [files] [MB] [rounds]

The tree is virotrap_compare.py's (programs, data, zips, the test file every
1,000 files).
"""
import os, shutil, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from clamdlib import Daemon, write_db  # noqa: E402
from virotrap_compare import make_tree  # noqa: E402

VIROTRAP = os.path.abspath(sys.argv[1])
FILES = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
MEGABYTES = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
ROUNDS = int(sys.argv[4]) if len(sys.argv) > 4 else 3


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
        make_tree(tree, FILES, MEGABYTES)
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
        for r in range(ROUNDS):
            for name in (list(runs) if r % 2 == 0 else list(runs)[::-1]):
                cmd, finding = runs[name]
                results[name].append(timed(cmd, finding))
        local.stop()
        print("%-44s %10s %10s %9s %9s" % ("", "1st line", "1st find", "total", "findings"))
        for name, rs in results.items():
            print("%-44s %8.1fms %8.1fms %8.2fs %9d" % (
                name, median(r[0] for r in rs) * 1e3, median(r[1] for r in rs) * 1e3,
                median(r[2] for r in rs), rs[0][3]))

        one = Daemon(os.path.join(work, "small1"), db, threads=2)
        two = Daemon(os.path.join(work, "small2"), db, threads=2)
        spread = {"one daemon, MaxThreads 2": [VIROTRAP, tree, "/g", "/c:" + one.sock],
                  "two daemons, MaxThreads 2 each": [VIROTRAP, tree, "/g", "/c:%s,%s" % (one.sock, two.sock)]}
        totals = {name: [] for name in spread}
        for r in range(ROUNDS):
            for name in (list(spread) if r % 2 == 0 else list(spread)[::-1]):
                totals[name].append(timed(spread[name], b"Virus (")[2])
        one.stop()
        two.stop()
        rates = {name: files / median(ts) for name, ts in totals.items()}
        for name, rate in rates.items():
            print("%-44s %8.0f files/s" % (name, rate))
        names = list(rates)
        print("two daemons / one: %.2fx" % (rates[names[1]] / rates[names[0]]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
