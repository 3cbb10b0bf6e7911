#include "virotrap/TScanHelper.h"
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include "platform/base/TimeSlice.h"
#include "platform/dos/ProcessTree.h"
#include "virotrap/TTempFolder.h"

namespace {
// The process that starts and reaps the scan processes (0: none).
std::atomic<pid_t> starterPid{0};
// The program's end killed them: a worker that loses its helper then does not
// scan its file itself.
std::atomic<bool> killed{false};
// In the starter: the scan processes it forked.
constexpr int kMostHelpers = 1024;
pid_t startedPids[kMostHelpers];
std::atomic<int> startedCount{0};  // lock-free: the signal handler reads them
std::atomic<bool> ending{false};

// A request: how many files, and for each its size, whether it was named and
// its path (for libclamav's messages: the end of a very long one), the files'
// descriptors beside them. A reply: each file's verdict in turn, then what
// libclamav said.
constexpr size_t kMostPath = 4096;
constexpr size_t kMostText = 1024;  // a finding's name, a reason
constexpr size_t kMostNotes = 32;   // libclamav's messages on one request
constexpr size_t kMostNote = 2048;
constexpr size_t kMostMessage = 128 << 10;  // a request or a reply

void PutNumber(std::string& out, uint64_t n, size_t bytes) { out.append(reinterpret_cast<const char*>(&n), bytes); }
void PutText(std::string& out, const std::string& text, size_t most) {
    size_t n = std::min(text.size(), most);
    PutNumber(out, n, 4);
    out.append(text, text.size() - n, n);  // a cut text keeps its end
}

struct TReader {
    const char* At;
    const char* End;
    bool Number(uint64_t& n, size_t bytes) {
        if (size_t(End - At) < bytes) return false;
        n = 0;
        memcpy(&n, At, bytes);
        At += bytes;
        return true;
    }
    bool Text(std::string& text) {
        uint64_t n;
        if (!Number(n, 4) || size_t(End - At) < n) return false;
        text.assign(At, n);
        At += n;
        return true;
    }
};

std::string EncodeReply(const std::vector<TVerdict>& verdicts, const std::vector<std::string>& messages) {
    std::string out;
    PutNumber(out, verdicts.size(), 4);
    for (const auto& verdict : verdicts) {
        PutNumber(out, uint64_t(verdict.Kind), 1);
        PutNumber(out, verdict.Quiet ? 1 : 0, 1);
        PutText(out, verdict.Name, kMostText);
        PutText(out, verdict.Reason, kMostText);
    }
    size_t notes = std::min(messages.size(), kMostNotes);
    PutNumber(out, notes, 4);
    for (size_t i = 0; i < notes; ++i) PutText(out, messages[i], kMostNote);
    return out;
}

bool DecodeReply(const char* data, size_t size, size_t expected, std::vector<TVerdict>& verdicts,
                 std::vector<std::string>& messages) {
    TReader in{data, data + size};
    uint64_t count, notes;
    if (!in.Number(count, 4) || count != expected) return false;
    verdicts.assign(count, TVerdict{});
    for (auto& verdict : verdicts) {
        uint64_t kind, quiet;
        if (!in.Number(kind, 1) || kind > TVerdict::vkError || !in.Number(quiet, 1) || !in.Text(verdict.Name) ||
            !in.Text(verdict.Reason))
            return false;
        verdict.Kind = TVerdict::TKind(kind);
        verdict.Quiet = quiet != 0;
    }
    if (!in.Number(notes, 4) || notes > kMostNotes) return false;
    for (uint64_t i = 0; i < notes; ++i) {
        std::string note;
        if (!in.Text(note)) return false;
        messages.push_back(std::move(note));
    }
    return true;
}

bool SendFiles(int channel, const std::vector<const TScanFile*>& files) {
    std::string data;
    PutNumber(data, files.size(), 4);
    std::vector<int> fds;
    for (const TScanFile* file : files) {
        PutNumber(data, file->Size, 8);
        PutNumber(data, file->Named ? 1 : 0, 1);
        PutText(data, file->HostPath, kMostPath);
        fds.push_back(file->Fd);
    }
    iovec part{data.data(), data.size()};
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()), 0);
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    ssize_t n;
    do n = sendmsg(channel, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(data.size());
}

// In the helper: the next files, their descriptors the helper's own. False at
// the channel's end (or on a request it cannot read).
bool ReceiveFiles(int channel, std::vector<TScanFile>& files, char* buffer, size_t size) {
    files.clear();
    iovec part{buffer, size};
    std::vector<char> control(CMSG_SPACE(sizeof(int) * TScanHelper::kMostFiles), 0);
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    ssize_t n;
    do n = recvmsg(channel, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    std::vector<int> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                fds.push_back(fd);
            }
        }
    TReader in{buffer, buffer + n};
    uint64_t count = 0;
    bool whole = !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && in.Number(count, 4) && count == fds.size() && count > 0;
    for (uint64_t i = 0; whole && i < count; ++i) {
        TScanFile file;
        uint64_t named;
        whole = in.Number(file.Size, 8) && in.Number(named, 1) && in.Text(file.HostPath);
        file.Named = named != 0;
        file.Fd = fds[i];
        files.push_back(std::move(file));
    }
    if (!whole) {
        for (int fd : fds) close(fd);
        files.clear();
    }
    return whole;
}

// What the program's signals and the terminal's would do is not for a scan
// process: it ends when the program closes its channel, or is killed.
void QuietSignals() {
    for (int s : EndingSignals()) signal(s, SIG_DFL);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_IGN);
}

void WriteNothing() {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2 && null >= 0; ++fd) dup2(null, fd);
    if (null > 2) close(null);
}

[[noreturn]] void RunHelper(int channel, const std::function<bool(bool&)>& enter, const TScanHelpers::TScan& scan) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // What libclamav frees goes back to the system: a large block (a picture
    // decoded whole) is mapped for itself and unmapped when freed, and the
    // heap is cut back once 1 MB lies free at its top. Left to itself the
    // allocator raises both bounds after each large block and keeps tens of
    // megabytes that the process then frees page by page when it is killed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // Ready: the worker hands over its first file only to a helper that is
    // there, and counts a large file as what the helper holds of it.
    bool windows = false;
    if (!enter(windows) || send(channel, windows ? "W" : "R", 1, MSG_NOSIGNAL) != 1) _exit(0);
    // Not cleared: only what requests fill is ever touched.
    std::unique_ptr<char[]> buffer(new char[kMostMessage]);
    std::vector<TScanFile> files;
    for (;;) {
        if (!ReceiveFiles(channel, files, buffer.get(), kMostMessage)) _exit(0);
        std::vector<std::string> messages;
        std::vector<TVerdict> verdicts;
        for (auto& file : files) {
            verdicts.push_back(scan(file, messages));
            close(file.Fd);
        }
        std::string reply = EncodeReply(verdicts, messages);
        ssize_t n;
        do n = send(channel, reply.data(), reply.size(), MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        if (n != ssize_t(reply.size())) _exit(0);
    }
}

// In the starter, on the program's word (SIGUSR1): every scan process is
// killed; the starter reaps them and ends.
void OnEnd(int) {
    ending = true;
    for (int i = 0; i < startedCount.load(); ++i) kill(startedPids[i], SIGKILL);
}

[[noreturn]] void RunStarter(std::vector<int> channels, pid_t program, const TScanHelpers::TEnter& enter,
                             const TScanHelpers::TScan& scan) {
    // Whatever ends the program, the starter kills its scan processes and
    // reaps them before it ends itself.
    prctl(PR_SET_PDEATHSIG, SIGUSR1);
    if (getppid() != program) _exit(0);
    QuietSignals();
    struct sigaction action {};
    action.sa_handler = OnEnd;
    sigfillset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    WriteNothing();
    sigset_t end, none;
    sigemptyset(&end);
    sigaddset(&end, SIGUSR1);
    sigemptyset(&none);
    // The ending signals the program blocked while it forked: only SIGUSR1 is
    // let in, and not between a fork and the new process's registration.
    sigprocmask(SIG_SETMASK, &end, nullptr);
    const pid_t starter = getpid();
    for (unsigned i = 0; i < channels.size() && i < unsigned(kMostHelpers); ++i) {
        if (ending) break;
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != starter) _exit(0);
            signal(SIGUSR1, SIG_DFL);
            for (unsigned j = i + 1; j < channels.size(); ++j) close(channels[j]);
            RunHelper(
                channels[i], [&](bool& windows) { return enter(i, windows); }, scan);
        }
        if (pid > 0) {
            startedPids[startedCount.load()] = pid;
            startedCount.store(startedCount.load() + 1);
        }
        close(channels[i]);
        channels[i] = -1;
        sigprocmask(SIG_SETMASK, &none, nullptr);
        sigprocmask(SIG_SETMASK, &end, nullptr);
    }
    for (int fd : channels)
        if (fd >= 0) close(fd);
    // From now on it sleeps until the end, which must kill the scan processes
    // at once, even while they take every processor (asked only now, so that
    // they do not inherit it).
    AskTimeSlice(true);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (ending) OnEnd(SIGUSR1);
    for (;;) {
        pid_t gone = waitpid(-1, nullptr, 0);
        if (gone < 0 && errno == ECHILD) _exit(0);
    }
}
}  // namespace

TScanHelper::~TScanHelper() { Close(); }

void TScanHelper::Close() {
    if (channel_ < 0) return;
    close(channel_);
    channel_ = -1;
}

TScanHelper::TAnswer TScanHelper::Scan(const std::vector<const TScanFile*>& files, std::vector<TVerdict>& verdicts,
                                       std::vector<std::string>& messages) {
    if (channel_ < 0 || files.empty() || files.size() > kMostFiles) return aGone;
    for (const TScanFile* file : files)
        if (file->Fd < 0) return aGone;
    if (!AwaitReady()) return aGone;
    if (!SendFiles(channel_, files)) {
        Close();
        return aGone;
    }
    if (!reply_) reply_.reset(new char[kMostMessage]);
    ssize_t n;
    do n = recv(channel_, reply_.get(), kMostMessage, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0 || !DecodeReply(reply_.get(), size_t(n), files.size(), verdicts, messages)) {
        Close();
        return aDied;
    }
    return aAnswered;
}

bool TScanHelper::AwaitReady() {
    if (ready_ || channel_ < 0) return ready_;
    char word = 0;
    ssize_t n;
    do n = recv(channel_, &word, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n != 1 || (word != 'R' && word != 'W')) {
        Close();
        return false;
    }
    windows_ = word == 'W';
    return ready_ = true;
}

bool TScanHelper::Windows() { return AwaitReady() && windows_; }

std::unique_ptr<TScanHelpers> TScanHelpers::Start(unsigned count, const TEnter& enter, const TScan& scan) {
    if (count == 0 || starterPid.load() != 0) return nullptr;
    std::vector<int> mine, theirs;
    for (unsigned i = 0; i < count; ++i) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) break;
        mine.push_back(pair[0]);
        theirs.push_back(pair[1]);
    }
    auto closeAll = [](const std::vector<int>& fds) {
        for (int fd : fds) close(fd);
    };
    if (mine.empty()) return nullptr;
    const pid_t program = getpid();
    // A signal that ends the program must not come between the fork and the
    // starter's registration, or the program's end would not know to end it.
    sigset_t endingSignals, old;
    sigemptyset(&endingSignals);
    AddEndingSignals(endingSignals);
    pthread_sigmask(SIG_BLOCK, &endingSignals, &old);
    pid_t pid = fork();
    if (pid == 0) {
        closeAll(mine);
        RunStarter(theirs, program, enter, scan);
    }
    int error = errno;
    if (pid > 0) starterPid.store(pid);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    closeAll(theirs);
    if (pid < 0) {
        closeAll(mine);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<TScanHelpers>(new TScanHelpers(pid, std::move(mine)));
}

TScanHelpers::TScanHelpers(pid_t starter, std::vector<int> channels) : starter_(starter) {
    for (int fd : channels) helpers_.push_back(std::make_unique<TScanHelper>(fd));
    for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) free_.push_back(it->get());
}

TScanHelpers::~TScanHelpers() {
    for (auto& helper : helpers_) helper->Close();
    kill(starter_, SIGUSR1);
    while (waitpid(starter_, nullptr, 0) < 0 && errno == EINTR) {
    }
    starterPid.store(0);
}

TScanHelper* TScanHelpers::Take() {
    std::lock_guard<std::mutex> hold(lock_);
    if (free_.empty()) return nullptr;
    TScanHelper* helper = free_.back();
    free_.pop_back();
    return helper;
}

void TScanHelpers::GiveBack(TScanHelper* helper) {
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(helper);
}

namespace {
constexpr long kWaitNs = 20000000L;  // how long the program's end waits for them at most

long NanosSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
}

// Looks again every 20 us until done() or kWaitNs have passed (async-signal-safe).
template <class F>
void WaitUntil(F done) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!done() && NanosSince(start) <= kWaitNs) {
        timespec pause{0, 20000};
        nanosleep(&pause, nullptr);
    }
}
}  // namespace

// The scan processes are killed here and by the starter; the program then
// only waits until each has begun to end, not until the starter reaps them
// (each one's end takes milliseconds of the kernel's time).
void TScanHelpers::KillAll() {
    pid_t starter = starterPid.load();
    if (starter <= 0) return;
    killed = true;
    kill(starter, SIGUSR1);
    pid_t helpers[kMostHelpers];
    int count = processtree::Descendants(starter, helpers, kMostHelpers);
    for (int i = 0; i < count; ++i) kill(helpers[i], SIGKILL);
    int begun = 0;  // the first so many have begun to end
    WaitUntil([&] {
        while (begun < count && processtree::Ending(helpers[begun])) ++begun;
        return begun == count;
    });
}

bool TScanHelpers::Killed() { return killed.load(); }

void TScanHelpers::AwaitAll() {
    pid_t starter = starterPid.load();
    if (starter <= 0) return;
    WaitUntil([starter] {
        pid_t gone = waitpid(starter, nullptr, WNOHANG);
        return gone == starter || (gone < 0 && errno == ECHILD);
    });
}
