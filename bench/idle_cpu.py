"""CPU used by the idle program: started in tmux at 80x25, left alone, measured
from /proc over a 10 s window.

    python3 bench/idle_cpu.py build/vtshell [seconds]
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from tmuxlib import Pane  # noqa: E402


def cpu_seconds(pid):
    """CPU time of the process in seconds, in nanoseconds' resolution where the
    kernel keeps scheduler statistics."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except OSError:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    binary = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    p = Pane(binary).start()
    try:
        p.wait_text("Alt-X Exit")
        time.sleep(2)
        pid = p.program_pid()
        t0, c0 = time.time(), cpu_seconds(pid)
        time.sleep(seconds)
        t1, c1 = time.time(), cpu_seconds(pid)
        print(f"idle CPU over {t1 - t0:.1f} s: {100.0 * (c1 - c0) / (t1 - t0):.4f}% of a core "
              f"({(c1 - c0) * 1000:.2f} ms of CPU)")
        p.send("M-x")
        p.exit_code()
    finally:
        p.close()


if __name__ == "__main__":
    main()
