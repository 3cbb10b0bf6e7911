#!/usr/bin/env python3
"""virotrap through clamd daemons, each figure beside its reference in the same
run, rounds alternating; prints figures only.

1. One local daemon: time to the first report line, to the first finding and in
   total, against `clamdscan --stream --multiscan` and against the in-process
   engine (signature load included).
2. Four daemons (MaxThreads 2 each) against one, on a tree of 4,000 files.
3. Eight virotraps at once on one daemon with MaxThreads 2 and MaxQueue 4,
   against the same eight one after another; every run must check every file.
4. Two daemons, one stopped (SIGSTOP) a second into the scan: the time from the
   stop to the end, against the same scan with nothing stopped.

    python3 bench/clamd_bench.py build-bench/virotrap [files] [MB] [rounds] [parts]

files and MB size the tree of part 1; parts (default 1234) picks the parts to
run. The trees are virotrap_compare.py's (programs, data, zips, the test file every
1,000 files). Every virotrap gets a settings file, data and temporary folders of
its own.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from clamdlib import Daemon, ping, write_db  # noqa: E402
from virotrap_compare import make_tree  # noqa: E402

VIROTRAP = os.path.abspath(sys.argv[1])
FILES = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
MEGABYTES = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
ROUNDS = int(sys.argv[4]) if len(sys.argv) > 4 else 3
PARTS = sys.argv[5] if len(sys.argv) > 5 else "1234"
ENV = {}


def timed(cmd, finding, on_start=None, env=None):
    """Runs cmd; seconds to its first output line, to the first line containing
    finding, in total; the number of finding lines; the output."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env or ENV)
    if on_start:
        on_start(proc)
    first = found = None
    count = 0
    buf = out = b""
    while True:
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            break
        now = time.monotonic() - start
        if first is None:
            first = now
        out += chunk
        buf += chunk
        *lines, buf = buf.replace(b"\r", b"\n").split(b"\n")
        for line in lines:
            if finding in line:
                count += 1
                if found is None:
                    found = now
    proc.wait()
    return first, found, time.monotonic() - start, count, out.decode(errors="replace")


def median(xs):
    xs = sorted(x for x in xs if x is not None)
    return xs[len(xs) // 2] if xs else float("nan")


def alternate(runs, rounds):
    """{name: [result per round]}, the order reversed every other round."""
    results = {name: [] for name in runs}
    for r in range(rounds):
        for name in (list(runs) if r % 2 == 0 else list(runs)[::-1]):
            results[name].append(runs[name]())
    return results


def checked(out):
    m = re.search(r"Files checked:\s+(\d+)", out)
    return int(m.group(1)) if m else -1


def whole(out, files):
    """Every file checked, nothing dropped or left unchecked."""
    return checked(out) == files and "Not checked" not in out and "dropped" not in out and "not used" not in out


def daemon(work, name, db, threads, extra=""):
    d = Daemon(os.path.join(work, name), db, threads=threads)
    if not extra:
        return d
    d.stop()
    with open(d.conf, "a") as f:
        f.write(extra)
    d.proc = subprocess.Popen(["/usr/sbin/clamd", "--config-file=" + d.conf],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not ping(d.sock):
        time.sleep(0.1)
    return d


def count_files(tree):
    return sum(len(f) for _, _, f in os.walk(tree))


def settings(work, name, text):
    """An environment whose virotrap.conf holds text."""
    config = os.path.join(work, name)
    os.makedirs(os.path.join(config, "virotrap"))
    with open(os.path.join(config, "virotrap", "virotrap.conf"), "w") as f:
        f.write(text)
    return dict(ENV, XDG_CONFIG_HOME=config)


def engines(work, tree, db, files):
    local = daemon(work, "local", db, os.cpu_count())
    sixteen = settings(work, "sixteen", "MaxSessions 16\n")
    runs = {
        "virotrap /c: (one daemon)": lambda: timed([VIROTRAP, tree, "/g", "/c:" + local.sock], b"Virus ("),
        "virotrap /c:, MaxSessions 16": lambda: timed([VIROTRAP, tree, "/g", "/c:" + local.sock], b"Virus (",
                                                      env=sixteen),
        "clamdscan --stream --multiscan": lambda: timed(
            ["clamdscan", "--config-file=" + local.conf, "--stream", "--multiscan", "--no-summary", tree], b"FOUND"),
        "virotrap /d: (in-process, load included)": lambda: timed([VIROTRAP, tree, "/g", "/d:" + db], b"Virus ("),
    }
    results = alternate(runs, ROUNDS)
    local.stop()
    print("\n1. one local daemon, %d files" % files)
    print("%-44s %10s %10s %9s %9s" % ("", "1st line", "1st find", "total", "findings"))
    for name, rs in results.items():
        print("%-44s %8.1fms %8.1fms %8.2fs %9d" % (
            name, median(r[0] for r in rs) * 1e3, median(r[1] for r in rs) * 1e3,
            median(r[2] for r in rs), rs[0][3]))


def four_against_one(work, db):
    tree = os.path.join(work, "tree4k")
    make_tree(tree, 4000, 200)
    files = count_files(tree)
    # The machine's own ceiling: four virotraps at once, each with a quarter of
    # the tree (hard links) on a daemon of its own, so no client spreads anything.
    quarters = [os.path.join(work, "quarter%d" % q) for q in range(4)]
    for q in quarters:
        os.makedirs(q)
    n = 0
    for top, _, names in os.walk(tree):
        for name in names:
            os.link(os.path.join(top, name), os.path.join(quarters[n % 4], "%d_%s" % (n, name)))
            n += 1
    ds = [daemon(work, "four%d" % i, db, 2) for i in range(4)]

    def quartered():
        start = time.monotonic()
        procs = [subprocess.Popen([VIROTRAP, quarters[i], "/g", "/c:" + ds[i].sock], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, env=ENV) for i in range(4)]
        outs = [p.communicate()[0].decode(errors="replace") for p in procs]
        ok = sum(checked(out) for out in outs) == files
        return None, None, time.monotonic() - start, 0, "Files checked: %d" % (files if ok else -1)

    runs = {
        "one daemon, MaxThreads 2": lambda: timed([VIROTRAP, tree, "/g", "/c:" + ds[0].sock], b"Virus ("),
        "four daemons, MaxThreads 2 each": lambda: timed(
            [VIROTRAP, tree, "/g", "/c:" + ",".join(d.sock for d in ds)], b"Virus ("),
        "four virotraps, a quarter each on its own": quartered,
    }
    results = alternate(runs, ROUNDS)
    for d in ds:
        d.stop()
    print("\n2. four daemons against one, %d files" % files)
    rates = {}
    for name, rs in results.items():
        ok = all(checked(r[4]) == files and "Not checked" not in r[4] for r in rs)
        rates[name] = files / median(r[2] for r in rs)
        print("%-44s %8.0f files/s   %s" % (name, rates[name], "all checked" if ok else "NOT ALL CHECKED"))
    one, four, ceiling = list(rates.values())
    print("four daemons / one: %.2fx (the machine's ceiling, quartered: %.2fx)" % (four / one, ceiling / one))


def eight_on_a_small_queue(work, db):
    tree = os.path.join(work, "tree8")
    make_tree(tree, 1500, 60)
    files = count_files(tree)
    d = daemon(work, "small", db, 2, "MaxQueue 4\n")
    cmd = [VIROTRAP, tree, "/g", "/c:" + d.sock]

    def at_once():
        start = time.monotonic()
        procs = [subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=ENV) for _ in range(8)]
        outs = [p.communicate()[0].decode(errors="replace") for p in procs]
        return time.monotonic() - start, outs

    def in_a_row():
        start = time.monotonic()
        outs = [timed(cmd, b"Virus (")[4] for _ in range(8)]
        return time.monotonic() - start, outs

    results = alternate({"eight at once": at_once, "eight one after another": in_a_row}, ROUNDS)
    d.stop()
    print("\n3. eight virotraps on one daemon (MaxThreads 2, MaxQueue 4), %d files each" % files)
    totals = {}
    for name, rs in results.items():
        totals[name] = median(r[0] for r in rs)
        bad = sum(not whole(out, files) for r in rs for out in r[1])
        print("%-44s %8.2fs   %d of %d runs not whole" % (name, totals[name], bad, 8 * len(rs)))
    print("at once / one after another: %.2fx" % (totals["eight at once"] / totals["eight one after another"]))


def stopped_mid_scan(work, db):
    # A tree that two daemons check in about three seconds here.
    tree = os.path.join(work, "treestop")
    make_tree(tree, 8000, 400)
    files = count_files(tree)
    a = daemon(work, "stopA", db, 2)
    b = daemon(work, "stopB", db, 2)
    cmd = [VIROTRAP, tree, "/g", "/c:%s,%s" % (a.sock, b.sock)]
    stops = []

    def stop_one(proc):
        time.sleep(1.0)
        a.proc.send_signal(signal.SIGSTOP)
        stops.append(time.monotonic())

    def with_stop():
        first, found, total, count, out = timed(cmd, b"Virus (", stop_one)
        after = time.monotonic() - stops[-1]
        a.proc.send_signal(signal.SIGCONT)
        # Let the daemon settle before the next round.
        while not ping(a.sock):
            time.sleep(0.1)
        return total, after, out

    def without():
        first, found, total, count, out = timed(cmd, b"Virus (")
        return total, total - 1.0, out

    results = alternate({"one of two stopped at 1 s": with_stop, "nothing stopped": without}, ROUNDS)
    a.stop()
    b.stop()
    print("\n4. two daemons, one stopped a second into the scan, %d files" % files)
    for name, rs in results.items():
        bad = sum(checked(r[2]) != files for r in rs)
        print("%-44s total %6.2fs, from the stop (or 1 s) to the end %6.2fs   %d runs not whole" % (
            name, median(r[0] for r in rs), median(r[1] for r in rs), bad))
    line = next((l for r in results["one of two stopped at 1 s"] for l in r[2].splitlines() if "dropped" in l), "")
    print("its line:", line.replace(a.sock, "A"))


def main():
    work = tempfile.mkdtemp(prefix="vtclamdbench-")
    try:
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "virotrap"))
        open(os.path.join(config, "virotrap", "virotrap.conf"), "w").close()
        ENV.update(os.environ, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(work, "data"), TMPDIR=work)
        db = os.path.join(work, "db")
        write_db(db)
        print("%d rounds; %d cores; load average %.1f" % (ROUNDS, os.cpu_count(), os.getloadavg()[0]))
        if "1" in PARTS:
            tree = os.path.join(work, "tree")
            make_tree(tree, FILES, MEGABYTES)
            files = count_files(tree)
            print("tree: %d files, %.0f MB" % (
                files, sum(os.path.getsize(os.path.join(d, n)) for d, _, fs in os.walk(tree) for n in fs) / 1e6))
            engines(work, tree, db, files)
        if "2" in PARTS:
            four_against_one(work, db)
        if "3" in PARTS:
            eight_on_a_small_queue(work, db)
        if "4" in PARTS:
            stopped_mid_scan(work, db)
        print("load average at the end %.1f" % os.getloadavg()[0])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
