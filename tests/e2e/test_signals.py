"""Signals on the real program in tmux: every signal whose default ends a process
gives the terminal back as it was and ends the scanner with all its descendants;
SIGTSTP (and Ctrl-Z) gives the terminal back and stops, SIGCONT takes it again and
redraws; SIGHUP and SIGTERM save settings changed in Options."""
import os
import resource
import signal
import subprocess
import sys
import time

from tmuxlib import Pane, find_box, kill_quietly, process_state, run_tests, start_with_scanner

BINARY = sys.argv[1]
FIXTURES = sys.argv[2]

# Crash signals leave no core files behind in the test folders.
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def wait_gone(pid, timeout=10.0):
    deadline = time.time() + timeout
    while process_state(pid) not in (None, "Z") and time.time() < deadline:
        time.sleep(0.05)
    return process_state(pid) in (None, "Z")


def read_pid(path, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with open(path) as f:
                text = f.read().split()
            if text:
                return int(text[0])
        except OSError:
            pass
        time.sleep(0.05)
    raise AssertionError(f"no pid in {path}")


def pane_flags(pane):
    """The terminal modes tmux sees the program leave on: alternate screen, mouse, keypad."""
    out = pane.tmux("display-message", "-p",
                    "#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{keypad_flag} #{keypad_cursor_flag}"
                    " #{cursor_flag}").stdout.split()
    return dict(zip(["alternate", "mouse", "sgr", "keypad", "keypad_cursor", "cursor"], out))


def pane_stty(pane):
    tty = pane.tmux("display-message", "-p", "#{pane_tty}").stdout.strip()
    return subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True).stdout


RESTORED = {"alternate": "0", "mouse": "0", "sgr": "0", "keypad": "0", "keypad_cursor": "0", "cursor": "1"}

FATAL = ["SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGSYS", "SIGTRAP", "SIGPWR",
         "SIGSTKFLT", "SIGIO", "SIGTERM", "SIGHUP", "SIGINT", "SIGQUIT", "SIGABRT", "SIGRTMIN"]


def signal_case(name):
    sig = getattr(signal, name)
    p = start_with_scanner(BINARY, FIXTURES, ["pid {dir}/pid", "grandchild 600000 {dir}/setsid setsid",
                                              "grandchild 600000 {dir}/group group", "print scanning\\n",
                                              "sleep 600000"])
    pids = []
    try:
        p.send("M-c")
        p.wait_text("scanning")
        pids = [read_pid(os.path.join(p.dir, f)) for f in ("pid", "setsid", "group")]
        program = p.program_pid()
        assert program, "the program's pid"
        os.kill(program, sig)
        assert p.exit_code() == 128 + sig, (name, p.exit_code())
        before, after = p.stty()
        assert before == after, (name, before, after)
        assert pane_flags(p) == RESTORED, (name, pane_flags(p))
        for pid, what in zip(pids, ("the scanner", "its setsid grandchild", "its background job")):
            assert wait_gone(pid), f"{name}: {what} outlived the program"
    finally:
        kill_quietly(pids)
        p.close()


def test_every_fatal_signal_restores_the_terminal_and_ends_the_scanner():
    failures = []
    for name in FATAL:
        try:
            signal_case(name)
        except AssertionError as e:
            failures.append(f"{name}: {e}")
    assert not failures, "\n".join(failures)


class JobControlPane(Pane):
    """A pane whose shell runs the program as a job it can stop and bring back
    with fg, as an interactive shell does."""

    def start(self):
        script = os.path.join(self.dir, "session.sh")
        with open(script, "w") as f:
            f.write(f"""set -m
cd '{self.cwd}'
stty -a > '{self.dir}/stty.before'
env TERM={self.term} '{self.binary}'
echo $? > '{self.dir}/stopped'
stty -a > '{self.dir}/stty.stopped'
echo SHELL-HAS-THE-TERMINAL
read line < '{self.dir}/go'
fg
echo $? > '{self.dir}/rc'
stty -a > '{self.dir}/stty.after'
sleep 600
""")
        os.mkfifo(os.path.join(self.dir, "go"))
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                  "sh " + script)
        self.tmux("set-option", "-g", "status", "off", check=False)
        return self


def suspend_case(how):
    p = JobControlPane(BINARY).start()
    try:
        p.wait_text("Alt-X Exit")
        program = p.program_pid()
        assert program
        if how == "ctrl-z":
            p.send("C-z")
        else:
            os.kill(program, signal.SIGTSTP)
        p.wait_text("SHELL-HAS-THE-TERMINAL")
        with open(os.path.join(p.dir, "stopped")) as f:
            assert int(f.read()) == 128 + signal.SIGTSTP
        assert process_state(program) == "T", process_state(program)
        with open(os.path.join(p.dir, "stty.before")) as a, open(os.path.join(p.dir, "stty.stopped")) as b:
            assert a.read() == b.read(), "the terminal's modes were not given back at the stop"
        assert pane_flags(p) == RESTORED, pane_flags(p)
        with open(os.path.join(p.dir, "go"), "w") as f:
            f.write("\n")  # the shell's fg: SIGCONT, and the terminal is the program's again
        rows = p.wait_for(lambda r: r[24].startswith(" Alt-X Exit") and r[0].startswith("  System"),
                          what="the whole screen redrawn")
        assert not any("SHELL-HAS-THE-TERMINAL" in r for r in rows), rows
        assert pane_flags(p)["alternate"] == "1"
        modes = pane_stty(p)
        assert "-icanon" in modes and "-echo " in modes, modes
        p.send("F1")  # keys arrive one by one again
        p.wait_for(lambda r: find_box(r, "About") is not None, what="the About box")
        p.send("Escape")
        p.wait_gone("Version 1.30")
        p.send("M-x")
        assert p.exit_code() == 0
        before, after = p.stty()
        assert before == after, (before, after)
    finally:
        p.close()


def test_sigtstp_and_sigcont():
    suspend_case("signal")


def test_ctrl_z_at_the_main_screen():
    suspend_case("ctrl-z")


def saved_settings(pane, xdg, timeout=10.0):
    """The settings file's bytes, wherever it was written (here, or the XDG folder)."""
    places = [os.path.join(pane.dir, "VTSHELL.CFG"), os.path.join(xdg, "vtshell", "VTSHELL.CFG")]
    deadline = time.time() + timeout
    while time.time() < deadline:
        for place in places:
            if os.path.exists(place):
                time.sleep(0.2)  # renamed into place whole: no partial file can be seen
                with open(place, "rb") as f:
                    return f.read()
        time.sleep(0.05)
    return None


def test_hangup_and_terminate_save_changed_settings():
    for how in ("SIGHUP", "SIGTERM", "the terminal closed"):
        p = Pane(BINARY)
        xdg = os.path.join(p.dir, "xdg")
        p.env = {"XDG_CONFIG_HOME": xdg}
        try:
            p.start()
            p.wait_text("Alt-X Exit")
            p.send("M-o")
            p.wait_for(lambda r: find_box(r, "Options") is not None, what="the Options dialog")
            p.send("Space")  # Cure off
            p.wait_for(lambda r: any("[ ] Cure" in x for x in r), what="Cure unmarked")
            p.send("Escape")
            p.wait_for(lambda r: find_box(r, "Options") is None, what="the dialog closed")
            if how.startswith("SIG"):
                sig = getattr(signal, how)
                os.kill(p.program_pid(), sig)
                assert p.exit_code() == 128 + sig
                before, after = p.stty()
                assert before == after, (before, after)
            else:
                p.tmux("kill-server")
            data = saved_settings(p, xdg)
            assert data is not None, f"{how}: the settings were not saved"
            assert len(data) == 214 and data[46] == 0x10, (how, len(data), data[46:50])
        finally:
            p.close()


if __name__ == "__main__":
    run_tests([test_every_fatal_signal_restores_the_terminal_and_ends_the_scanner, test_sigtstp_and_sigcont,
               test_ctrl_z_at_the_main_screen, test_hangup_and_terminate_save_changed_settings])
