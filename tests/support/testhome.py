"""A test's own home, the same as tests/support/TTestHome.h gives every gtest
test, so that no program a test starts reads or changes the caller's settings,
reports or quarantine. Inside `with TestHome() as home:` HOME, XDG_CONFIG_HOME,
XDG_STATE_HOME, XDG_DATA_HOME and TMPDIR in os.environ (and so in every program
started) name fresh folders of its own:

  ROOT/            under the caller's TMPDIR (or /tmp), mode 0755
    home/          HOME, 0700, as a home is
      .config/     XDG_CONFIG_HOME
      .local/state XDG_STATE_HOME
      .local/share XDG_DATA_HOME
    tmp/           TMPDIR, 01777 like /tmp: another user's programs can use it

On leaving, os.environ is put back as it was and the folder is removed. So are
the scanner's temporary folders on /dev/shm made meanwhile by a process now
gone (one a test killed): the scanner keeps them on a memory file system rather
than a disk TMPDIR.
tmuxlib.run_tests runs each test function in one."""
import os
import shutil
import tempfile

NAMES = ("HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "TMPDIR")


def _base():
    tmp = os.environ.get("TMPDIR", "")
    return tmp if tmp.startswith("/") and os.path.isdir(tmp) else "/tmp"


def remove_tree(root):
    """Removes a tree whose folders a test may have closed, never following a link."""
    for top, dirs, _files in os.walk(root):
        for name in dirs:
            path = os.path.join(top, name)
            if not os.path.islink(path):
                try:
                    os.chmod(path, 0o700)
                except OSError:
                    pass
    shutil.rmtree(root, ignore_errors=True)


def _scanner_folders():
    """The scanner's temporary folders on /dev/shm: virotrap-PID-XXXXXX."""
    try:
        names = os.listdir("/dev/shm")
    except OSError:
        return set()
    return {n for n in names if n.startswith("virotrap-") and n[9:10].isdigit()}


def _remove_left_scanner_folders(before):
    for name in _scanner_folders() - before:
        pid = int(name[9:].split("-", 1)[0])
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            remove_tree(os.path.join("/dev/shm", name))
        except OSError:
            pass


class TestHome:
    def __enter__(self):
        self._shm_before = _scanner_folders()
        # A short name: a test may show a path below it in a field of the screen.
        self.root = tempfile.mkdtemp(prefix="vtest-", dir=_base())
        try:
            os.chmod(self.root, 0o755)
            self.home = os.path.join(self.root, "home")
            self.config = os.path.join(self.home, ".config")
            self.state = os.path.join(self.home, ".local", "state")
            self.data = os.path.join(self.home, ".local", "share")
            self.temp = os.path.join(self.root, "tmp")
            for path in (self.home, self.config, os.path.dirname(self.state), self.state, self.data):
                os.mkdir(path, 0o700)
            os.mkdir(self.temp)
            os.chmod(self.temp, 0o1777)
        except BaseException:
            remove_tree(self.root)
            raise
        self._saved = dict(os.environ)
        os.environ.update(self.env)
        tempfile.tempdir = None  # tempfile reads TMPDIR anew
        return self

    @property
    def env(self):
        return dict(zip(NAMES, (self.home, self.config, self.state, self.data, self.temp)))

    def __exit__(self, *exc):
        os.environ.clear()
        os.environ.update(self._saved)
        tempfile.tempdir = None
        remove_tree(self.root)
        _remove_left_scanner_folders(self._shm_before)
        return False
