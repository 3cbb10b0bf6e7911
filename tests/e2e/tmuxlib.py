"""Drives the real program in a detached tmux session and reads its screen,
colours included, from capture-pane."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from testhome import TestHome  # noqa: E402

# ANSI colour number -> the DOS colour number it shows.
ANSI_TO_DOS = [0, 4, 2, 6, 1, 5, 3, 7]


class Cell:
    __slots__ = ("ch", "fg", "bg")

    def __init__(self, ch, fg, bg):
        self.ch, self.fg, self.bg = ch, fg, bg

    @property
    def attr(self):
        return (self.bg & 7) << 4 | (self.fg & 15)


def parse_capture(text, width):
    """Turns capture-pane -e -p output into rows of cells with DOS colours."""
    rows = []
    # tmux carries the attributes over from one line to the next.
    fg, bg, bold, reverse = 7, 0, False, False
    for line in text.split("\n"):
        cells = []
        i = 0
        while i < len(line):
            c = line[i]
            if c == "\x1b":
                m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
                if not m:
                    i += 1
                    continue
                params = [p for p in m.group(1).replace(":", ";").split(";")] or ["0"]
                k = 0
                while k < len(params):
                    p = int(params[k]) if params[k] else 0
                    if p == 0:
                        fg, bg, bold, reverse = 7, 0, False, False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif p == 7:
                        reverse = True
                    elif p == 27:
                        reverse = False
                    elif 30 <= p <= 37:
                        fg = ANSI_TO_DOS[p - 30]
                    elif 90 <= p <= 97:
                        fg = ANSI_TO_DOS[p - 90] | 8
                    elif p == 39:
                        fg = 7
                    elif 40 <= p <= 47:
                        bg = ANSI_TO_DOS[p - 40]
                    elif 100 <= p <= 107:
                        bg = ANSI_TO_DOS[p - 100] | 8
                    elif p == 49:
                        bg = 0
                    elif p in (38, 48) and k + 2 < len(params) and params[k + 1] == "5":
                        n = int(params[k + 2])
                        dos = (ANSI_TO_DOS[n & 7] | (8 if n >= 8 else 0)) if n < 16 else 7
                        if p == 38:
                            fg = dos
                        else:
                            bg = dos
                        k += 2
                    k += 1
                i += len(m.group(0))
                continue
            f = fg | (8 if bold and fg < 8 else 0)
            b = bg
            if reverse:
                f, b = b, f
            cells.append(Cell(c, f, b))
            i += 1
        while len(cells) < width:
            cells.append(Cell(" ", 7, 0))
        rows.append(cells)
    return rows


class Pane:
    def __init__(self, binary, term="xterm-256color", width=80, height=25, cwd=None, env=None):
        self.binary = os.path.abspath(binary)
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix="vtshell-e2e-")
        self.cwd = cwd or self.dir
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.term = term
        self.env = env or {}
        self.config_home = os.path.join(self.dir, "config")

    def tmux(self, *args, check=True):
        # UTF-8 whatever the machine's locale: the program draws box characters.
        env = dict(os.environ, LANG="C.UTF-8")
        env.pop("LC_ALL", None)
        env.pop("LC_CTYPE", None)  # the program draws by the locale's character set
        return subprocess.run(["tmux", "-u", "-S", self.socket, *args], check=check, env=env,
                              capture_output=True, text=True, encoding="utf-8", errors="replace")

    def start(self):
        script = os.path.join(self.dir, "session.sh")
        # Per-user settings and the reports the program keeps go to the pane's
        # own folders, never the real home's. A value of None removes the variable.
        env = {"XDG_CONFIG_HOME": self.config_home, "XDG_STATE_HOME": os.path.join(self.dir, "state"),
               **self.env}
        unset = " ".join(f"-u {k}" for k, v in env.items() if v is None)
        envs = " ".join(f"{k}='{v}'" for k, v in env.items() if v is not None)
        with open(script, "w") as f:
            f.write(f"""cd '{self.cwd}'
stty -a > '{self.dir}/stty.before'
echo SHELL-MARKER-BEFORE
env {unset} TERM={self.term} {envs} '{self.binary}'
echo $? > '{self.dir}/rc'
stty -a > '{self.dir}/stty.after'
echo SHELL-MARKER-AFTER
sleep 600
""")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                  "sh " + script)
        self.tmux("set-option", "-g", "status", "off", check=False)
        self.tmux("set-option", "-g", "window-size", "manual", check=False)
        return self

    def start_ready(self):
        """Starts the program and waits for its main screen; the pane is closed
        when it never comes."""
        try:
            self.start()
            self.wait_text("Alt-X Exit")
        except BaseException:
            self.close()
            raise
        return self

    def resize(self, width, height):
        self.tmux("resize-window", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def send(self, *keys):
        self.tmux("send-keys", *keys)

    def send_literal(self, text):
        self.tmux("send-keys", "-l", text)

    def capture(self):
        out = self.tmux("capture-pane", "-e", "-p", "-N").stdout
        rows = parse_capture(out, self.width)
        return rows[: self.height]

    def text(self):
        return ["".join(c.ch for c in row) for row in self.capture()]

    def wait_for(self, predicate, timeout=10.0, what="screen condition"):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            last = self.text()
            if predicate(last):
                return last
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}; screen was:\n" + "\n".join(last or []))

    def wait_text(self, text, timeout=10.0):
        return self.wait_for(lambda rows: any(text in r for r in rows), timeout, repr(text))

    def wait_gone(self, text, timeout=10.0):
        return self.wait_for(lambda rows: not any(text in r for r in rows), timeout, f"{text!r} to go")

    def cursor(self):
        """(column, row) of the terminal cursor and whether it is shown."""
        x, y, shown = self.tmux("display-message", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}").stdout.split()
        return int(x), int(y), shown == "1"

    def exit_code(self, timeout=10.0):
        path = os.path.join(self.dir, "rc")
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(path) and os.path.exists(os.path.join(self.dir, "stty.after")):
                time.sleep(0.1)
                with open(path) as f:
                    return int(f.read().strip())
            time.sleep(0.05)
        raise AssertionError("the program did not end")

    def stty(self):
        """The terminal's modes before and after the program, without its size (a
        test may resize the pane)."""
        def modes(text):
            return re.sub(r"rows \d+; columns \d+; ", "", text)
        with open(os.path.join(self.dir, "stty.before")) as a, open(os.path.join(self.dir, "stty.after")) as b:
            return modes(a.read()), modes(b.read())

    def program_pid(self):
        """The pid of the program running in the pane (a child of the pane's shell)."""
        shell = self.tmux("list-panes", "-F", "#{pane_pid}").stdout.split()[0]
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout.split()
        for pid in out:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0] == self.binary.encode():
                        return int(pid)
            except OSError:
                pass
        return None

    def close(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


def start_with_scanner(binary, fixtures, script, with_scanner=True):
    """A started pane whose directory holds the fake scanner as ./virotrap (found by the
    default path VIROTRAP.EXE), running script: lines, "{dir}" standing for the pane's
    directory. The pane is ready when the status line shows."""
    p = Pane(binary)
    if with_scanner:
        os.symlink(os.path.join(os.path.abspath(fixtures), "fake_scanner"), os.path.join(p.dir, "virotrap"))
    path = os.path.join(p.dir, "script")
    with open(path, "w") as f:
        f.write("\n".join(line.replace("{dir}", p.dir) for line in script) + "\n")
    p.env = {"FAKE_SCANNER_SCRIPT": path}
    return p.start_ready()


def exit_cleanly(pane):
    """Alt-X ends the program with 0 and leaves the terminal's modes as they were."""
    pane.send("M-x")
    assert pane.exit_code() == 0
    before, after = pane.stty()
    assert before == after, (before, after)


def find_box(rows, title):
    """(left, top, right, bottom), inclusive, of the double-line frame whose top
    edge holds " title "; None if no such frame is on screen."""
    for top, row in enumerate(rows):
        at = row.find(f" {title} ")
        if at < 0:
            continue
        left = row.rfind("\u2554", 0, at)
        right = row.find("\u2557", at)
        if left < 0 or right < 0:
            continue
        for bottom in range(top + 1, len(rows)):
            if rows[bottom][left] == "\u255a" and rows[bottom][right] == "\u255d":
                return left, top, right, bottom
    return None


def process_state(pid):
    """The state letter of pid, None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def kill_quietly(pids, sig=9):
    """Sends sig to each pid that may still be there (clean-up after a failed test)."""
    for pid in pids:
        try:
            os.kill(pid, sig)
        except OSError:
            pass


def run_tests(tests):
    """Runs test functions, each in a home of its own (TestHome); prints a line per
    test; exits non-zero on a failure."""
    failed = 0
    for t in tests:
        try:
            with TestHome():
                t()
            print(f"PASS {t.__name__}")
        except Exception as e:  # noqa: BLE001 - report every failure
            failed += 1
            print(f"FAIL {t.__name__}: {e}")
    sys.exit(1 if failed else 0)
