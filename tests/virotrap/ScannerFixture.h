// Fixtures for the scanner's tests: a private folder, the EICAR test file built
// from pieces at run time, a signature database for it, and the real virotrap
// run with its output captured.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/support/TestHome.h"

namespace scannertest {

// Never stored whole: two halves joined at run time.
inline std::string Eicar() {
    return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-" + "TEST-FILE!$H+H*";
}

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A 64-bit ELF header whose section table lies far beyond the file: the
// engine's broken-executable heuristic flags it.
inline std::string BrokenElf() {
    std::string h(
        "\x7f"
        "ELF\x02\x01\x01",
        7);
    h.resize(64, '\0');
    auto put = [&](size_t at, uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) h[at + i] = char(v >> (8 * i));
    };
    put(16, 2, 2), put(18, 0x3e, 2), put(20, 1, 4), put(24, 0x400000, 8), put(32, 64, 8);
    put(40, 0xffffffffffULL, 8), put(52, 64, 2), put(54, 56, 2), put(56, 1, 2), put(58, 64, 2);
    put(60, 0xffff, 2), put(62, 0xfffe, 2);
    return h + std::string(200, '\0');
}

struct TRun {
    std::string Output;
    int Exit = -1;
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(Output);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    bool Has(const std::string& line) const {
        for (const auto& l : Lines())
            if (l == line) return true;
        return false;
    }
};

class TScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vtscanXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        Dir = tmpl;
        Tree = Dir + "/tree";
        mkdir(Tree.c_str(), 0755);
        Database = Dir + "/test.ndb";
        // A hex body signature: matches the test file anywhere in any file.
        std::string hex;
        static const char digits[] = "0123456789abcdef";
        for (unsigned char c : Eicar()) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        WriteFile(Database, "Eicar-Test-Signature:0:*:" + hex + "\n");
        Data = Dir + "/data";
    }
    void TearDown() override { Shell("chmod -R u+rwx " + Quote(Dir) + " 2>/dev/null; rm -rf " + Quote(Dir)); }

    // Starts virotrap with args, standard input from in and output to out, the
    // store under Data and its temporary files under temp (when not empty).
    // With asNobody (when root) it runs as the unprivileged user nobody.
    pid_t Start(std::vector<std::string> args, const std::string& in = "/dev/null",
                const std::string& out = "/dev/null", const std::string& temp = "", bool asNobody = false) {
        pid_t pid = fork();
        if (pid == 0) {
            int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(i, 0);
            dup2(o, 1);
            dup2(o, 2);
            if (asNobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(126);
            setenv("XDG_DATA_HOME", Data.c_str(), 1);
            if (!temp.empty()) setenv("TMPDIR", temp.c_str(), 1);
            std::vector<char*> argv{Program.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(Program.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    // Runs virotrap with args and the database, input on its standard input.
    TRun Run(std::vector<std::string> args, const std::string& input = "", bool database = true,
             bool asNobody = false) {
        if (database) args.push_back("/d:" + Database);
        std::string in = Dir + "/stdin", out = Dir + "/stdout";
        WriteFile(in, input);
        pid_t pid = Start(args, in, out, "", asNobody);
        int status = 0;
        waitpid(pid, &status, 0);
        TRun run;
        run.Output = ReadFile(out);
        run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Before a run as nobody, as root: that user runs a copy of virotrap in the
    // test's home, as the build may lie in a folder closed to it. "" when it
    // can, else the reason it cannot.
    std::string ShareWithNobody() {
        if (geteuid() != 0) return "";
        if (!TTestHome::Current()) return "no test home (the test program must link test_main)";
        std::string why;
        std::string copy = TTestHome::Current()->ShareProgram(VIROTRAP_PATH, 65534, 65534, why);
        if (!copy.empty()) Program = copy;
        return why;
    }

    std::string Dir, Tree, Database, Data;
    std::string Program = VIROTRAP_PATH;  // what Start runs
};

}  // namespace scannertest
