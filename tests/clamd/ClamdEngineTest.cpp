// The daemon engine against real clamd processes started by the tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <mutex>

#include "virotrap/TDaemonChoice.h"
#include "virotrap/TClamdEngine.h"
#include "clamd/FakeClamd.h"
#include "support/ClamdTestDaemon.h"

using namespace clamdtest;

namespace {

// Scans the files the way virotrap's workers do: Concurrency() threads, one
// session each, each taking the next file. after(i) runs once file i is done.
std::vector<TVerdict> ScanAll(TEngine& engine, const std::vector<std::string>& paths,
                              const std::function<void(size_t)>& after = {}) {
    // Sized before the threads start, so each worker writes its own slot without a lock and
    // verdict i belongs to paths[i].
    std::vector<TVerdict> verdicts(paths.size());
    std::atomic<size_t> next{0}, done{0};
    std::vector<std::jthread> workers;
    for (unsigned w = 0; w < engine.Concurrency(); ++w)
        workers.emplace_back([&] {
            std::string reason;
            auto session = engine.OpenSession(reason);
            // The atomic increment hands each index to one worker only; a worker leaves when the
            // index it drew is past the end.
            for (size_t i; (i = next++) < paths.size();) {
                TScanFile file;
                file.HostPath = paths[i];
                file.Fd = open(paths[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                struct stat st;
                fstat(file.Fd, &st);
                file.Size = static_cast<uint64_t>(st.st_size);
                verdicts[i] = session->Scan(file);
                close(file.Fd);
                // The value passed counts the files finished before this one, in order of
                // completion. Each value comes up once, so a test for done == 40 fires a single
                // time, as the 41st file ends.
                if (after) after(done++);
            }
        });
    // Destroying the jthreads joins them, so all verdicts are written before they are returned.
    workers.clear();
    return verdicts;
}

// Gives each test a folder of its own, an engine opened with the fixture's limits, and a record of
// the notices it sent. A test that changes replyMs_, giveUpMs_ or fallback_ must do so before
// Open, which copies them into the options.
class ClamdEngineTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = MakeTempDir("vtclamdtree"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Put(const std::string& name, const std::string& data) {
        std::string path = dir_ + "/" + name;
        WriteFile(path, data);
        return path;
    }

    // count files; every tenth is the test file, the rest plain text.
    std::vector<std::string> Tree(size_t count) {
        // Files 3, 13, 23 and so on hold the test file, so a tree of 200 has 20 of them. The plain
        // ones grow by 37 bytes each: file 0 is 11 bytes long, file 299 would be 11074. The tests
        // repeat the i % 10 == 3 rule to know which verdict to expect.
        std::vector<std::string> paths;
        for (size_t i = 0; i < count; ++i)
            paths.push_back(
                Put("f" + std::to_string(i), i % 10 == 3 ? Eicar() : "plain file " + std::string(i * 37, 'x')));
        return paths;
    }

    // Returns null and fills error when no engine can be opened. The notice callback keeps a
    // pointer to the fixture, so the engine must not outlive the test; each test holds it in a
    // local variable.
    std::unique_ptr<TClamdEngine> Open(std::vector<TClamdAddress> daemons, std::string& error) {
        TClamdOptions options;
        options.Daemons = std::move(daemons);
        options.Times.ConnectMs = 2000;
        options.Times.ReplyMs = replyMs_;
        options.GiveUpMs = giveUpMs_;
        options.Fallback = fallback_;
        options.Notice = [this](const std::string& line) {
            // Notices may arrive from a worker thread while others are being added or counted.
            std::lock_guard lock(mutex_);
            notices_.push_back(line);
        };
        return TClamdEngine::Open(std::move(options), error);
    }

    size_t NoticesWith(const std::string& text) {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        // Counts lines, not occurrences: a line holding the text twice still adds one.
        for (auto& line : notices_) n += line.find(text) != std::string::npos;
        return n;
    }

    std::string Notices() {
        std::lock_guard lock(mutex_);
        std::string all;
        for (auto& line : notices_) all += line + "\n";
        return all;
    }

    std::string dir_;
    int replyMs_ = 60000;
    int giveUpMs_ = 60000;
    std::shared_ptr<TEngine> fallback_;
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

// Runs the same five files over both transports, so a difference between the socket and TCP paths
// shows up as a wrong verdict. The archives check that the daemon looks inside a zip, and inside a
// zip within a zip.
TEST_F(ClamdEngineTest, FindsTheTestFileThroughTheSocketAndTcpAlsoInAZip) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    std::vector<std::string> paths = {
        Put("eicar.com", Eicar()),
        Put("clean.txt", "nothing to see here\n"),
        Put("packed.zip", StoredZip({{"readme.txt", "hello"}, {"inner/eicar.com", Eicar()}})),
        Put("nested.zip", StoredZip({{"a.zip", StoredZip({{"eicar.com", Eicar()}})}})),
        Put("empty", ""),
    };
    for (const TClamdAddress& address : {daemon.Unix(), daemon.Tcp()}) {
        SCOPED_TRACE(address.Text);
        std::string error;
        auto engine = Open({address}, error);
        ASSERT_TRUE(engine) << error;
        EXPECT_EQ(engine->Concurrency(), 3u);  // the daemon's MaxThreads and one
        EXPECT_NE(engine->Describe().find("ClamAV 1."), std::string::npos) << engine->Describe();
        EXPECT_NE(engine->Describe().find(address.Text), std::string::npos);
        auto v = ScanAll(*engine, paths);
        EXPECT_EQ(v[0].Kind, TVerdict::vkFound);
        // ClamAV adds the UNOFFICIAL suffix to names from signatures outside its official
        // databases.
        EXPECT_EQ(v[0].Name, "Test.Eicar.UNOFFICIAL");
        EXPECT_EQ(v[1].Kind, TVerdict::vkClean);
        EXPECT_EQ(v[2].Kind, TVerdict::vkFound);
        EXPECT_EQ(v[3].Kind, TVerdict::vkFound);
        EXPECT_EQ(v[4].Kind, TVerdict::vkClean);
    }
    EXPECT_TRUE(notices_.empty());
}

// Checks that work is divided between daemons and that no file is sent twice.
TEST_F(ClamdEngineTest, TwoDaemonsShareATree) {
    TTestDaemon one, two;
    // clamd's log leaves clean files out unless LogClean is set. Each daemon whose Streams() a
    // test reads is started with it.
    ASSERT_TRUE(one.Start({.Extra = "LogClean yes\n"})) << one.Log();
    ASSERT_TRUE(two.Start({.Extra = "LogClean yes\n"})) << two.Log();
    std::string error;
    auto engine = Open({one.Unix(), two.Tcp()}, error);
    ASSERT_TRUE(engine) << error;
    // Three sessions for each of the two daemons.
    EXPECT_EQ(engine->Concurrency(), 6u);
    EXPECT_NE(engine->Describe().find(two.TcpText()), std::string::npos);
    auto paths = Tree(200);
    auto v = ScanAll(*engine, paths);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].Kind, i % 10 == 3 ? TVerdict::vkFound : TVerdict::vkClean) << paths[i];
    // Both did their part, and each file went to one of them only.
    one.Stop();
    // Both are stopped before the counts are read, so the numbers cannot move between the checks.
    two.Stop();
    // The split depends on how fast each daemon answers, so the bound is loose: more than 20 of
    // 200 files each. The sum is exact, since a file sent to both would push it over 200.
    EXPECT_GT(one.Streams(), 20u) << one.Log("clamd.log");
    EXPECT_GT(two.Streams(), 20u) << two.Log("clamd.log");
    EXPECT_EQ(one.Streams() + two.Streams(), paths.size());
    EXPECT_TRUE(notices_.empty());
}

// Kills one daemon while files are in flight on it. Those files must be tried again on the other,
// so that all 300 verdicts come out as if nothing had happened.
TEST_F(ClamdEngineTest, ADaemonKilledMidScanLeavesTheRestToTheOther) {
    TTestDaemon one, two;
    ASSERT_TRUE(one.Start()) << one.Log();
    ASSERT_TRUE(two.Start()) << two.Log();
    std::string error;
    auto engine = Open({one.Unix(), two.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    auto paths = Tree(300);
    auto v = ScanAll(*engine, paths, [&](size_t done) {
        // Runs on the worker that finished the 41st file, with the other workers still scanning
        // and up to 259 files to go.
        if (done == 40) one.Kill();
    });
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].Kind, i % 10 == 3 ? TVerdict::vkFound : TVerdict::vkClean) << paths[i];
    // Several sessions can meet the same dead daemon, but the loss is to be told in one line,
    // which names its socket.
    EXPECT_EQ(NoticesWith("dropped"), 1u);
    EXPECT_EQ(NoticesWith(one.SocketPath()), 1u);
}

// Checks which of two failures is reported when one follows from the other.
TEST_F(ClamdEngineTest, ADroppedDaemonsLineGivesTheFirstCause) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    std::string error;
    auto engine = Open({daemon.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    auto paths = Tree(20);
    ScanAll(*engine, paths);
    // Killed while its sessions are open and idle: the next file finds its
    // session closed, and the reconnect refused; the line tells the first.
    daemon.Kill();
    std::string reason;
    // Opening a session does not fail although the daemon is dead; the loss shows in the scan, as
    // a verdict of not checked.
    auto session = engine->OpenSession(reason);
    TScanFile file;
    file.HostPath = paths[0];
    file.Fd = open(paths[0].c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(session->Scan(file).Kind, TVerdict::vkNotChecked);
    close(file.Fd);
    // This one must stop the test on failure, because the message of the next check reads
    // notices_[0].
    ASSERT_EQ(NoticesWith("dropped"), 1u);
    EXPECT_EQ(NoticesWith("cannot connect"), 0u) << notices_[0];
}

// With no daemon and no fallback left, a file must come back as not checked and never as clean.
// One daemon is reached over TCP and the other over its socket, so the loss is seen on both
// transports.
TEST_F(ClamdEngineTest, NothingIsCleanOnceEveryDaemonIsGone) {
    TTestDaemon one, two;
    ASSERT_TRUE(one.Start()) << one.Log();
    ASSERT_TRUE(two.Start()) << two.Log();
    std::string error;
    auto engine = Open({one.Tcp(), two.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    auto paths = Tree(200);
    auto v = ScanAll(*engine, paths, [&](size_t done) {
        if (done == 30) {
            one.Kill();
            two.Kill();
        }
    });
    size_t notChecked = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].Kind == TVerdict::vkNotChecked) {
            ++notChecked;
            // A file in flight on both as they died is not risked a third time.
            EXPECT_TRUE(v[i].Reason == "no daemon left to check it" || v[i].Reason == "it ended a daemon")
                << v[i].Reason;
        } else {
            // A file that did get an answer before the end must still have the right one.
            EXPECT_EQ(v[i].Kind, i % 10 == 3 ? TVerdict::vkFound : TVerdict::vkClean) << paths[i];
        }
    }
    // Files in flight when the daemons died may still have had their answers;
    // most of the tree was never checked.
    EXPECT_GE(notChecked, 100u);
    EXPECT_EQ(NoticesWith("dropped"), 2u);
}

// The engine lives through both rounds, so the second round meets sessions the daemon has closed
// in the meantime.
TEST_F(ClamdEngineTest, SessionsTheDaemonClosedWhileIdleAreOpenedAgain) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start({.Extra = "IdleTimeout 1\nReadTimeout 1\nCommandReadTimeout 1\n"})) << daemon.Log();
    std::string error;
    auto engine = Open({daemon.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    auto paths = Tree(20);
    for (int round = 0; round < 2; ++round) {
        // The pause of 2.5 s is well past the daemon's timeouts of one second.
        if (round) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        auto v = ScanAll(*engine, paths);
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(v[i].Kind, i % 10 == 3 ? TVerdict::vkFound : TVerdict::vkClean) << paths[i];
    }
    // A session closed for idleness is no fault of the daemon, so it is opened again without a
    // notice.
    EXPECT_TRUE(notices_.empty()) << notices_[0];
}

// Covers a start with no daemon at all, which fails, and a start with one dead and one live
// daemon, which goes on with the live one.
TEST_F(ClamdEngineTest, NoDaemonReachableIsAClearError) {
    std::string error;
    auto engine = Open({TTestDaemon::Parse(dir_ + "/none.sock")}, error);
    EXPECT_FALSE(engine);
    // The error lists the address that was tried; the cause of the failure goes into the notice
    // instead.
    EXPECT_EQ(error, "No daemon answers: " + dir_ + "/none.sock");
    EXPECT_EQ(NoticesWith("not used: cannot connect: No such file or directory"), 1u);

    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    // Nothing listens on this port, so the connection is refused at once rather than timing out.
    unsigned deadPort = FreeTcpPort();
    engine = Open({TTestDaemon::Parse("127.0.0.1:" + std::to_string(deadPort)), daemon.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    // Notices of the first attempt are still in the list. The two causes have different texts, so
    // each count stays at one.
    EXPECT_EQ(NoticesWith("not used: cannot connect: Connection refused"), 1u);
    // A daemon that was not taken into use must not appear in the description.
    EXPECT_EQ(engine->Describe().find(std::to_string(deadPort)), std::string::npos);
    EXPECT_EQ(ScanAll(*engine, {Put("e", Eicar())})[0].Kind, TVerdict::vkFound);
}

// A size refusal concerns the file and not the daemon. In big1 the test file comes after 400 KiB
// of filler, beyond the 300K limit, so calling the file clean after checking only its start would
// be a false result.
TEST_F(ClamdEngineTest, AFileOverStreamMaxLengthIsNotChecked) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start({.StreamMaxLength = "300K"})) << daemon.Log();
    std::string error;
    auto engine = Open({daemon.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    std::vector<std::string> paths = {
        Put("big1", std::string(400 * 1024, 'a') + Eicar()),
        Put("small", Eicar()),
        Put("big2", std::string(2 * 1024 * 1024, 'b')),
        Put("fits", std::string(200 * 1024, 'c') + Eicar()),
    };
    for (int round = 0; round < 2; ++round) {  // the second time, the learned limit
        auto v = ScanAll(*engine, paths);
        EXPECT_EQ(v[0].Kind, TVerdict::vkNotChecked);
        EXPECT_EQ(v[0].Reason, "too large for the daemon");
        EXPECT_EQ(v[1].Kind, TVerdict::vkFound);
        EXPECT_EQ(v[2].Kind, TVerdict::vkNotChecked);
        EXPECT_EQ(v[2].Reason, "too large for the daemon");
        // At 200 KiB this one is under the limit, and finding it in the second round too shows
        // that the learned limit is not set too low.
        EXPECT_EQ(v[3].Kind, TVerdict::vkFound);
    }
    EXPECT_TRUE(notices_.empty());  // the daemon stays in use
}

// Files of 300 KiB are over the first daemon's limit of 100K and under the second's of 1M, so each
// must end up at the second, whichever daemon it was offered to first.
TEST_F(ClamdEngineTest, AFileTooLargeForOneDaemonGoesToOneWithAHigherLimit) {
    TTestDaemon small, large;
    ASSERT_TRUE(small.Start({.StreamMaxLength = "100K"})) << small.Log();
    ASSERT_TRUE(large.Start({.StreamMaxLength = "1M"})) << large.Log();
    std::string error;
    auto engine = Open({small.Unix(), large.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)  // enough that both daemons get some of each
        paths.push_back(Put("mid" + std::to_string(i), std::string(300 * 1024, 'm') + Eicar()));
    // At 2 MiB this is over both limits, so no daemon can take it. It becomes index 12, after the
    // twelve mid files, and the small one index 13.
    paths.push_back(Put("huge", std::string(2 * 1024 * 1024, 'h')));
    paths.push_back(Put("small", Eicar()));
    auto v = ScanAll(*engine, paths);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i].Kind, TVerdict::vkFound) << paths[i] << ": " << v[i].Reason;
    EXPECT_EQ(v[12].Kind, TVerdict::vkNotChecked);
    EXPECT_EQ(v[12].Reason, "too large for the daemon");
    EXPECT_EQ(v[13].Kind, TVerdict::vkFound);
    EXPECT_TRUE(notices_.empty());
}

// Stands in for the in-process engine behind the daemons: it finds a marker in
// the file's first bytes and records what it was given.
class TMarkerEngine : public TEngine {
public:
    std::string Describe() const override { return "marker"; }
    unsigned Concurrency() const override { return 1; }
    std::unique_ptr<TEngineSession> OpenSession(std::string&) override {
        // The session refers back to its engine to count scans, so the engine must outlive it.
        struct TSession : TEngineSession {
            TMarkerEngine& engine;
            explicit TSession(TMarkerEngine& e) : engine(e) {}
            TVerdict Scan(const TScanFile& file) override {
                engine.scanned_ += 1;
                char head[6] = {};
                TVerdict v;
                // pread reads from offset 0 whatever position an earlier reader left the
                // descriptor at. A file shorter than six bytes fails the length test and counts as
                // clean.
                v.Kind = pread(file.Fd, head, 6, 0) == 6 && std::string(head, 6) == "MARKER" ? TVerdict::vkFound
                                                                                             : TVerdict::vkClean;
                v.Name = v.Kind == TVerdict::vkFound ? "Marker" : "";
                return v;
            }
        };
        return std::make_unique<TSession>(*this);
    }
    // Atomic because the workers' sessions can scan at the same time.
    std::atomic<int> scanned_{0};
};

// Checks both ways a file reaches the fallback: it is too large for the daemon, or the daemon is
// gone.
TEST_F(ClamdEngineTest, WhatTheDaemonsCannotCheckGoesToTheFallback) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start({.StreamMaxLength = "300K"})) << daemon.Log();
    auto marker = std::make_shared<TMarkerEngine>();
    fallback_ = marker;
    std::string error;
    auto engine = Open({daemon.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    std::vector<std::string> paths = {
        Put("big", "MARKER" + std::string(400 * 1024, 'a')),
        Put("small", Eicar()),
    };
    auto v = ScanAll(*engine, paths);
    EXPECT_EQ(v[0].Kind, TVerdict::vkFound);
    EXPECT_EQ(v[0].Name, "Marker");
    EXPECT_EQ(v[1].Name, "Test.Eicar.UNOFFICIAL");
    // Only the big file came here; the small one was settled by the daemon.
    EXPECT_EQ(marker->scanned_, 1);
    // With the daemon gone, everything is scanned in-process.
    daemon.Kill();
    v = ScanAll(*engine, paths);
    EXPECT_EQ(v[0].Kind, TVerdict::vkFound);
    EXPECT_EQ(v[1].Kind, TVerdict::vkClean);  // the marker engine knows no EICAR
    // The second pass sends both files here, which makes 1 + 2 = 3 scans in all.
    EXPECT_EQ(marker->scanned_, 3);
    EXPECT_EQ(NoticesWith("dropped"), 1u);
}

// A reply that breaks the protocol must never become a verdict, even when it contains "stream:
// OK". Each case gives the fake daemon one fixed answer and checks the notice and the reason that
// follow.
TEST_F(ClamdEngineTest, GarbageOrSilenceIsNeverAResult) {
    using TAnswer = TFakeClamd::TAnswer;
    struct {
        const char* what;
        // Texts with an explicit length keep their zero bytes: "stream: OK" is 10 characters and
        // 11 with its end mark, and the double reply is twice 13 and one, or 28. Without the
        // length the string would stop at the first zero.
        TAnswer answer;
        const char* notice;
        // Null where only the kind of verdict is checked.
        const char* reason;
    } cases[] = {
        {"garbage",
         {std::string("HTTP/1.1 200 OK\r\n\r\nhello", 25), true, true},
         "dropped: unexpected reply: HTTP/1.1 200 OK\\x0d\\x0a\\x0d\\x0ahello",
         "no daemon left to check it"},
        {"no id",
         {std::string("stream: OK", 11), true},
         "dropped: unexpected reply: stream: OK",
         "no daemon left to check it"},
        {"two",
         {std::string("2: stream: OK\0"
                      "3: stream: OK",
                      28),
          true},
         "dropped: the daemon sent more than one reply",
         "no daemon left to check it"},
        // A daemon that cuts its reply short but answers PING stays for a file's
        // second try, and goes after three such ends in a row.
        {"cut short",
         {"2: stream: O", true, true},
         "dropped: could not check 3 files in a row: the daemon closed",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that the counts below belong to this case alone. The engine of the previous
        // case is already destroyed, so nothing else is adding lines.
        notices_.clear();
        std::string socket = dir_ + "/fake.sock";
        // Declared before the engine, so it is destroyed after it and is still there while the
        // engine closes its sessions.
        TFakeClamd fake(socket, [&](const std::string&) { return c.answer; });
        std::string error;
        auto engine = Open({TTestDaemon::Parse(socket)}, error);
        ASSERT_TRUE(engine) << error;
        auto v = ScanAll(*engine, {Put("e", Eicar()), Put("c", "clean")});
        for (const TVerdict& verdict : v) {
            EXPECT_EQ(verdict.Kind, TVerdict::vkNotChecked);
            if (c.reason) {
                EXPECT_EQ(verdict.Reason, c.reason);
            }
        }
        EXPECT_EQ(NoticesWith(c.notice), 1u) << (notices_.empty() ? "" : notices_[0]);
    }
    // Silent from the start, it may have a full queue: waited for, then not used.
    std::string socket = dir_ + "/silent.sock";
    TFakeClamd silent(socket, [](const std::string&) { return TAnswer{"stream: OK"}; });
    silent.Silence();
    // Must be set before Open. The fixture's default of 60 s would allow a far longer wait for the
    // silent daemon.
    giveUpMs_ = 3000;
    std::string error;
    EXPECT_FALSE(Open({TTestDaemon::Parse(socket)}, error));
    EXPECT_EQ(NoticesWith(socket + " not used: no reply within 2 s"), 1u) << (notices_.empty() ? "" : notices_[0]);
}

// Uses options of its own instead of the fixture's Open, to bring the connect limit down to one
// second.
TEST_F(ClamdEngineTest, AConnectThatHangsTimesOut) {
    // A listener whose queue is full and never accepted: the handshake of one
    // more connection never completes.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    // The address was bound with port 0, so the kernel chose a free port; this reads back which
    // one.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that connect returns at once even for those that find the queue full.
        // Four are more than a backlog of 0 can hold.
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        connect(fillers.back(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    // Gives the handshakes time to fill the queue before the engine tries its own connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    TClamdOptions options;
    options.Daemons = {TTestDaemon::Parse(address)};
    options.Times.ConnectMs = 1000;
    options.Notice = [this](const std::string& line) { notices_.push_back(line); };
    std::string error;
    EXPECT_FALSE(TClamdEngine::Open(std::move(options), error));
    EXPECT_EQ(NoticesWith("Daemon " + address + " not used: connect timed out"), 1u)
        << (notices_.empty() ? "" : notices_[0]);
    for (int fd : fillers) close(fd);
    close(listener);
}

// A paused process keeps its sockets open, so no connection breaks and only the missing answers
// give it away. The test then wakes the daemon and checks that it is used again.
TEST_F(ClamdEngineTest, ADaemonStoppedMidScanIsDroppedAndRejoinsWhenContinued) {
    TTestDaemon stopped, good;
    ASSERT_TRUE(stopped.Start({.Extra = "LogClean yes\n"})) << stopped.Log();
    ASSERT_TRUE(good.Start()) << good.Log();
    std::string error;
    auto engine = Open({stopped.Unix(), good.Unix()}, error);
    ASSERT_TRUE(engine) << error;
    auto paths = Tree(300);
    // Its files in flight get no reply, nor its sessions an answer to PING: it
    // is dropped (not timed out) and those files go to the other.
    auto v = ScanAll(*engine, paths, [&](size_t done) {
        if (done == 30) stopped.Pause();
    });
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].Kind, i % 10 == 3 ? TVerdict::vkFound : TVerdict::vkClean) << paths[i] << v[i].Reason;
    EXPECT_EQ(NoticesWith(stopped.SocketPath() + " dropped: no answer to PING within 2 s"), 1u)
        << (notices_.empty() ? "" : notices_[0]);
    // Continued, it answers its keeper's probe and takes files again. The probes
    // come at most 30 s apart, each taking up to a connect and an accept time:
    // on a loaded machine several may pass first.
    stopped.Resume();
    // Waits for at most 1200 times 100 ms, or two minutes, and ends as soon as the notice is
    // there.
    for (int i = 0; i < 1200 && NoticesWith(stopped.SocketPath() + " answers again") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(NoticesWith(stopped.SocketPath() + " answers again: ClamAV 1."), 1u) << Notices();
    // The first scan already added to this count, so the second is measured as a difference: more
    // than 20 of its 300 files must go to the daemon that came back.
    size_t before = stopped.Streams();
    v = ScanAll(*engine, paths);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].Kind, i % 10 == 3 ? TVerdict::vkFound : TVerdict::vkClean) << paths[i];
    EXPECT_GT(stopped.Streams(), before + 20);
}

}  // namespace

namespace {

// Checks how the daemons are chosen from the command line, the database option and a clamd
// configuration file. The test passes configuration files of its own, so the result does not
// depend on the machine's setup.
TEST(ClamdChoice, PicksNamedDaemonsOrTheLocalOneThatAnswers) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    std::string dir = MakeTempDir("vtclamdchoice");
    // The first file names the running daemon's socket, the second a socket that does not exist.
    std::string live = dir + "/live.conf", dead = dir + "/dead.conf";
    WriteFile(live, "LocalSocket " + daemon.SocketPath() + "\n");
    WriteFile(dead, "LocalSocket " + dir + "/gone.sock\n");
    // In the last case one argument holds two addresses and the other holds one; they come out as
    // three, in the order given. Named daemons win even with a database given and a dead local
    // daemon.
    struct {
        std::vector<std::string> given;
        bool databases;
        std::string config;
        std::vector<std::string> chosen;
    } cases[] = {
        {{}, false, live, {daemon.SocketPath()}},
        {{}, true, live, {}},   // /d: means in-process
        {{}, false, dead, {}},  // nothing answers: in-process
        {{"h1:3310,/x.sock", "h2:1"}, true, dead, {"h1:3310", "/x.sock", "h2:1"}},
    };
    for (const auto& c : cases) {
        TDaemonChoice choice;
        std::string error;
        // Finding no daemon is still a success: the empty list is what stands for scanning
        // in-process.
        ASSERT_TRUE(ChooseDaemons(c.given, c.databases, choice, error, c.config)) << error;
        std::vector<std::string> texts;
        for (auto& d : choice.Daemons) texts.push_back(d.Text);
        EXPECT_EQ(texts, c.chosen);
    }
    TDaemonChoice daemons;
    std::string error;
    // The error must quote the word that is not an address, so that the user can find it.
    EXPECT_FALSE(ChooseDaemons({"nonsense"}, false, daemons, error, live));
    EXPECT_NE(error.find("nonsense"), std::string::npos);
    // A lone comma names no daemon. That is an error too, and does not fall back to the live local
    // one.
    EXPECT_FALSE(ChooseDaemons({","}, false, daemons, error, live));
    // A local daemon that takes the connection and does not answer is told in
    // one line; one that is not there (no daemon running) needs no word.
    std::string silentSocket = dir + "/silent.sock", silentConf = dir + "/silent.conf";
    TFakeClamd silent(silentSocket, [](const std::string&) { return TFakeClamd::TAnswer{"stream: OK"}; });
    silent.Silence();
    WriteFile(silentConf, "LocalSocket " + silentSocket + "\n");
    ASSERT_TRUE(ChooseDaemons({}, false, daemons, error, silentConf));
    EXPECT_TRUE(daemons.Daemons.empty());
    EXPECT_EQ(daemons.Notice, "The local daemon (" + silentSocket + ") does not answer: the signatures load here.");
    // The same choice object is used again after a call that set its notice, so this also checks
    // that an old notice does not remain.
    ASSERT_TRUE(ChooseDaemons({}, false, daemons, error, dead));
    EXPECT_TRUE(daemons.Notice.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
