// The parts of the daemon client that need no daemon: addresses, replies, and
// finding the local daemon's socket.
#include <gtest/gtest.h>

#include "virotrap/TClamdAddress.h"
#include "virotrap/TClamdEngine.h"
#include "virotrap/TClamdReply.h"
#include "support/ClamdTestDaemon.h"

// Checks, with no daemon running, how text becomes a socket or host address, a list of them or the
// local daemon's socket path, and how a reply line becomes a kind with a name or a message. The
// larger tests are tables: a row holds an input with its whole expected result, and SCOPED_TRACE
// puts the input into a failure's report. The tests share no state, and the one on the config
// writes to a temporary folder of its own.
TEST(ClamdAddress, ParsesSocketPathsAndHostPorts) {
    // Ports run from 1 to 65535: the rows hold both ends and the first value past each, 0 and
    // 65536. An IPv6 host needs brackets, as the port's colon in ::1:3310 cannot be told from the
    // address's own; Host comes back without them. Where ok is false the last three fields are not
    // compared.
    struct {
        const char* text;
        bool ok;
        TClamdAddress::TKind kind;
        const char* pathOrHost;
        unsigned port;
    } cases[] = {
        {"/var/run/clamav/clamd.ctl", true, TClamdAddress::akUnix, "/var/run/clamav/clamd.ctl", 0},
        {"./clamd.sock", true, TClamdAddress::akUnix, "./clamd.sock", 0},
        {"scan1.example.org:3310", true, TClamdAddress::akTcp, "scan1.example.org", 3310},
        {"127.0.0.1:1", true, TClamdAddress::akTcp, "127.0.0.1", 1},
        {"[::1]:65535", true, TClamdAddress::akTcp, "::1", 65535},
        {"host", false, {}, "", 0},
        {"host:", false, {}, "", 0},
        {":3310", false, {}, "", 0},
        {"host:0", false, {}, "", 0},
        {"host:65536", false, {}, "", 0},
        {"host:33a", false, {}, "", 0},
        {"::1:3310", false, {}, "", 0},
        {"[::1]3310", false, {}, "", 0},
        {"", false, {}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TClamdAddress a;
        std::string error;
        ASSERT_EQ(ParseClamdAddress(c.text, a, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find("HOST:PORT"), std::string::npos);
            continue;
        }
        EXPECT_EQ(a.Kind, c.kind);
        EXPECT_EQ(c.kind == TClamdAddress::akUnix ? a.Path : a.Host, c.pathOrHost);
        EXPECT_EQ(a.Port, c.port);
        EXPECT_EQ(a.Text, c.text);
    }
    TClamdAddress a;
    std::string error;
    // 201 characters with the slash, more than sun_path of a sockaddr_un holds (108 bytes on
    // Linux).
    EXPECT_FALSE(ParseClamdAddress("/" + std::string(200, 'x'), a, error));
    EXPECT_NE(error.find("too long"), std::string::npos);
}

TEST(ClamdAddress, ListsSplitOnCommas) {
    std::vector<TClamdAddress> list;
    std::string error;
    // Empty items are skipped, and the next call appends instead of clearing: two addresses from
    // this text and one from the second make three.
    ASSERT_TRUE(ParseClamdAddressList("/run/a.sock,,h:1,", list, error));
    ASSERT_TRUE(ParseClamdAddressList("h2:2", list, error));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Path, "/run/a.sock");
    EXPECT_EQ(list[1].Host, "h");
    EXPECT_EQ(list[2].Port, 2u);
    EXPECT_FALSE(ParseClamdAddressList("h:1,bad", list, error));
    EXPECT_NE(error.find("bad"), std::string::npos);
}

TEST(ClamdAddress, LocalSocketComesFromTheConfig) {
    std::string dir = clamdtest::MakeTempDir("vtclamdconf");
    std::string conf = dir + "/clamd.conf";
    clamdtest::WriteFile(conf,
                         "# LocalSocket /commented/out\n"
                         "FixStaleSocket true\n"
                         "LocalSocketGroup clamav\n"
                         "LocalSocket   /srv/clamd/one.ctl  \n");
    // LocalSocketGroup must not pass for LocalSocket, so the keyword is compared whole, and the
    // blanks around the value are dropped.
    EXPECT_EQ(LocalClamdSocket(conf), "/srv/clamd/one.ctl");
    // Without a LocalSocket line only a default that is really a socket counts.
    clamdtest::WriteFile(conf, "TCPSocket 3310\n");
    std::string fallback = LocalClamdSocket(conf);
    EXPECT_TRUE(fallback.empty() || fallback == "/var/run/clamav/clamd.ctl" || fallback == "/run/clamav/clamd.ctl");
    std::filesystem::remove_all(dir);
}

TEST(ClamdReply, IsReadStrictly) {
    using R = TClamdReply;
    // id is the number of the request being answered; with 0 the reply is expected to carry no
    // number.
    struct {
        const char* reply;
        unsigned id;
        R::TKind kind;
        const char* nameOrMessage;
    } cases[] = {
        {"3: stream: OK", 3, R::rkClean, ""},
        {"stream: OK", 0, R::rkClean, ""},
        {"3: stream: Win.Test.EICAR_HDB-1 FOUND", 3, R::rkFound, "Win.Test.EICAR_HDB-1"},
        {"1: INSTREAM size limit exceeded. ERROR", 1, R::rkTooLarge, "INSTREAM size limit exceeded."},
        {"2: stream: Can't allocate memory ERROR", 2, R::rkError, "Can't allocate memory"},
        {"2: stream: OK", 3, R::rkMalformed, "2: stream: OK"},  // not our request
        {"stream: OK", 3, R::rkMalformed, "stream: OK"},        // no id in a session
        {"3: stream: OK ", 3, R::rkMalformed, "3: stream: OK "},
        {"3: stream:  FOUND", 3, R::rkMalformed, "3: stream:  FOUND"},
        {"3: stream: FOUND", 3, R::rkMalformed, "3: stream: FOUND"},
        {"3: OK", 3, R::rkMalformed, "3: OK"},
        {"3:  ERROR", 3, R::rkMalformed, "3:  ERROR"},
        {"HTTP/1.1 400 Bad Request", 3, R::rkMalformed, "HTTP/1.1 400 Bad Request"},
        {"3: stream: A\nB FOUND", 3, R::rkMalformed, "3: stream: A\\x0aB FOUND"},
        {"", 3, R::rkMalformed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        R r = ParseClamdReply(c.reply, c.id);
        EXPECT_EQ(r.Kind, c.kind);
        // A malformed reply comes back whole as the message, with a newline byte written out as
        // \x0a.
        EXPECT_EQ(c.kind == R::rkFound ? r.Name : r.Message, c.nameOrMessage);
    }
}
