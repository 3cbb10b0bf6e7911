#include "virotrap/TScanHelper.h"
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include "virotrap/TTempFolder.h"

namespace {
// Every helper there is: its process and the program's end of its channel.
constexpr int kSlots = 1024;
std::atomic<pid_t> helperPids[kSlots];
std::atomic<int> helperChannels[kSlots];

// A request: the file's size, whether it was named, its path (for libclamav's
// messages; the end of a very long one), and its descriptor beside it.
struct TRequestHead {
    uint64_t Size;
    uint32_t PathBytes;
    uint8_t Named;
};
constexpr size_t kMostPath = 16 << 10;
constexpr size_t kMostMessage = 64 << 10;  // a request or a reply
constexpr size_t kMostNotes = 64;          // libclamav's messages on one file

void PutNumber(std::string& out, uint32_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }
void PutText(std::string& out, const std::string& text, size_t most) {
    std::string_view cut(text.data(), std::min(text.size(), most));
    PutNumber(out, uint32_t(cut.size()));
    out.append(cut);
}

struct TReader {
    const char* At;
    const char* End;
    bool Number(uint32_t& n) {
        if (size_t(End - At) < sizeof n) return false;
        memcpy(&n, At, sizeof n);
        At += sizeof n;
        return true;
    }
    bool Text(std::string& text) {
        uint32_t n;
        if (!Number(n) || size_t(End - At) < n) return false;
        text.assign(At, n);
        At += n;
        return true;
    }
};

std::string EncodeReply(const TVerdict& verdict, const std::vector<std::string>& messages) {
    std::string out;
    PutNumber(out, uint32_t(verdict.Kind));
    PutNumber(out, verdict.Quiet ? 1 : 0);
    PutText(out, verdict.Name, 4096);
    PutText(out, verdict.Reason, 4096);
    size_t notes = std::min(messages.size(), kMostNotes);
    PutNumber(out, uint32_t(notes));
    for (size_t i = 0; i < notes; ++i) PutText(out, messages[i], (kMostMessage - 9000) / kMostNotes);
    return out;
}

bool DecodeReply(const char* data, size_t size, TVerdict& verdict, std::vector<std::string>& messages) {
    TReader in{data, data + size};
    uint32_t kind, quiet, notes;
    if (!in.Number(kind) || kind > TVerdict::vkError || !in.Number(quiet) || !in.Text(verdict.Name) ||
        !in.Text(verdict.Reason) || !in.Number(notes) || notes > kMostNotes)
        return false;
    verdict.Kind = TVerdict::TKind(kind);
    verdict.Quiet = quiet != 0;
    for (uint32_t i = 0; i < notes; ++i) {
        std::string note;
        if (!in.Text(note)) return false;
        messages.push_back(std::move(note));
    }
    return true;
}

bool SendFile(int channel, const TScanFile& file) {
    std::string path = file.HostPath.size() > kMostPath ? file.HostPath.substr(file.HostPath.size() - kMostPath)
                                                        : file.HostPath;
    TRequestHead head{file.Size, uint32_t(path.size()), uint8_t(file.Named ? 1 : 0)};
    iovec parts[2] = {{&head, sizeof head}, {path.data(), path.size()}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &file.Fd, sizeof(int));
    ssize_t n;
    do n = sendmsg(channel, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof head + path.size());
}

// In the helper: the next file, its descriptor the helper's own. False at the
// channel's end.
bool ReceiveFile(int channel, TScanFile& file, std::vector<char>& buffer) {
    TRequestHead head;
    iovec parts[2] = {{&head, sizeof head}, {buffer.data(), buffer.size()}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do n = recvmsg(channel, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n < ssize_t(sizeof head)) return false;
    int fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            memcpy(&fd, CMSG_DATA(c), sizeof(int));
    if (fd < 0 || size_t(n) - sizeof head != head.PathBytes || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        if (fd >= 0) close(fd);
        return false;
    }
    file = TScanFile{};
    file.Fd = fd;
    file.Size = head.Size;
    file.HostPath.assign(buffer.data(), head.PathBytes);
    file.Named = head.Named != 0;
    return true;
}

[[noreturn]] void RunHelper(int channel, pid_t program, const std::function<bool()>& enter,
                            const TScanHelper::TScan& scan) {
    // Dies with the program, whatever ends it; the program's own signal
    // handling (which removes the temporary folders) is not for a helper, and
    // what a terminal sends to the whole group is the program's to act on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) _exit(0);
    for (int s : EndingSignals()) signal(s, SIG_DFL);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int i = 0; i < kSlots; ++i)
        if (int other = helperChannels[i].load(); other >= 0 && other != channel) close(other);
    // It writes nothing: what it has to say goes back to its worker.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2 && null >= 0; ++fd) dup2(null, fd);
    if (!enter()) _exit(0);
    std::vector<char> buffer(kMostPath + 1);
    for (;;) {
        TScanFile file;
        if (!ReceiveFile(channel, file, buffer)) _exit(0);
        std::vector<std::string> messages;
        TVerdict verdict = scan(file, messages);
        close(file.Fd);
        std::string reply = EncodeReply(verdict, messages);
        ssize_t n;
        do n = send(channel, reply.data(), reply.size(), MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        if (n != ssize_t(reply.size())) _exit(0);
    }
}

struct TInit {
    TInit() {
        for (auto& c : helperChannels) c.store(-1);
    }
} init;
}  // namespace

std::unique_ptr<TScanHelper> TScanHelper::Start(const std::function<bool()>& enter, const TScan& scan) {
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i)
        if (helperChannels[i].load() < 0 && helperPids[i].load() == 0) slot = i;
    if (slot < 0) {
        errno = EMFILE;
        return nullptr;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    const pid_t program = getpid();
    // A signal that ends the program must not come between the fork and the
    // helper's registration, or the program's end would not know to kill it.
    sigset_t ending, old;
    sigemptyset(&ending);
    AddEndingSignals(ending);
    pthread_sigmask(SIG_BLOCK, &ending, &old);
    pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        RunHelper(pair[1], program, enter, scan);
    }
    int error = errno;
    if (pid > 0) {
        helperChannels[slot].store(pair[0]);
        helperPids[slot].store(pid);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<TScanHelper>(new TScanHelper(pid, pair[0], slot));
}

TScanHelper::~TScanHelper() { Forget(); }

// A helper is idle between files, or dead: it is killed, not asked.
void TScanHelper::End() {
    if (channel_ < 0) return;
    helperChannels[slot_].store(-1);
    close(channel_);
    channel_ = -1;
    kill(pid_, SIGKILL);
}

void TScanHelper::Forget() {
    End();
    if (pid_ <= 0) return;
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    helperPids[slot_].store(0);
}

TScanHelper::TAnswer TScanHelper::Scan(const TScanFile& file, TVerdict& verdict, std::vector<std::string>& messages) {
    if (channel_ < 0 || file.Fd < 0) return aGone;
    if (!SendFile(channel_, file)) {
        Forget();
        return aGone;
    }
    std::string reply(kMostMessage, '\0');
    ssize_t n;
    do n = recv(channel_, reply.data(), reply.size(), 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0 || !DecodeReply(reply.data(), size_t(n), verdict, messages)) {
        Forget();
        return aDied;
    }
    return aAnswered;
}

void TScanHelper::KillAll() {
    for (auto& pid : helperPids)
        if (pid_t p = pid.load(); p > 0) kill(p, SIGKILL);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (auto& pid : helperPids) {
        pid_t p = pid.load();
        if (p <= 0) continue;
        for (;;) {
            pid_t gone = waitpid(p, nullptr, WNOHANG);
            if (gone == p || (gone < 0 && errno == ECHILD)) break;
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) > 20000000L) return;
            timespec pause{0, 100000};
            nanosleep(&pause, nullptr);
        }
    }
}
