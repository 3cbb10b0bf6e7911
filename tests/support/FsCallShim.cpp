// Preloaded into virotrap by tests: logs the calls that make a change on disk
// durable or visible (fsync, rename, link, unlink), one line each with the
// names involved, to the file VT_SHIM_LOG; and fails one kind of call with EIO
// where VT_SHIM_FAIL ("call:suffix") says, when the name it makes ends in
// suffix.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace {
void Log(const std::string& line) {
    static int fd = [] {
        const char* path = getenv("VT_SHIM_LOG");
        return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    if (fd < 0) return;
    std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
}

std::string FdName(int fd) {
    char proc[40], target[4096];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(proc, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : "?";
}

// The name as the folder descriptor leads to it.
std::string At(int dirFd, const char* name) {
    if (name[0] == '/' || dirFd == AT_FDCWD) return name;
    return FdName(dirFd) + "/" + name;
}

bool Fails(const char* call, const std::string& name) {
    const char* rule = getenv("VT_SHIM_FAIL");
    if (!rule) return false;
    const char* colon = strchr(rule, ':');
    if (!colon || strncmp(rule, call, size_t(colon - rule)) != 0 || strlen(call) != size_t(colon - rule)) return false;
    std::string suffix = colon + 1;
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    Log(std::string("fail ") + call + " " + name);
    errno = EIO;
    return true;
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
int fsync(int fd) {
    std::string name = FdName(fd);
    if (Fails("fsync", name)) return -1;
    Log("fsync " + name);
    return Next<int (*)(int)>("fsync")(fd);
}

int renameat(int from, const char* old, int to, const char* now) {
    std::string a = At(from, old), b = At(to, now);
    if (Fails("renameat", b)) return -1;
    Log("rename " + a + " " + b);
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(from, old, to, now);
}

int renameat2(int from, const char* old, int to, const char* now, unsigned flags) {
    std::string a = At(from, old), b = At(to, now);
    if (Fails("renameat", b)) return -1;
    Log("rename " + a + " " + b);
    return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from, old, to, now, flags);
}

int rename(const char* old, const char* now) { return renameat(AT_FDCWD, old, AT_FDCWD, now); }

int linkat(int from, const char* old, int to, const char* now, int flags) {
    std::string a = At(from, old), b = At(to, now);
    if (Fails("linkat", b)) return -1;
    Log("link " + a + " " + b);
    return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(from, old, to, now, flags);
}

int unlinkat(int dirFd, const char* name, int flags) {
    std::string a = At(dirFd, name);
    if (Fails("unlinkat", a)) return -1;
    Log("unlink " + a);
    return Next<int (*)(int, const char*, int)>("unlinkat")(dirFd, name, flags);
}

int unlink(const char* name) { return unlinkat(AT_FDCWD, name, 0); }
}
