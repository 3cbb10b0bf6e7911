"""CPU used by the idle program: started in tmux at 80x25, left alone, measured
from /proc over a 10 s window.

    python3 bench/idle_cpu.py build/vtshell [seconds]
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from tmuxlib import Pane  # noqa: E402


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def main():
    binary = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    p = Pane(binary).start()
    try:
        p.wait_text("Alt-X Exit")
        time.sleep(2)
        pid = p.program_pid()
        hz = os.sysconf("SC_CLK_TCK")
        t0, c0 = time.time(), cpu_ticks(pid)
        time.sleep(seconds)
        t1, c1 = time.time(), cpu_ticks(pid)
        print(f"idle CPU over {t1 - t0:.1f} s: {100.0 * (c1 - c0) / hz / (t1 - t0):.3f}% of a core "
              f"({c1 - c0} ticks of 1/{hz} s)")
        p.send("M-x")
        p.exit_code()
    finally:
        p.close()


if __name__ == "__main__":
    main()
