"""check_layers.py on small trees of two files, one including the other: an
include up the layers (or out of the scanner's reach) fails and is named by its
file and line; one down the layers passes.

Usage: test_check_layers.py"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# (including file, its include line, included file, passes)
CASES = [
    ("platform/screen/TScreen.cpp", '#include "platform/tv/ViewConsts.h"', "platform/tv/ViewConsts.h", False),
    ("platform/screen/TScreen.cpp", '#include "scan/RunState.h"', "scan/RunState.h", False),
    ("platform/screen/TScreen.cpp", '#include "../tv/TView.h"', "platform/tv/TView.h", False),
    ("platform/screen/TScreen.cpp", "#include <platform/input/TKeyboard.h>", "platform/input/TKeyboard.h", False),
    ("platform/tv/TView.cpp", '#include "platform/bios/TTextWindow.h"', "platform/bios/TTextWindow.h", False),
    ("options/TOptionsDialog.cpp", '#include "scan/RunState.h"', "scan/RunState.h", False),
    ("virotrap/TReport.cpp", '#include "platform/screen/TScreen.h"', "platform/screen/TScreen.h", False),
    ("platform/dos/DosPath.cpp", '#include "platform/dos/Dos.h"', "platform/dos/Dos.h", False),
    ("app/TShellApp.cpp", '#include "elsewhere/Store.h"', "elsewhere/Store.h", False),
    ("platform/base/Utf8.cpp", '#include "platform/base/Objects.h"', "platform/base/Objects.h", False),
    ("app/TShellApp.cpp", '#include "scan/RunState.h"', "scan/RunState.h", True),
    ("platform/tv/TView.cpp", '#include "../base/Event.h"', "platform/base/Event.h", True),
    ("virotrap/TReport.cpp", '#include "platform/dos/DosPath.h"', "platform/dos/DosPath.h", True),
    ("virotrap/TReport.cpp", '#include "platform/screen/FdWrite.h"', "platform/screen/FdWrite.h", True),
    ("platform/input/TKeyboard.cpp", '#include "platform/screen/FdWrite.h"', "platform/screen/FdWrite.h", True),
    ("virotrap/HostText.cpp", '#include "platform/base/Utf8.h"', "platform/base/Utf8.h", True),
    ("platform/dos/DosPath.cpp", '#include "platform/base/Utf8.h"', "platform/base/Utf8.h", True),
]


def run_case(including, line, included):
    with tempfile.TemporaryDirectory(prefix="vtshell-layers-") as root:
        for path, text in ((included, "#pragma once\n"), (including, f"// probe\n{line}\n")):
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def main():
    failed = 0
    for including, line, included, passes in CASES:
        r = run_case(including, line, included)
        named = f"{including}:2: includes " in r.stdout
        ok = r.returncode == 0 and not named if passes else r.returncode == 1 and named
        print(f"{'PASS' if ok else 'FAIL'} {including}: {line}")
        if not ok:
            failed += 1
            print(r.stdout + r.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
