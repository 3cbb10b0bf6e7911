"""Where the real program keeps its settings: the current directory's
VTSHELL.CFG in any case when there is one, else the per-user file under
XDG_CONFIG_HOME or ~/.config, its folder made 0700; a folder that cannot be made
loses the save and nothing else."""
import os
import stat
import sys

from tmuxlib import Pane, exit_cleanly, find_box, run_tests

BINARY = sys.argv[1]
SIGNATURE = b"Virotrap Environment 1.30 Configuration File.\t"


def config(switches):
    """A settings file with the given switch set and the other defaults."""
    path = b"VIROTRAP.EXE"
    return (SIGNATURE + switches.to_bytes(4, "little") + (3).to_bytes(4, "little") + bytes(80)
            + bytes([len(path)]) + path + bytes(79 - len(path)))


def run_with_options(pane):
    """Starts the program, opens and closes Options (so the settings are saved at
    exit), and ends it; returns what the dialog showed for the Cure switch."""
    pane.start()
    pane.wait_text("Alt-X Exit")
    pane.send("M-o")
    rows = pane.wait_for(lambda r: find_box(r, "Options") is not None, what="the Options dialog")
    cure = next(r for r in rows if "Cure infected" in r)
    pane.send("Escape")
    pane.wait_for(lambda r: find_box(r, "Options") is None, what="the dialog closed")
    exit_cleanly(pane)
    return "[X] Cure" in cure


# (name, files in the current directory before, environment (d: the pane's folder),
#  where the file must be afterwards, whether Cure shows marked (from the file read))
CASES = [
    ("cwd file", {"VTSHELL.CFG": 0x00}, {}, "VTSHELL.CFG", False),
    ("cwd lower-case file", {"vtshell.cfg": 0x00}, {}, "vtshell.cfg", False),
    ("no cwd file, XDG_CONFIG_HOME set", {}, {"XDG_CONFIG_HOME": "{d}/xdg"}, "xdg/vtshell/VTSHELL.CFG", True),
    ("no cwd file, XDG_CONFIG_HOME unset", {}, {"XDG_CONFIG_HOME": None, "HOME": "{d}/home"},
     "home/.config/vtshell/VTSHELL.CFG", True),
    ("no cwd file, XDG_CONFIG_HOME relative", {}, {"XDG_CONFIG_HOME": "rel", "HOME": "{d}/home"},
     "home/.config/vtshell/VTSHELL.CFG", True),
    ("per-user file read back", {}, {"XDG_CONFIG_HOME": "{d}/xdg", "@": 0x00}, "xdg/vtshell/VTSHELL.CFG", False),
    ("folder cannot be made", {"blocker": None}, {"XDG_CONFIG_HOME": "{d}/blocker/xdg"}, None, True),
    ("home not there", {}, {"XDG_CONFIG_HOME": None, "HOME": "{d}/nohome"}, None, True),
]


def test_settings_place_table():
    for name, files, env, where, cure in CASES:
        p = Pane(BINARY)
        try:
            env = dict(env)
            preset = env.pop("@", None)
            os.mkdir(os.path.join(p.dir, "home"))
            p.env = {k: (v.replace("{d}", p.dir) if v else v) for k, v in env.items()}
            if preset is not None:
                os.makedirs(os.path.join(p.dir, "xdg", "vtshell"))
                with open(os.path.join(p.dir, "xdg", "vtshell", "VTSHELL.CFG"), "wb") as f:
                    f.write(config(preset))
            for fname, switches in files.items():
                with open(os.path.join(p.dir, fname), "wb") as f:
                    f.write(config(switches) if switches is not None else b"a file, not a folder")
            assert run_with_options(p) == cure, (name, "settings read from the wrong place")
            found = [os.path.relpath(os.path.join(t, f), p.dir) for t, _, fs in os.walk(p.dir) for f in fs
                     if f.lower() == "vtshell.cfg"]
            if where is None:
                assert found == [] and not os.path.exists(os.path.join(p.dir, "nohome")), (name, found)
                continue
            with open(os.path.join(p.dir, where), "rb") as f:
                data = f.read()
            assert len(data) == 214 and data[:46] == SIGNATURE, (name, data[:50])
            folder = os.path.dirname(where)
            if folder and preset is None:
                assert stat.S_IMODE(os.stat(os.path.join(p.dir, folder)).st_mode) == 0o700, name
            # No second settings file anywhere in the pane's folder.
            assert found == [where], (name, found)
        except AssertionError as e:
            raise AssertionError(f"{name}: {e}") from e
        finally:
            p.close()


if __name__ == "__main__":
    run_tests([test_settings_place_table])
