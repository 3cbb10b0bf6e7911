"""virotrap against clamscan -r on a generated tree with the same database, in
the same run, alternating: files per second with all processors and on one
(taskset), peak memory, signature loading, and optionally the same scan
through the front end in tmux against virotrap alone on a terminal.

    python3 bench/virotrap_compare.py build-bench/virotrap [files] [MB] [rounds] [--frontend build-bench/vtshell]

With --tree KIND it measures one tree of a kind instead, everything the user
sees end to end beside its references, rounds alternating: wall time, CPU (user
and system), peak RSS and the findings of virotrap, clamscan -r, with --before
OLD the program before a change, and with --clamdscan clamdscan --multiscan
--fdpass to a local clamd with MaxThreads = processors:

    python3 bench/virotrap_compare.py build-bench/virotrap --tree KIND [--files N] [--rounds R]
        [--before OLD] [--clamdscan] [--scaling] [--perf] [--strace] [--pss] [--keep DIR]

KIND: small (N files of 17 KB, 20,000 by default), large (N files of 3 to 9 MB,
150), big (N files of 5.7 MB on average, 2,000: 11.4 GB), zips (N zip archives,
200), include (a copy of /usr/include), doc (a copy of /usr/share/doc), empty (N
empty files, 100,000: virotrap and its walk alone against find), or a folder's
path, scanned as it is. --linear K measures virotrap alone on the tree and on
one of K times its files, alternating (the cost of a file must not grow with
the tree). --scaling adds the rate on 1, 2, 4, 8 and all processors
(taskset) beside clamscan's on one; --perf the share of samples in the kernel's
TLB shoot-downs (perf record); --strace the time in futex against the time of
all threads (perf trace -s, futex alone traced), and the workers' alone;
--pss the peak of the summed proportional set sizes of all of a program's
processes (its scan processes' shared pages counted once), sampled in a run of
its own; GNU time's peak RSS is one process's. --keep DIR keeps generated trees there for the
next run.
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
    wall, _, _, rss, out = measured(cmd)
    return wall, rss, out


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


def make_sized(root, files, low, high, seed):
    """files files of random sizes between low and high bytes, 50 a folder."""
    rng = random.Random(seed)
    blob = os.urandom(high + 65536)
    for i in range(files):
        folder = os.path.join(root, f"d{i // 50}")
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(low, high)
        start = rng.randrange(0, 65536)
        body = blob[start:start + size]
        if i % 1000 == 999:
            body = body[:size // 2] + eicar().encode() + body[size // 2:]
        with open(os.path.join(folder, f"f{i}"), "wb") as f:
            f.write(body)


def make_zips(root, files):
    """files zip archives of a few hundred KB, a program and text in each."""
    rng = random.Random(3)
    blob = os.urandom(1 << 20)
    for i in range(files):
        folder = os.path.join(root, f"d{i // 50}")
        os.makedirs(folder, exist_ok=True)
        with zipfile.ZipFile(os.path.join(folder, f"a{i}.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            for k in range(8):
                start = rng.randrange(0, len(blob) - 200000)
                z.writestr(f"m{k}.exe", b"MZ" + blob[start:start + rng.randint(20000, 200000)])
            z.writestr("readme.txt", ("words " * 2000).encode())
            if i % 50 == 49:
                z.writestr("eicar.com", eicar())


def make_empty(root, files):
    for i in range(files):
        folder = os.path.join(root, f"d{i // 1000}")
        if i % 1000 == 0:
            os.makedirs(folder, exist_ok=True)
        open(os.path.join(folder, f"f{i}"), "w").close()


def regular_files(root):
    """The regular files under root, links not followed."""
    import stat
    return sum(stat.S_ISREG(os.lstat(os.path.join(d, f)).st_mode) for d, _, fs in os.walk(root) for f in fs)


def build_tree(kind, root, files):
    """The tree of kind at root (made unless there already); its number of files."""
    if os.path.isdir(kind):
        return regular_files(kind), kind
    if not os.path.isdir(root):
        tmp = root + ".part"
        shutil.rmtree(tmp, ignore_errors=True)
        if kind == "small":
            make_sized(tmp, files or 20000, 17 << 10, 17 << 10, 4)
        elif kind == "large":
            make_sized(tmp, files or 150, 3 << 20, 9 << 20, 5)
        elif kind == "big":
            make_tree(tmp, files or 2000, 11400)
        elif kind == "zips":
            make_zips(tmp, files or 200)
        elif kind in ("include", "doc"):
            shutil.copytree("/usr/include" if kind == "include" else "/usr/share/doc", tmp, symlinks=True)
        elif kind == "empty":
            make_empty(tmp, files or 100000)
        else:
            sys.exit(f"unknown tree {kind}")
        os.rename(tmp, root)
    return regular_files(root), root


def measured(cmd, env=None):
    """(wall s, user s, sys s, peak RSS KiB, output) of one run. The peak comes
    from GNU time, a small parent: a child forked from this interpreter would
    count the interpreter's own pages until it execs."""
    stats = tempfile.mktemp(prefix="vttime-")
    t0 = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-o", stats, "-f", "%U %S %M"] + cmd, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env)
    out = proc.stdout.read()
    proc.wait()
    wall = time.monotonic() - t0
    with open(stats) as f:
        user, sys_, rss = f.read().split()[-3:]
    os.unlink(stats)
    return wall, float(user), float(sys_), int(rss), out.decode(errors="replace")


def descendants(pid):
    """pid's processes below it, from the kernel's lists of children."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                kids = [int(k) for k in f.read().split()]
        except OSError:
            kids = []
        found += kids
        todo += kids
    return found


def peak_pss(cmd, every=0.01):
    """The highest sum of the proportional set sizes (KiB) of cmd's processes
    (a program and the processes it forks, their shared pages counted once
    between them), sampled every 10 ms in a run of its own: reading the sizes
    walks the page tables, which would slow a timed run."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        total = 0
        for p in [proc.pid] + descendants(proc.pid):
            try:
                with open(f"/proc/{p}/smaps_rollup") as f:
                    for line in f:
                        if line.startswith("Pss:"):
                            total += int(line.split()[1])
                            break
            except OSError:
                pass
        peak = max(peak, total)
        time.sleep(every)
    return peak


def findings_clamdscan(out):
    return sorted(l.rsplit(": ", 1)[0] for l in out.splitlines() if l.endswith(" FOUND"))


class Clamdscan:
    """A local clamd with MaxThreads = processors and clamdscan's settings for it.
    Its cache of clean files is off: every other program here scans each round
    anew, and the daemon would answer the rounds after the first from memory."""

    def __init__(self, work, db_folder):
        self.folder = os.path.join(work, "clamd")
        self.daemon = clamdlib.Daemon(self.folder, db_folder, threads=os.cpu_count(), stream_max="4000M",
                                      extra="DisableCache yes\n")
        self.conf = os.path.join(self.folder, "clamdscan.conf")
        with open(self.conf, "w") as f:
            f.write(f"LocalSocket {self.daemon.sock}\n")

    def command(self, tree):
        return ["clamdscan", "--config-file=" + self.conf, "--multiscan", "--fdpass", "--no-summary", tree]


def tlb_share(cmd):
    """The share of perf's samples in the kernel's TLB shoot-down frames, or None."""
    if not shutil.which("perf"):
        return None
    data = tempfile.mktemp(prefix="vtperf-")
    try:
        r = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-g", "-o", data, "--"] + cmd,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode not in (0, 1):
            return None
        rep = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "sym", "--stdio", "-g", "none"],
                             capture_output=True, text=True).stdout
        share = {}
        for line in rep.splitlines():
            parts = line.split()
            if len(parts) >= 3 and parts[0].endswith("%"):
                share[parts[-1]] = share.get(parts[-1], 0) + float(parts[0][:-1])
        frames = ("smp_call_function_many_cond", "__send_ipi_mask", "flush_tlb_func", "native_flush_tlb_multi",
                  "kvm_flush_tlb_multi", "flush_tlb_mm_range")
        return {f: share[f] for f in frames if f in share}
    finally:
        if os.path.exists(data):
            os.unlink(data)


def futex_share(cmd):
    """(seconds in futex over all threads, of them the first thread's, wall s,
    threads) from perf trace -s, futex alone traced (tracepoints: the calls keep
    their speed, where strace stops the thread at each), or None. The first
    thread walks the tree and then waits for the workers: most of its time in
    futex is that wait."""
    if not shutil.which("perf"):
        return None
    log = tempfile.mktemp(prefix="vtperf-")
    stats = tempfile.mktemp(prefix="vttime-")
    try:
        # The wall time is the program's own (GNU time between), not perf's start-up.
        subprocess.run(["perf", "trace", "-s", "-e", "futex", "-o", log, "--", "/usr/bin/time", "-o", stats, "-f", "%e"]
                       + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(stats) as f:
            wall = float(f.read().split()[-1])
        per_thread, thread = {}, None
        with open(log) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0] == "virotrap" and parts[1].startswith("(") and parts[1].endswith("),"):
                    thread = int(parts[1][1:-2])
                    per_thread.setdefault(thread, 0.0)
                elif parts and parts[0].startswith("time") and len(parts) >= 2 and parts[1].startswith("("):
                    thread = None
                elif parts and parts[0] == "futex" and thread is not None and len(parts) >= 4:
                    per_thread[thread] += float(parts[3]) / 1000
        if not per_thread:
            return None
        first = per_thread[min(per_thread)]
        return sum(per_thread.values()), first, wall, len(per_thread)
    finally:
        for name in (log, stats):
            if os.path.exists(name):
                os.unlink(name)


def describe(name, runs, files, reference=None):
    med = lambda k: statistics.median(r[k] for r in runs)
    wall, user, sys_, rss = med(0), med(1), med(2), max(r[3] for r in runs)
    line = (f"  {name:<34} wall {wall:7.2f} s ({files / wall:8,.0f} files/s)  CPU {user:7.2f} + {sys_:6.2f} s"
            f"  peak RSS {rss / 1024:6.1f} MiB")
    if reference:
        rw, ru, rs, rr = reference
        line += (f" | vs the first: {rw / wall:5.2f}x faster, CPU {(user + sys_) / max(ru + rs, 1e-6):4.2f}x,"
                 f" sys {sys_ / rs if rs else float('inf'):4.2f}x, RSS {(rss - rr) / 1024:+.1f} MiB")
    print(line)
    print("  " + " " * 34 + " rounds: " + ", ".join(f"{r[0]:.2f}" for r in runs))
    return wall, user, sys_, rss


def one_tree(args):
    rounds = args.rounds
    work = tempfile.mkdtemp(prefix="vtbench-")
    keep = args.keep or work
    try:
        files, tree = build_tree(args.tree, os.path.join(keep, "tree-" + args.tree + (f"-{args.files}" if args.files else "")),
                                 args.files)
        db_folder = os.path.join(work, "db")
        clamdlib.write_db(db_folder)
        db = os.path.join(db_folder, "test.ndb")
        # A first read of the tree, so that every round finds it in the page cache.
        subprocess.run(["find", tree, "-type", "f", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        commands = {"virotrap": [VIROTRAP, tree, "/g", "/d:" + db]}
        if args.before:
            commands["virotrap before"] = [os.path.abspath(args.before), tree, "/g", "/d:" + db]
        if args.tree == "empty":
            commands["find"] = ["find", tree, "-type", "f"]
            walk = os.path.join(os.path.dirname(VIROTRAP), "bench", "walk_rate")  # beside it in the build
            if os.access(walk, os.X_OK):
                commands["virotrap's walk alone"] = [walk, tree]
        else:
            commands["clamscan -r"] = ["clamscan", "-r", "--no-summary", "-d", db, tree]
        daemon = Clamdscan(work, db_folder) if args.clamdscan and args.tree != "empty" else None
        if daemon:
            commands["clamdscan --multiscan --fdpass"] = daemon.command(tree)
        loads = [os.getloadavg()[0]]
        print(f"tree {args.tree}: {files:,} files, {sum(os.lstat(os.path.join(d, f)).st_size for d, _, fs in os.walk(tree) for f in fs) / 1e6:,.0f} MB; "
              f"{os.cpu_count()} processors; {rounds} rounds alternating")
        results = {name: [] for name in commands}
        found = {}
        try:
            for r in range(rounds):
                names = list(commands) if r % 2 == 0 else list(commands)[::-1]
                for name in names:
                    wall, user, sys_, rss, out = measured(commands[name])
                    results[name].append((wall, user, sys_, rss))
                    f = (findings_virotrap(out) if name.startswith("virotrap") else findings_clamscan(out))
                    found.setdefault(name, f)
                    loads.append(os.getloadavg()[0])
            ref = None
            first = "clamscan -r" if "clamscan -r" in results else "find"
            ref = describe(first, results[first], files)
            for name in commands:
                if name != first:
                    describe(name, results[name], files, ref)
            if args.pss:
                pss = {name: peak_pss(commands[name]) for name in commands if not name.startswith("clamdscan")}
                ref_pss = pss.get("clamscan -r")
                print("  peak PSS, all of a program's processes (a run of its own): " + ", ".join(
                    f"{name} {kib / 1024:.1f} MiB" + (f" ({(kib - ref_pss) / 1024:+.1f})" if ref_pss and name != "clamscan -r" else "")
                    for name, kib in pss.items()))
            same = {n: f == found.get("clamscan -r", f) for n, f in found.items()}
            print(f"  same findings as clamscan: {same} ({len(found.get('virotrap', []))} files)")
            print(f"  load average during the runs: {min(loads):.1f} to {max(loads):.1f}")
            if args.scaling:
                scaling(tree, files, db, rounds)
            if args.perf:
                share = tlb_share(commands["virotrap"])
                print(f"  perf, virotrap: TLB shoot-down frames {share} (% of all samples)")
            if args.strace:
                got = futex_share(commands["virotrap"])
                if got:
                    total, first, wall, seen = got
                    # The program's threads, or as many threads and scan processes as made calls.
                    threads = max(min(os.cpu_count(), len(os.sched_getaffinity(0))) + 2, seen)
                    workers = threads - 2
                    print(f"  perf trace -s, virotrap: {total:.2f} s in futex, {wall:.2f} s wall x {threads} threads:"
                          f" {100 * total / (wall * threads):.1f}%; the workers alone {100 * (total - first) / (wall * workers):.1f}%"
                          f" ({seen} threads made futex calls)")
        finally:
            if daemon:
                daemon.daemon.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def linear(args):
    """virotrap on a tree and on one of linear times its files, alternating."""
    work = tempfile.mkdtemp(prefix="vtbench-")
    keep = args.keep or work
    try:
        db = os.path.join(clamdlib.write_db(os.path.join(work, "db")), "test.ndb")
        base = args.files or {"small": 20000, "empty": 100000}.get(args.tree, 0)
        trees = []
        for n in (base, base * args.linear):
            files, tree = build_tree(args.tree, os.path.join(keep, f"tree-{args.tree}-{n}"), n)
            subprocess.run(["find", tree, "-type", "f", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            trees.append((files, tree))
        runs = [[], []]
        loads = [os.getloadavg()[0]]
        for r in range(args.rounds):
            for k in ((0, 1) if r % 2 == 0 else (1, 0)):
                runs[k].append(measured([VIROTRAP, trees[k][1], "/g", "/d:" + db]))
                loads.append(os.getloadavg()[0])
        print(f"linear cost, tree {args.tree}: {trees[0][0]:,} files against {trees[1][0]:,}, {args.rounds} rounds "
              f"alternating, load {min(loads):.1f} to {max(loads):.1f}")
        med = [[statistics.median(r[i] for r in runs[k]) for i in range(3)] for k in (0, 1)]
        for k in (0, 1):
            print(f"  {trees[k][0]:>9,} files: wall {med[k][0]:7.2f} s, CPU {med[k][1]:7.2f} + {med[k][2]:6.2f} s;"
                  f" rounds " + ", ".join(f"{r[0]:.2f}" for r in runs[k]))
        print(f"  {args.linear}x the files: {med[1][0] / med[0][0]:.2f}x the time (goal at most "
              f"{args.linear * 1.05:.1f}x), {med[1][2] / med[0][2]:.2f}x the system time")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def scaling(tree, files, db, rounds):
    """Rates on 1, 2, 4, 8 and all processors, alternating, beside clamscan's on one."""
    cpus = sorted(os.sched_getaffinity(0))
    counts = [c for c in (1, 2, 4, 8) if c < len(cpus)] + [len(cpus)]
    runs = {c: [] for c in counts}
    one = []
    for r in range(rounds):
        for c in (counts if r % 2 == 0 else counts[::-1]):
            cmd = ["taskset", "-c", ",".join(str(x) for x in cpus[:c]), VIROTRAP, tree, "/g", "/d:" + db]
            runs[c].append(measured(cmd)[0])
        one.append(measured(["taskset", "-c", str(cpus[0]), "clamscan", "-r", "--no-summary", "-d", db, tree])[0])
    base = files / statistics.median(runs[1])
    print("  scaling (taskset), virotrap's rate against its own on one processor:")
    for c in counts:
        rate = files / statistics.median(runs[c])
        print(f"    {c:2} processors: {rate:9,.0f} files/s, {rate / base:5.2f}x (goal {0.8 * c:.1f}x up to 8)")
    print(f"    clamscan on one processor: {files / statistics.median(one):,.0f} files/s;"
          f" virotrap on one {statistics.median(one) / statistics.median(runs[1]):.2f}x as fast")


def main():
    global VIROTRAP
    if "--tree" in sys.argv:
        import argparse
        parser = argparse.ArgumentParser()
        parser.add_argument("virotrap")
        parser.add_argument("--tree", required=True)
        parser.add_argument("--files", type=int, default=0)
        parser.add_argument("--rounds", type=int, default=3)
        parser.add_argument("--before")
        parser.add_argument("--clamdscan", action="store_true")
        parser.add_argument("--scaling", action="store_true")
        parser.add_argument("--perf", action="store_true")
        parser.add_argument("--strace", action="store_true")
        parser.add_argument("--pss", action="store_true")
        parser.add_argument("--keep")
        parser.add_argument("--linear", type=int, default=0)
        args = parser.parse_args()
        VIROTRAP = os.path.abspath(args.virotrap)
        if args.linear:
            return linear(args)
        return one_tree(args)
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
