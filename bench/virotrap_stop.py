#!/usr/bin/env python3
"""virotrap's own stop: SIGTERM (and SIGINT, SIGHUP) during a scan until the
process has ended, and whether its temporary folder (in TMPDIR, or on /dev/shm)
is gone then. The scan runs
over the root file system with every file checked and a one-signature database,
on a pseudo-terminal (progress line on), in a TMPDIR of its own.
  virotrap_stop.py <virotrap> [rounds]"""
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def database(folder):
    eicar = subprocess.run([os.path.join(HERE, "..", "tools", "eicar-test-file")], capture_output=True,
                           check=True).stdout
    path = os.path.join(folder, "e.com")
    with open(path, "wb") as f:
        f.write(eicar)
    hdb = os.path.join(folder, "test.hdb")
    with open(hdb, "w") as f:
        subprocess.run(["sigtool", "--md5", path], stdout=f, check=True)
    os.unlink(path)
    return hdb


def once(virotrap, db, sig, scratch):
    tmp = tempfile.mkdtemp(dir=scratch)
    env = dict(os.environ, TMPDIR=tmp, HOME=scratch, XDG_DATA_HOME=os.path.join(scratch, "data"),
               XDG_CONFIG_HOME=os.path.join(scratch, "config"))
    master, slave = pty.openpty()
    p = subprocess.Popen([virotrap, "C:", "/g", "/d:" + db], stdin=slave, stdout=slave, stderr=slave, env=env,
                         close_fds=True)
    os.close(slave)
    seen = b""
    deadline = time.monotonic() + 10
    # At work: the banner and some progress.
    while b"Scanning" not in seen and time.monotonic() < deadline:
        try:
            seen += os.read(master, 65536)
        except OSError:
            break
    time.sleep(0.3)
    start = time.monotonic()
    p.send_signal(sig)
    while True:
        pid, _ = os.waitpid(p.pid, os.WNOHANG)
        if pid:
            break
        time.sleep(0.0002)
    took = (time.monotonic() - start) * 1000
    p.returncode = 0  # reaped above
    os.close(master)
    # Its temporary folder lies in TMPDIR, or on /dev/shm when TMPDIR is on a disk.
    mine = f"virotrap-{p.pid}-"
    left = os.listdir(tmp) + [n for n in os.listdir("/dev/shm") if n.startswith(mine)]
    for n in os.listdir("/dev/shm"):
        if n.startswith(mine):
            shutil.rmtree(os.path.join("/dev/shm", n), ignore_errors=True)
    shutil.rmtree(tmp, ignore_errors=True)
    return took, left


def main():
    virotrap = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    scratch = tempfile.mkdtemp(prefix="virotrap-stop-")
    try:
        db = database(scratch)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            times, leftovers = [], 0
            for _ in range(rounds):
                took, left = once(virotrap, db, sig, scratch)
                times.append(took)
                leftovers += bool(left)
            times.sort()
            print(f"{sig.name}: " + " ".join(f"{t:6.1f}" for t in times) +
                  f" ms | median {times[len(times) // 2]:.1f} ms (target 10 ms) | temporary folder left: {leftovers}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
