"""Start-up to the first full frame, and peak resident memory, of the real program
on a pseudo-terminal of 80x25.

    python3 bench/startup_memory.py build/vtshell [runs]
"""
import fcntl
import os
import pty
import re
import select
import statistics
import struct
import sys
import termios
import time


def one_run(binary):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execv(binary, [binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.perf_counter()
    seen = b""
    first_frame = None
    while time.perf_counter() - start < 5:
        r, _, _ = select.select([fd], [], [], 0.5)
        if not r:
            continue
        try:
            seen += os.read(fd, 65536)
        except OSError:
            break
        # The first frame is complete once the status line and the clock are out.
        if b"Exit" in seen and re.search(rb"\d\d:\d\d:\d\d", seen):
            first_frame = time.perf_counter() - start
            break
    # Peak resident memory of the program itself (the fork's rusage would count the
    # Python process it was forked from).
    with open(f"/proc/{pid}/status") as f:
        peak_kb = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
    os.write(fd, b"\x1bx")  # Alt-X
    deadline = time.time() + 5
    while time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.2)
        if r:
            try:
                os.read(fd, 65536)
            except OSError:
                break
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return first_frame, peak_kb, os.waitstatus_to_exitcode(status)


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    frames, rss = [], []
    for _ in range(runs):
        f, m, code = one_run(binary)
        if f is None or code != 0:
            sys.exit(f"run failed: frame={f} exit={code}")
        frames.append(f * 1000)
        rss.append(m / 1024)
    print(f"first full frame: median {statistics.median(frames):.1f} ms, max {max(frames):.1f} ms")
    print(f"peak resident memory: max {max(rss):.1f} MB")


if __name__ == "__main__":
    main()
