"""A real clamd for the end-to-end tests and the benchmarks: a generated config in
a folder of its own (Unix socket there, TCP on 127.0.0.1 at a free port), started
in the foreground by its pid and stopped by it; and the EICAR test file with a
one-signature database for it, put together at run time."""
import os
import signal
import socket
import subprocess
import time


def eicar():
    """The EICAR test file, from the tree's one writer of it (never stored whole)."""
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "eicar-test-file")
    return subprocess.run([tool], check=True, capture_output=True).stdout


def write_db(folder):
    """folder/test.ndb: a hex body signature matching the test file anywhere."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "test.ndb"), "w") as f:
        f.write("Eicar-Test-Signature:0:*:" + eicar().hex() + "\n")
    return folder


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def ping(address, timeout=1.0):
    try:
        family = socket.AF_UNIX if isinstance(address, str) else socket.AF_INET
        with socket.socket(family) as s:
            s.settimeout(timeout)
            s.connect(address)
            s.sendall(b"zPING\0")
            return s.recv(16) == b"PONG\0"
    except OSError:
        return False


class Daemon:
    def __init__(self, folder, db, threads=2, stream_max="100M", extra=""):
        os.makedirs(folder, exist_ok=True)
        self.sock = os.path.join(folder, "clamd.sock")
        self.port = free_port()
        self.conf = os.path.join(folder, "clamd.conf")
        with open(self.conf, "w") as f:
            f.write(f"Foreground yes\nLocalSocket {self.sock}\nTCPSocket {self.port}\nTCPAddr 127.0.0.1\n"
                    f"DatabaseDirectory {db}\nMaxThreads {threads}\nStreamMaxLength {stream_max}\n"
                    f"SelfCheck 0\nLogFile {folder}/clamd.log\n{extra}")
        self.proc = subprocess.Popen(["/usr/sbin/clamd", "--config-file=" + self.conf],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while not ping(self.sock):
            if self.proc.poll() is not None or time.time() > deadline:
                self.stop()
                raise RuntimeError("clamd did not start; see " + folder + "/clamd.log")
            time.sleep(0.1)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()
