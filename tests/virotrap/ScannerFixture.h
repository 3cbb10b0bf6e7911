// Fixtures for the scanner's tests: a private folder, the EICAR test file built
// from pieces at run time, a signature database for it, and the real virotrap
// run with its output captured.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "tests/support/TTestHome.h"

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

// ASAN_OPTIONS for a run with a library preloaded: a sanitizer build's runtime
// then no longer comes first, which it would refuse.
inline std::string AsanOptionsWithPreload() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan ? asan : "") + ":verify_asan_link_order=0";
}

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

// A PDF whose catalogue spells a name with an escape (/OpenAct#69on): harmless
// text that the engine's default heuristics report as an obfuscated name.
inline std::string ObfuscatedPdf() {
    return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /OpenAct#69on 2 0 R >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// Pieces of a zip archive of stored (uncompressed) entries.
namespace zip {
inline std::string Le(uint64_t v, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i < 8 ? char(v >> (8 * i)) : '\0';
    return s;
}
inline uint32_t Crc32(const std::string& data) {
    uint32_t c = 0xffffffff;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xedb88320 : c >> 1;
    }
    return ~c;
}
inline std::string Local(const std::string& name, const std::string& data) {
    return Le(0x04034b50, 4) + Le(20, 2) + Le(0, 8) + Le(Crc32(data), 4) + Le(data.size(), 4) + Le(data.size(), 4) +
           Le(name.size(), 2) + Le(0, 2) + name;
}
inline std::string Central(const std::string& name, const std::string& data, size_t offset) {
    return Le(0x02014b50, 4) + Le(20, 2) + Le(20, 2) + Le(0, 8) + Le(Crc32(data), 4) + Le(data.size(), 4) +
           Le(data.size(), 4) + Le(name.size(), 2) + Le(0, 12) + Le(offset, 4) + name;
}
inline std::string End(size_t entries, size_t directorySize, size_t directoryOffset) {
    return Le(0x06054b50, 4) + Le(0, 4) + Le(entries, 2) + Le(entries, 2) + Le(directorySize, 4) +
           Le(directoryOffset, 4) + Le(0, 2);
}
}  // namespace zip

// A zip of the entries (name, data), one after another.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string body, directory;
    for (const auto& [name, data] : entries) {
        directory += zip::Central(name, data, body.size());
        body += zip::Local(name, data) + data;
    }
    return body + directory + zip::End(entries.size(), directory.size(), body.size());
}

// A zip of harmless text whose entries lie one inside the other (each
// entry's data holds the next entries whole), as a zip bomb's do: the engine's
// default heuristics report the overlap.
inline std::string OverlappingZip() {
    const size_t n = 12;
    std::vector<std::string> names, data(n);
    for (size_t k = 0; k < n; ++k) names.push_back("f" + std::to_string(10 + k) + ".txt");
    std::string blob = "harmless words, nothing else\n";
    for (size_t k = n; k-- > 0;) {
        data[k] = blob;
        blob = zip::Local(names[k], blob) + blob;
    }
    std::string directory;
    size_t offset = 0;
    for (size_t k = 0; k < n; ++k) {
        directory += zip::Central(names[k], data[k], offset);
        offset += zip::Local(names[k], data[k]).size();
    }
    return blob + directory + zip::End(n, directory.size(), blob.size());
}

struct TRun {
    std::string Output;  // standard output, and standard error unless SplitErrors
    std::string Errors;  // standard error with SplitErrors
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
        mkdir((Dir + "/tmp").c_str(), 0700);  // for a run's own TMPDIR
        // An empty settings file of its own: neither the caller's nor the system's is read.
        Config = Dir + "/config";
        mkdir(Config.c_str(), 0755);
        mkdir((Config + "/virotrap").c_str(), 0755);
        WriteFile(Config + "/virotrap/virotrap.conf", "");
    }
    void TearDown() override { Shell("chmod -R u+rwx " + Quote(Dir) + " 2>/dev/null; rm -rf " + Quote(Dir)); }

    // Starts virotrap with args, standard input from in and output to out (and
    // its errors, unless SplitErrors sends them to Dir/stderr), the store under
    // Data, its temporary files under temp (when not empty), the report folder
    // under State (when not empty), and Env besides. With asNobody (when root)
    // it runs as the unprivileged user nobody; with FileLimit set, at that
    // limit of open files; with OwnGroup, as the leader of a process group of
    // its own (the group's id is its pid).
    pid_t Start(std::vector<std::string> args, const std::string& in = "/dev/null",
                const std::string& out = "/dev/null", const std::string& temp = "", bool asNobody = false) {
        pid_t pid = fork();
        if (pid == 0) {
            int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(i, 0);
            dup2(o, 1);
            if (SplitErrors) o = open((Dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, 2);
            if (asNobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(126);
            if (OwnGroup) setpgid(0, 0);
            if (FileLimit) {
                struct rlimit limit {
                    FileLimit, FileLimit
                };
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
            }
            setenv("XDG_DATA_HOME", Data.c_str(), 1);
            setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
            if (!temp.empty()) setenv("TMPDIR", temp.c_str(), 1);
            if (!State.empty()) setenv("XDG_STATE_HOME", State.c_str(), 1);
            for (auto& e : Env) putenv(e.data());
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
        if (SplitErrors) run.Errors = ReadFile(Dir + "/stderr");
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

    std::string Dir, Tree, Database, Data, Config;
    std::string State;                    // XDG_STATE_HOME for the run, when not the test home's
    rlim_t FileLimit = 0;                 // RLIMIT_NOFILE for the run, when set
    std::string Program = VIROTRAP_PATH;  // what Start runs
    std::vector<std::string> Env;         // "NAME=value" for the run besides
    bool SplitErrors = false;
    bool OwnGroup = false;
};

}  // namespace scannertest
