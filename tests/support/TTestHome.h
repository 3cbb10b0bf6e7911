// A test's own home, so that neither the code under test nor a program a test
// starts reads or changes the caller's settings, reports or quarantine. While
// it lives, HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME and TMPDIR name
// fresh folders of its own:
//
//   ROOT/            in the caller's TMPDIR (or /tmp), mode 0755
//     home/          HOME, 0700, as a home is
//       .config/     XDG_CONFIG_HOME
//       .local/state XDG_STATE_HOME
//       .local/share XDG_DATA_HOME
//     tmp/           TMPDIR, 01777 like /tmp: another user's programs can use it
//     shared/        copies of programs for another user (ShareProgram)
//
// When it ends, every environment variable the test set, changed or removed is
// put back as it was, and the folder is removed. So are the scanner's temporary
// folders on /dev/shm made meanwhile by a process now gone (one a test killed):
// the scanner keeps them on a memory file system rather than a disk TMPDIR.
//
// Every gtest test has one without asking: the tests' main (TestMain.cpp,
// library test_main) makes one before the fixture is built and removes it after
// the fixture is gone; TTestHome::Current() is that one.
#pragma once
#include <sys/types.h>
#include <string>
#include <utility>
#include <vector>

class TTestHome {
public:
    // Throws std::runtime_error when the folders cannot be made.
    TTestHome();
    ~TTestHome();
    TTestHome(const TTestHome&) = delete;
    TTestHome& operator=(const TTestHome&) = delete;

    const std::string& Root() const { return root_; }
    std::string Home() const { return root_ + "/home"; }
    std::string Config() const { return Home() + "/.config"; }
    std::string State() const { return Home() + "/.local/state"; }
    std::string Data() const { return Home() + "/.local/share"; }
    std::string Temp() const { return root_ + "/tmp"; }

    // For a test that runs program as the user uid: a copy of it in shared/,
    // which that user can run, or "" with the reason in why when it cannot
    // (the folders on the way to the home are closed to that user).
    std::string ShareProgram(const std::string& program, uid_t uid, gid_t gid, std::string& why) const;

    // The home of the running test, nullptr outside one.
    static TTestHome* Current();

private:
    std::string base_;  // the caller's TMPDIR (or /tmp), also for homes made inside this one
    std::string root_;
    std::vector<std::string> shmBefore_;  // the scanner's folders on /dev/shm before the test
    pid_t owner_;                         // a forked child never removes its parent's home
    std::vector<std::pair<std::string, std::string>> savedEnv_;
    TTestHome* outer_;
};
