"""The real program in a tmux pane at 80x25: the fake scanner floods 50 MB of
report lines; the time from sending Alt-C until the scanner has written its last
byte and ended, against the bare pseudo-terminal reader of the same flood
(scan_throughput --bare), alternating, in one run.

    python3 bench/tmux_throughput.py <vtshell> <fixture dir> [MB] [rounds] [scan_throughput]

The end of the flood is a file the scanner writes after its last line; the
harness watches it with stat() every 2 ms (tmux is not asked), then waits once
for the status line " Alt-X Exit " to come back (that time includes the final
beep's 250 ms and the 50 ms of the screen poll).
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from tmuxlib import start_with_scanner  # noqa: E402


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def tmux_round(binary, fixtures, mb):
    p = start_with_scanner(binary, fixtures, [f"flood {mb}", "pid {dir}/done"])
    try:
        done = os.path.join(p.dir, "done")
        pid = p.program_pid()
        cpu0 = cpu_seconds(pid)
        t0 = time.monotonic()
        p.send("M-c")
        while not os.path.exists(done):
            if time.monotonic() - t0 > 300:
                raise AssertionError("the flood did not end")
            time.sleep(0.002)
        t1 = time.monotonic()
        p.wait_text(" Alt-X Exit ", timeout=60)
        t2 = time.monotonic()
        cpu = cpu_seconds(pid) - cpu0
        p.send("M-x")
        p.exit_code()
        return t1 - t0, t2 - t0, cpu
    finally:
        p.close()


def bare_round(bare, fixtures, mb):
    scanner = os.path.join(os.path.abspath(fixtures), "fake_scanner")
    out = subprocess.run([bare, "--bare", scanner, str(mb)], check=True, capture_output=True, text=True).stdout
    return float(out.split()[1])


def main():
    binary, fixtures = sys.argv[1], sys.argv[2]
    mb = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    bare = sys.argv[5] if len(sys.argv) > 5 else os.path.join(os.path.dirname(os.path.abspath(binary)),
                                                               "bench", "scan_throughput")
    ratios, tmux_sum, bare_sum = [], 0.0, 0.0
    for r in range(rounds):
        # Alternate which goes first, so that neither always runs on a warmer machine.
        if r % 2 == 0:
            b = bare_round(bare, fixtures, mb)
            t, status, cpu = tmux_round(binary, fixtures, mb)
        else:
            t, status, cpu = tmux_round(binary, fixtures, mb)
            b = bare_round(bare, fixtures, mb)
        ratios.append(t / b)
        tmux_sum += t
        bare_sum += b
        print(f"round {r + 1}, {mb} MB: bare reader {b:.3f} s | in tmux {t:.3f} s to the flood's end "
              f"({status:.3f} s to the status line; program CPU {cpu:.2f} s) | ratio {t / b:.3f}", flush=True)
    print(f"in tmux / bare reader: median ratio {statistics.median(ratios):.3f}, "
          f"total ratio {tmux_sum / bare_sum:.3f} (target <= 1.15)")


if __name__ == "__main__":
    main()
