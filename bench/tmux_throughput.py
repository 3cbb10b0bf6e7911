"""The real program in a tmux pane at 80x25: the fake scanner floods 50 MB of
report lines; the time from sending Alt-C until the scanner has written its last
byte and ended, against the bare pseudo-terminal reader of the same flood
(scan_throughput --bare), alternating, in one run.

    python3 bench/tmux_throughput.py [--raw] <vtshell> <fixture dir> [MB] [rounds] [scan_throughput]

--raw: the scanner turns its terminal's output processing off, so that the
terminal's newline translation is not the limit.

The end of the flood is a file the scanner writes after its last line; the
harness watches it with stat() every 2 ms (tmux is not asked), then waits once
for the status line " Alt-X Exit " to come back (that time includes up to
50 ms of the screen poll; the final beep comes after the frame).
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


def tmux_round(binary, fixtures, mb, raw):
    p = start_with_scanner(binary, fixtures, (["raw"] if raw else []) + [f"flood {mb}", "pid {dir}/done"])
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


def bare_round(bare, fixtures, mb, raw):
    scanner = os.path.join(os.path.abspath(fixtures), "fake_scanner")
    out = subprocess.run([bare] + (["--raw"] if raw else []) + ["--bare", scanner, str(mb)], check=True,
                         capture_output=True, text=True).stdout
    return float(out.split()[1])


def main():
    args = sys.argv[1:]
    raw = bool(args) and args[0] == "--raw"
    if raw:
        args = args[1:]
    binary, fixtures = args[0], args[1]
    mb = int(args[2]) if len(args) > 2 else 50
    rounds = int(args[3]) if len(args) > 3 else 3
    bare = args[4] if len(args) > 4 else os.path.join(os.path.dirname(os.path.abspath(binary)), "bench", "scan_throughput")
    ratios, tmux_sum, bare_sum = [], 0.0, 0.0
    for r in range(rounds):
        # Alternate which goes first, so that neither always runs on a warmer machine.
        if r % 2 == 0:
            b = bare_round(bare, fixtures, mb, raw)
            t, status, cpu = tmux_round(binary, fixtures, mb, raw)
        else:
            t, status, cpu = tmux_round(binary, fixtures, mb, raw)
            b = bare_round(bare, fixtures, mb, raw)
        ratios.append(t / b)
        tmux_sum += t
        bare_sum += b
        print(f"round {r + 1}, {mb} MB{' raw' if raw else ''}: bare reader {b:.3f} s | in tmux {t:.3f} s to the "
              f"flood's end ({status:.3f} s to the status line; program CPU {cpu:.2f} s = {cpu * 1000 / mb:.1f} ms/MB)"
              f" | ratio {t / b:.3f}", flush=True)
    print(f"in tmux / bare reader: median ratio {statistics.median(ratios):.3f}, "
          f"total ratio {tmux_sum / bare_sum:.3f} (target <= {1.5 if raw else 1.05})")


if __name__ == "__main__":
    main()
