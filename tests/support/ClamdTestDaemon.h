// A real clamd for tests: a generated config in a temporary folder (Unix socket
// there, TCP on 127.0.0.1 at a free port, a one-signature database for the EICAR
// test file), started in the foreground by its pid and stopped by it.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "virotrap/TClamdAddress.h"
#include "virotrap/ScannerFixture.h"
#include "virotrap/TClamdEngine.h"

namespace clamdtest {

using scannertest::Eicar;
using scannertest::WriteFile;

// An .ndb line matching it anywhere, in hex: the name the daemon reports is
// "Test.Eicar.UNOFFICIAL".
inline std::string EicarNdb() {
    std::string hex;
    char b[3];
    for (unsigned char c : Eicar()) {
        std::snprintf(b, sizeof(b), "%02x", c);
        hex += b;
    }
    return "Test.Eicar:0:*:" + hex + "\n";
}

// A zip archive of stored (uncompressed) members, enough for the engine's parser.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    auto crc32 = [](const std::string& data) {
        uint32_t crc = 0xffffffffu;
        for (unsigned char c : data) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
        return ~crc;
    };
    auto le = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    std::string zip, central;
    for (const auto& [name, data] : members) {
        uint32_t offset = static_cast<uint32_t>(zip.size()), crc = crc32(data);
        uint32_t size = static_cast<uint32_t>(data.size());
        le(zip, 0x04034b50, 4);
        le(zip, 10, 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, crc, 4);
        le(zip, size, 4);
        le(zip, size, 4);
        le(zip, static_cast<uint32_t>(name.size()), 2);
        le(zip, 0, 2);
        zip += name + data;
        le(central, 0x02014b50, 4);
        le(central, 20, 2);
        le(central, 10, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, crc, 4);
        le(central, size, 4);
        le(central, size, 4);
        le(central, static_cast<uint32_t>(name.size()), 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 4);
        le(central, offset, 4);
        central += name;
    }
    uint32_t start = static_cast<uint32_t>(zip.size());
    zip += central;
    le(zip, 0x06054b50, 4);
    le(zip, 0, 2);
    le(zip, 0, 2);
    le(zip, static_cast<uint32_t>(members.size()), 2);
    le(zip, static_cast<uint32_t>(members.size()), 2);
    le(zip, static_cast<uint32_t>(central.size()), 4);
    le(zip, start, 4);
    le(zip, 0, 2);
    return zip;
}

inline unsigned FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

inline std::string MakeTempDir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

struct TDaemonConfig {
    std::string StreamMaxLength = "10M";
    unsigned MaxThreads = 2;
    std::string Extra = "";  // further config lines
    // When set, no file the daemon writes may grow beyond this many bytes: its
    // temporary folder behaves as a full disk.
    rlim_t FileSizeLimit = 0;
};

class TTestDaemon {
public:
    TTestDaemon() = default;
    TTestDaemon(const TTestDaemon&) = delete;
    ~TTestDaemon() {
        Stop();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // Writes the config and database, starts clamd, waits (generously) for PING.
    bool Start(const TDaemonConfig& config = {}) {
        dir_ = MakeTempDir("vtclamd");
        if (dir_.empty()) return false;
        std::filesystem::create_directory(dir_ + "/db");
        WriteFile(dir_ + "/db/test.ndb", EicarNdb());
        // Another program may take the free port before clamd binds it: then
        // clamd ends, and a new port is tried.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (StartOnFreePort(config)) return true;
        return false;
    }

private:
    bool StartOnFreePort(const TDaemonConfig& config) {
        port_ = FreeTcpPort();
        WriteFile(dir_ + "/clamd.conf",
                  "Foreground yes\n"
                  "LocalSocket " +
                      SocketPath() +
                      "\n"
                      "TCPSocket " +
                      std::to_string(port_) +
                      "\n"
                      "TCPAddr 127.0.0.1\n"
                      "DatabaseDirectory " +
                      dir_ +
                      "/db\n"
                      "LogFile " +
                      dir_ +
                      "/clamd.log\n"
                      "StreamMaxLength " +
                      config.StreamMaxLength +
                      "\n"
                      "MaxThreads " +
                      std::to_string(config.MaxThreads) +
                      "\n"
                      "SelfCheck 0\n" +
                      config.Extra);
        std::string conf = "--config-file=" + dir_ + "/clamd.conf";
        std::string out = dir_ + "/clamd.out";
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            if (config.FileSizeLimit) {
                // A write past the limit then fails with EFBIG instead of killing it.
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{config.FileSizeLimit, config.FileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execl("/usr/sbin/clamd", "clamd", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 600; ++i) {
            if (ClamdAnswersPing(Unix(), 1000) && ClamdAnswersPing(Tcp(), 1000)) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Kill();
        return false;
    }

public:
    void Stop(int signal = SIGTERM) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    void Kill() { Stop(SIGKILL); }
    void Pause() { kill(pid_, SIGSTOP); }
    pid_t Pid() const { return pid_; }
    void Resume() { kill(pid_, SIGCONT); }

    std::string SocketPath() const { return dir_ + "/clamd.sock"; }
    std::string TcpText() const { return "127.0.0.1:" + std::to_string(port_); }
    TClamdAddress Unix() const { return Parse(SocketPath()); }
    TClamdAddress Tcp() const { return Parse(TcpText()); }
    // What clamd wrote to its terminal (start-up problems) and to its log file.
    std::string Log(const char* name = "clamd.out") const {
        std::ifstream in(dir_ + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Streams the daemon scanned (with LogClean yes in its config, every one).
    size_t Streams() const {
        std::string log = Log("clamd.log");
        size_t n = 0;
        for (size_t at = 0; (at = log.find("stream(", at)) != std::string::npos; ++at) ++n;
        return n;
    }

    static TClamdAddress Parse(const std::string& text) {
        TClamdAddress a;
        std::string error;
        ParseClamdAddress(text, a, error);
        return a;
    }

private:
    std::string dir_;
    unsigned port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace clamdtest
