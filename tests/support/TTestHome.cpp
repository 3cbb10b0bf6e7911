/*
 * Builds a temporary folder tree, points the environment at it, and undoes both when the object
 * ends. The constructor records the environment and the scanner's folders before it changes
 * anything, and the destructor compares the present state with those records. Homes nest through a
 * process-wide pointer, so they must end in the reverse order of their making.
 */
#include "tests/support/TTestHome.h"
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The innermost living home: the constructor puts itself here and the destructor puts the outer
// one back.
TTestHome* current = nullptr;

// Copies the strings, so the result stays valid while setenv and unsetenv change environ.
std::vector<std::pair<std::string, std::string>> Environment() {
    std::vector<std::pair<std::string, std::string>> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) env.emplace_back(std::string(*e, size_t(eq - *e)), std::string(eq + 1));
    }
    return env;
}

// Each variable as saved: changed ones set back, new ones removed.
void RestoreEnvironment(const std::vector<std::pair<std::string, std::string>>& saved) {
    // Loops over a copy, because unsetenv alters environ itself during the loop.
    for (const auto& [name, value] : Environment()) {
        bool known = false;
        for (const auto& s : saved) known = known || s.first == name;
        if (!known) unsetenv(name.c_str());
    }
    for (const auto& [name, value] : saved) {
        const char* now = std::getenv(name.c_str());
        if (!now || value != now) setenv(name.c_str(), value.c_str(), 1);
    }
}

// mkdir's mode is cut by the umask, so chmod sets it again: under umask 022, 01777 would otherwise
// lose its write bits for group and others. A folder that already exists is an error.
void MakeFolder(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) != 0 || chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("test home: cannot make " + path + ": " + std::strerror(errno));
}

// Removes a tree whose folders a test may have closed (mode 0): each folder
// is opened to its owner first, never following a link.
void RemoveTree(const std::string& root) {
    std::error_code ec;
    chmod(root.c_str(), 0700);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator enters a folder only on the next increment, so opening it here is early
        // enough. chmod follows links, hence the test for one.
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(root, ec);
}

// The scanner's temporary folders on /dev/shm: virotrap-PID-XXXXXX.
std::vector<std::string> ScannerFolders() {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/dev/shm", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The prefix is 9 characters long, so name[9] is the first digit of the PID.
        if (name.rfind("virotrap-", 0) == 0 && name.size() > 9 && isdigit(static_cast<unsigned char>(name[9])))
            names.push_back(name);
    }
    return names;
}

// Those made since before, of processes gone.
void RemoveLeftScannerFolders(const std::vector<std::string>& before) {
    for (const auto& name : ScannerFolders()) {
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        pid_t pid = pid_t(std::strtol(name.c_str() + 9, nullptr, 10));
        // Signal 0 sends nothing and only asks whether the process exists. EPERM would mean it
        // lives under another user, so ESRCH alone allows the removal.
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) RemoveTree("/dev/shm/" + name);
    }
}

// A TMPDIR that is relative or not a folder is passed over for /tmp.
std::string BaseFolder() {
    const char* tmp = std::getenv("TMPDIR");
    struct stat st;
    if (tmp && tmp[0] == '/' && stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) return tmp;
    return "/tmp";
}

}  // namespace

TTestHome::TTestHome()
    : base_(current ? current->base_ : BaseFolder()),
      shmBefore_(ScannerFolders()),
      owner_(getpid()),
      savedEnv_(Environment()),
      outer_(current) {
    // Beside an outer home, not inside it, and with a short name: a test may
    // show a path below it in a field of the screen.
    std::string tmpl = base_ + "/vtest-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("test home: cannot make a folder under " + base_);
    root_ = tmpl;
    try {
        // mkdtemp makes the folder 0700; other users must pass through it to reach tmp and shared.
        if (chmod(root_.c_str(), 0755) != 0) throw std::runtime_error("test home: cannot open " + root_);
        // Parents come before children, since mkdir makes one level at a time.
        for (const char* sub : {"/home", "/home/.config", "/home/.local", "/home/.local/state", "/home/.local/share"})
            MakeFolder(root_ + sub, 0700);
        MakeFolder(Temp(), 01777);
        MakeFolder(root_ + "/shared", 0755);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the tree is removed here.
        // The environment is still untouched at this point.
        RemoveTree(root_);
        throw;
    }
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
    setenv("XDG_STATE_HOME", State().c_str(), 1);
    setenv("XDG_DATA_HOME", Data().c_str(), 1);
    setenv("TMPDIR", Temp().c_str(), 1);
    current = this;
}

TTestHome::~TTestHome() {
    if (getpid() != owner_) return;
    RestoreEnvironment(savedEnv_);
    RemoveTree(root_);
    RemoveLeftScannerFolders(shmBefore_);
    current = outer_;
}

TTestHome* TTestHome::Current() { return current; }

// Copies the program, then lets a child process take on the user's identity and try the access,
// which covers the folders on the way too. The caller needs the right to change user; without it
// the child reports failure and the result is "".
std::string TTestHome::ShareProgram(const std::string& program, uid_t uid, gid_t gid, std::string& why) const {
    std::string copy = root_ + "/shared/" + fs::path(program).filename().string();
    std::error_code ec;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, ec);
    if (ec || chmod(copy.c_str(), 0755) != 0) {
        why = "cannot copy " + program + " to " + copy + ": " + ec.message();
        return "";
    }
    // Whether that user can run it: asked as that user.
    pid_t pid = fork();
    if (pid == 0) {
        // Groups go first: after setuid the process no longer has the right to change them. access
        // checks the real user id, which setuid sets as well when called by root.
        bool ok = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && access(copy.c_str(), X_OK) == 0;
        // _exit skips the exit handlers and stream buffers inherited from the test process.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "user " + std::to_string(uid) + " cannot reach " + copy + " (a folder on the way is closed to it)";
        return "";
    }
    return copy;
}
