"""TestHome: inside it the five variables name its own folders, and tempfile
follows TMPDIR; leaving it puts os.environ back as it was and removes the
folder, also one a test closed.

Usage: test_testhome.py"""
import os
import stat
import sys
import tempfile

from testhome import NAMES, TestHome


def main():
    os.environ["VTSHELL_REMOVED"] = "there"
    before = dict(os.environ)
    outer_temp = tempfile.gettempdir()
    with TestHome() as home:
        for name, path, mode in zip(NAMES, (home.home, home.config, home.state, home.data, home.temp),
                                    (0o700, 0o700, 0o700, 0o700, 0o1777)):
            assert os.environ[name] == path and path.startswith(home.root + "/"), (name, path)
            assert stat.S_IMODE(os.stat(path).st_mode) == mode, (name, oct(os.stat(path).st_mode))
        assert tempfile.gettempdir() == home.temp, tempfile.gettempdir()
        os.environ["VTSHELL_ADDED"] = "new"
        del os.environ["VTSHELL_REMOVED"]
        os.mkdir(os.path.join(home.home, "closed"), 0)
        root = home.root
    assert dict(os.environ) == before
    assert tempfile.gettempdir() == outer_temp
    assert not os.path.exists(root), root
    print("PASS TestHome")


if __name__ == "__main__":
    sys.exit(main())
