// Tests of the settings files: each test runs in a fresh temporary folder, the
// current directory while it runs, removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace optionstest {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedDir_ = cwd;
        char tmpl[] = "/tmp/vtoptions-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Open to everyone, so that an unprivileged child can work in it.
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(savedDir_.c_str()), 0);
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
            if (e.is_directory() && !e.is_symlink()) chmod(e.path().c_str(), 0777);
        std::filesystem::remove_all(dir_, ec);
    }

    static void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::optional<std::string> ReadFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the current folder (and one level of subfolders).
    static std::vector<std::string> Names() {
        std::vector<std::string> v;
        for (auto& e : std::filesystem::recursive_directory_iterator("."))
            v.push_back(e.path().lexically_relative(".").string());
        std::sort(v.begin(), v.end());
        return v;
    }

    // Runs action without the privilege to ignore file permissions: as is for
    // an ordinary user, in a child with the nobody user's ids for root.
    static void RunUnprivileged(const std::function<void()>& action) {
        if (geteuid() != 0) return action();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            action();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string dir_;

private:
    std::string savedDir_;
};

}  // namespace optionstest
