"""cpack -G DEB makes a package of the installed files whose dependencies are
runtime libraries only and which needs no maintainer scripts; the programs
unpacked from it into a fresh prefix run.

Usage: test_package.py BUILD_DIR WITH_SCANNER(0|1)"""
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smoke_installed  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from testhome import TestHome  # noqa: E402

BUILD, WITH_SCANNER = sys.argv[1], sys.argv[2] == "1"

# Packages a machine needs only to build or test the programs, never to run them.
BUILD_OR_TEST_ONLY = re.compile(r"-dev$|^(cmake|ninja-build|g\+\+|gcc|clang.*|pkg-config|tmux|python3.*|"
                                r"groff|mandoc|googletest|libgtest.*|libgmock.*|libbenchmark.*|"
                                r"ncurses-term|dpkg-dev|clamav|clamav-daemon)$")


def dpkg_deb(*args):
    return subprocess.run(["dpkg-deb", *args], check=True, capture_output=True, text=True).stdout


def main():
    with tempfile.TemporaryDirectory(prefix="vtshell-deb-") as work:
        old = os.umask(0o022)
        try:
            subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                            "-B", work], check=True, stdout=subprocess.DEVNULL)
        finally:
            os.umask(old)
        debs = [f for f in os.listdir(work) if f.endswith(".deb")]
        assert len(debs) == 1, os.listdir(work)
        deb = os.path.join(work, debs[0])
        assert re.fullmatch(r"vtshell_1\.30_[a-z0-9]+\.deb", debs[0]), debs[0]

        # Control fields.
        fields = {k: dpkg_deb("-f", deb, k).strip() for k in
                  ("Package", "Version", "Architecture", "Maintainer", "Section", "Priority",
                   "Depends", "Recommends", "Suggests", "Description")}
        assert fields["Package"] == "vtshell" and fields["Version"] == "1.30", fields
        assert fields["Section"] == "utils" and fields["Priority"] == "optional", fields
        assert fields["Architecture"] and "@" in fields["Maintainer"], fields
        summary, *body = fields["Description"].split("\n")
        assert "virotrap" in summary and len(summary) < 80 and body, fields["Description"]
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
        assert "libc6" in depends and any(re.fullmatch(r"lib(ncursesw|tinfo)\d+", d) for d in depends), depends
        if WITH_SCANNER:
            assert any(re.fullmatch(r"libclamav\d+", d) for d in depends), depends
            # The signatures come with the updater; a daemon is optional.
            assert fields["Recommends"] == "clamav-freshclam", fields
            assert fields["Suggests"] == "clamav-daemon", fields
        else:
            assert fields["Recommends"] == "" and fields["Suggests"] == "", fields
        assert not [d for d in depends if BUILD_OR_TEST_ONLY.match(d)], depends

        # No maintainer scripts: the control part holds the control file, the
        # sums and (with the scanner) the list of conffiles.
        info = dpkg_deb("-I", deb)
        members = set(re.findall(r"^\s+\d+ bytes,\s+\d+ lines\s+\*?\s*(\S+)", info, re.M))
        assert "control" in members and members <= {"control", "md5sums", "conffiles"}, info
        assert ("conffiles" in members) == WITH_SCANNER, info
        if WITH_SCANNER:
            control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", deb], check=True, capture_output=True).stdout
            with tarfile.open(fileobj=io.BytesIO(control)) as t:
                listed = t.extractfile("./conffiles").read().decode().split()
            assert listed == ["/etc/virotrap/virotrap.conf"], listed

        # Contents: the install tree under /usr, owned by root, with its modes.
        files = {}
        for line in dpkg_deb("-c", deb).splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            assert owner == "root/root", line
            if not mode.startswith("d"):
                files[path] = mode
        want = {"./usr/bin/vtshell": "-rwxr-xr-x",
                "./usr/share/man/man1/vtshell.1.gz": "-rw-r--r--",
                "./usr/share/doc/vtshell/README.md": "-rw-r--r--",
                "./usr/share/doc/vtshell/copyright": "-rw-r--r--"}
        if WITH_SCANNER:
            want.update({"./usr/bin/virotrap": "-rwxr-xr-x",
                         "./usr/share/man/man1/virotrap.1.gz": "-rw-r--r--",
                         "./usr/share/man/man5/virotrap.conf.5.gz": "-rw-r--r--",
                         "./etc/virotrap/virotrap.conf": "-rw-r--r--"})
        assert files == want, files

        # Unpacked into a fresh prefix, the programs run.
        prefix = os.path.join(work, "root")
        subprocess.run(["dpkg-deb", "-x", deb, prefix], check=True)
        smoke_installed.main(os.path.join(prefix, "usr", "bin"))
    print("PASS package")


if __name__ == "__main__":
    with TestHome():
        main()
