// A stand-in for clamd on a Unix socket, for what a real daemon will not do on
// demand: answer a stream with a chosen reply (an ERROR, garbage), name another
// signature database in its VERSION, or answer nothing at all. It speaks the
// null-terminated commands and sessions (IDSESSION, PING, VERSION, STATS,
// INSTREAM, END), a thread per connection.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clamdtest {

class TFakeClamd {
public:
    struct TAnswer {
        std::string Text;    // the reply, "ID: " put before it in a session
        bool Raw = false;    // sent as it is: no id, no NUL added
        bool Close = false;  // the connection is closed after it
    };
    // What a stream gets, given its bytes.
    using TStreamAnswer = std::function<TAnswer(const std::string& data)>;

    TFakeClamd(const std::string& path, TStreamAnswer answer, std::string version = "ClamAV 1.4.6")
        : answer_(std::move(answer)), version_(std::move(version)) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        std::snprintf(un.sun_path, sizeof(un.sun_path), "%s", path.c_str());
        unlink(path.c_str());
        bind(fd_, reinterpret_cast<sockaddr*>(&un), sizeof(un));
        listen(fd_, 64);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~TFakeClamd() {
        shutdown(fd_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int c : clients_) shutdown(c, SHUT_RDWR);
        }
        for (auto& t : threads_) t.join();
        for (int c : clients_) close(c);
        close(fd_);
    }
    // Nothing is answered from now on (a daemon that hangs).
    void Silence(bool on = true) { silent_ = on; }
    int Streams() const { return streams_; }

private:
    void Accept() {
        for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) {
            std::lock_guard lock(mutex_);
            clients_.push_back(c);
            threads_.emplace_back([this, c] { Serve(c); });
        }
    }

    // Reads until the buffer holds n bytes; false when the client has gone.
    static bool Fill(int c, std::string& buffer, size_t n) {
        char chunk[65536];
        while (buffer.size() < n) {
            ssize_t got = recv(c, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }

    void Serve(int c) {
        std::string in;
        bool session = false;
        unsigned id = 0;
        auto reply = [&](const std::string& text) {
            if (silent_) return;
            std::string out = session ? std::to_string(id) + ": " + text : text;
            out.push_back('\0');
            send(c, out.data(), out.size(), MSG_NOSIGNAL);
        };
        for (;;) {
            size_t nul;
            while ((nul = in.find('\0')) == std::string::npos)
                if (!Fill(c, in, in.size() + 1)) return;
            std::string command = in.substr(0, nul);
            in.erase(0, nul + 1);
            if (session) ++id;
            if (command == "zIDSESSION") {
                session = true;
                id = 0;
            } else if (command == "zEND") {
                shutdown(c, SHUT_RDWR);
                return;
            } else if (command == "zPING") {
                reply("PONG");
            } else if (command == "zVERSION") {
                reply(version_);
            } else if (command == "zSTATS") {
                reply("POOLS: 1\n\nSTATE: VALID PRIMARY\nTHREADS: live 1  idle 0 max 2 idle-timeout 30\nEND");
            } else if (command == "zINSTREAM") {
                std::string data;
                for (;;) {
                    if (!Fill(c, in, 4)) return;
                    uint32_t length = (uint32_t(uint8_t(in[0])) << 24) | (uint32_t(uint8_t(in[1])) << 16) |
                                      (uint32_t(uint8_t(in[2])) << 8) | uint32_t(uint8_t(in[3]));
                    in.erase(0, 4);
                    if (length == 0) break;
                    if (!Fill(c, in, length)) return;
                    data.append(in, 0, length);
                    in.erase(0, length);
                }
                ++streams_;
                TAnswer answer = answer_(data);
                if (silent_) continue;
                if (answer.Raw)
                    send(c, answer.Text.data(), answer.Text.size(), MSG_NOSIGNAL);
                else
                    reply(answer.Text);
                if (answer.Close) {
                    shutdown(c, SHUT_RDWR);
                    return;
                }
            } else {
                reply("UNKNOWN COMMAND");
                return;
            }
        }
    }

    TStreamAnswer answer_;
    std::string version_;
    int fd_ = -1;
    std::atomic<bool> silent_{false};
    std::atomic<int> streams_{0};
    std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace clamdtest
