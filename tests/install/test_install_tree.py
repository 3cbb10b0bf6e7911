"""cmake --install into a fresh prefix puts exactly these files there, with these
modes; the manual pages are the sources compressed.

Usage: test_install_tree.py BUILD_DIR SOURCE_DIR WITH_SCANNER(0|1)"""
import gzip
import os
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from testhome import TestHome  # noqa: E402

BUILD, SOURCE, WITH_SCANNER = sys.argv[1], sys.argv[2], sys.argv[3] == "1"


def expected():
    table = {
        "bin/vtshell": 0o755,
        "share/man/man1/vtshell.1.gz": 0o644,
        "share/doc/vtshell/README.md": 0o644,
        "share/doc/vtshell/copyright": 0o644,
    }
    if WITH_SCANNER:
        # Outside the prefix /usr the system's settings go into the prefix's etc/.
        table.update({"bin/virotrap": 0o755, "share/man/man1/virotrap.1.gz": 0o644,
                      "share/man/man5/virotrap.conf.5.gz": 0o644, "etc/virotrap/virotrap.conf": 0o644})
    return table


def assert_all_commented(path):
    """The settings file as installed changes nothing: every line is a comment
    or blank, and the keywords it shows are those virotrap knows."""
    with open(path) as f:
        lines = f.read().splitlines()
    assert lines and all(not l.strip() or l.lstrip().startswith("#") for l in lines), path
    shown = {l[1:].split()[0] for l in lines if l.startswith("#") and len(l) > 1 and l[1].isupper()}
    assert shown == {"Daemon", "Database", "MaxSessions", "Exclude", "ExcludeDir", "MaxFileSize", "MaxScanSize"}, shown


def installed(prefix):
    table = {}
    for top, dirs, files in os.walk(prefix):
        for name in files:
            path = os.path.join(top, name)
            table[os.path.relpath(path, prefix)] = stat.S_IMODE(os.lstat(path).st_mode)
    return table


def main():
    with tempfile.TemporaryDirectory(prefix="vtshell-install-") as prefix:
        old = os.umask(0o022)
        try:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
        finally:
            os.umask(old)
        got = installed(prefix)
        want = expected()
        assert got == want, "\n".join(f"{k}: {oct(v)}" for k, v in sorted(got.items()))
        for page in [k for k in want if k.endswith((".1.gz", ".5.gz"))]:
            with gzip.open(os.path.join(prefix, page), "rb") as f, \
                    open(os.path.join(SOURCE, "man", os.path.basename(page)[:-3]), "rb") as src:
                assert f.read() == src.read(), page
        with open(os.path.join(prefix, "share/doc/vtshell/copyright")) as f:
            assert "GPL-2.0-or-later" in f.read()
        if WITH_SCANNER:
            assert_all_commented(os.path.join(prefix, "etc/virotrap/virotrap.conf"))
    print("PASS install tree")


if __name__ == "__main__":
    with TestHome():
        main()
