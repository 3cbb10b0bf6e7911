// The scanner's program: its path (the DOS path rules, then the front end's own
// folder) and whether the file found can be run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "platform/dos/ProgramFile.h"

namespace {
// The folder of the running executable, empty when the kernel cannot say.
std::string OwnFolder() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || size_t(n) >= buf.size()) return "";
    buf.resize(size_t(n));
    size_t slash = buf.rfind('/');
    return slash == std::string::npos ? "" : buf.substr(0, slash + 1);
}
}  // namespace

int ResolveProgramPath(const std::string& dosPath, std::string& hostPath) {
    int error = ResolveDosPath(dosPath, TDosPathKind::Program, hostPath);
    // A bare name ("VIROTRAP.EXE") is also looked for beside the front end, as DOS
    // found the scanner in the folder the front end was started from.
    bool bare = !dosPath.empty() && dosPath.find_first_of(std::string(":\\/\0", 4)) == std::string::npos;
    if (error == dosFileNotFound && bare) {
        std::string own = OwnFolder();
        std::string found;
        if (!own.empty() && ResolveDosPath(own + dosPath, TDosPathKind::Program, found) == dosOk) {
            hostPath = found;
            return dosOk;
        }
    }
    return error;
}

int CheckProgramFile(const std::string& hostPath) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) return errno == EACCES ? dosAccessDenied : dosFileNotFound;
    if (!S_ISREG(st.st_mode) || access(hostPath.c_str(), X_OK) != 0) return dosAccessDenied;
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return dosOk;  // execute-only: the load itself decides
    char head[4] = {};
    ssize_t n;
    do n = read(fd, head, sizeof head);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n >= 4 && std::memcmp(head,
                              "\x7f"
                              "ELF",
                              4) == 0)
        return dosOk;
    if (n >= 2 && head[0] == '#' && head[1] == '!') return dosOk;
    return dosBadFormat;
}
