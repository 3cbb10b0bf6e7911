"""The program's own arguments: --help and --version answer on stdout and exit 0,
anything else is refused with one line on stderr and exit 2, and no argument
starts the front end (which needs a terminal)."""
import subprocess
import sys

from tmuxlib import run_tests

BINARY = sys.argv[1]


def run(*args, stdout=subprocess.PIPE):
    return subprocess.run([BINARY, *args], stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=30)


def test_help_and_version():
    for arg, first in (("--help", b"Usage: vtshell [--help | --version]"),
                       ("--version", b"vtshell (Virotrap Environment) 1.30")):
        r = run(arg)
        assert r.returncode == 0, (arg, r)
        assert r.stdout.split(b"\n")[0] == first, (arg, r.stdout)
        assert r.stdout.endswith(b"\n") and r.stderr == b"", (arg, r)
    help_text = run("--help").stdout.decode()
    for word in ("--version", "VTSHELL.CFG", "XDG_CONFIG_HOME", "vtshell(1)"):
        assert word in help_text, (word, help_text)


def test_bad_arguments():
    for args in (["-h"], ["--hel"], ["--help=x"], ["foo"], ["--"], [""], ["-x", "--help"],
                 ["\x1b[2J\x07"]):
        r = run(*args)
        assert r.returncode == 2, (args, r)
        assert r.stdout == b"", (args, r.stdout)
        lines = r.stderr.split(b"\n")
        assert len(lines) == 2 and lines[1] == b"", (args, r.stderr)
        assert b"--help" in lines[0] and lines[0].startswith(b"vtshell: "), (args, r.stderr)
        # The argument is echoed without its control characters.
        assert not any(c < 0x20 for c in lines[0]), (args, r.stderr)


def test_no_argument_without_a_terminal():
    r = run()
    assert r.returncode == 1, r
    assert r.stdout == b"" and r.stderr.count(b"\n") == 1, r


def test_a_failed_write_is_an_error():
    with open("/dev/full", "wb") as full:
        r = run("--version", stdout=full)
    assert r.returncode == 1, r


if __name__ == "__main__":
    run_tests([test_help_and_version, test_bad_arguments, test_no_argument_without_a_terminal,
               test_a_failed_write_is_an_error])
