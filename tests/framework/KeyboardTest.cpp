// The keyboard buffer over a pipe: reading without waiting, taking keys, and
// handing a scanner that reads its terminal the next key as typed.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <string>

#include "platform/base/KeyCodes.h"
#include "platform/input/Mouse.h"
#include "platform/input/TKeyboard.h"

namespace {
class KeyboardTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds_), 0);
        TKeyboard::Init(fds_[0]);
    }
    void TearDown() override {
        TKeyboard::Done();
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ASSERT_TRUE(TKeyboard::ReadAvailable());
    }
    uint16_t NextKey() {
        TEvent ev;
        TKeyboard::GetKeyEvent(ev);
        return ev.What == evKeyDown ? ev.KeyDown.KeyCode : 0;
    }
    // What a scanner reading its terminal gets: every key up to the stop key.
    std::string Tick() {
        TKeyboard::DropMouseEvents();
        std::string out;
        while (TKeyboard::TakeKeyBytesUnless(kbEsc, out)) {
        }
        return out;
    }
    int fds_[2] = {-1, -1};
};

TEST_F(KeyboardTest, ReadsAndTakesKeysWithoutWaiting) {
    EXPECT_TRUE(TKeyboard::ReadAvailable());  // nothing there: returns at once
    EXPECT_FALSE(TKeyboard::HasEvents());
    Type("a\x1b[A\x1b[13;3~");
    EXPECT_EQ(NextKey(), 0x1E61);
    EXPECT_EQ(NextKey(), kbUp);
    EXPECT_EQ(NextKey(), kbAltF3);
    EXPECT_EQ(NextKey(), 0);
    EXPECT_EQ(TKeyboard::PendingTimeoutMs(), -1);
}

TEST_F(KeyboardTest, EndOfInputIsReported) {
    Type("q");
    close(fds_[1]);
    fds_[1] = -1;
    EXPECT_FALSE(TKeyboard::ReadAvailable());
    EXPECT_EQ(NextKey(), 0x1071);  // what came before the end is kept
}

TEST_F(KeyboardTest, LoneEscArrivesOnceItsTimeHasPassed) {
    Type("\x1b");
    EXPECT_EQ(NextKey(), 0);
    int wait = TKeyboard::PendingTimeoutMs();
    EXPECT_GE(wait, 0);
    EXPECT_LE(wait, 50);
    poll(nullptr, 0, wait + 1);  // as the event loop sleeps until the deadline
    EXPECT_TRUE(TKeyboard::ReadAvailable());
    EXPECT_EQ(NextKey(), kbEsc);
    EXPECT_EQ(TKeyboard::PendingTimeoutMs(), -1);
}

TEST_F(KeyboardTest, MouseEventsAreTakenApartFromKeys) {
    Type("a\x1b[<0;3;2M");
    TEvent ev;
    TKeyboard::GetMouseEvent(ev);
    EXPECT_EQ(ev.What, evMouseDown);
    EXPECT_EQ(ev.Mouse.Where, TPoint(2, 1));
    TKeyboard::GetMouseEvent(ev);
    EXPECT_EQ(ev.What, evNothing);
    EXPECT_EQ(NextKey(), 0x1E61);
}

TEST_F(KeyboardTest, KeysAreHandedOnOneAtATimeInOrderUpToTheStopKey) {
    Type("ab");
    EXPECT_EQ(NextKey(), 0x1E61);  // a character of the scanner's output took a
    Type("c\x1b[Ad");
    std::string out;
    EXPECT_TRUE(TKeyboard::TakeKeyBytesUnless(kbEsc, out));
    EXPECT_EQ(out, "b");
    EXPECT_TRUE(TKeyboard::TakeKeyBytesUnless(kbEsc, out));
    EXPECT_EQ(out, "bc");
    EXPECT_EQ(Tick(), "\x1b[Ad");
    EXPECT_FALSE(TKeyboard::HasKeys());
    EXPECT_FALSE(TKeyboard::TakeKeyBytesUnless(kbEsc, out));
}

TEST_F(KeyboardTest, ForwardedKeysAreTheBytesTyped) {
    Type("\x1b[15~\x1bx\xd0\x90\x1b");
    poll(nullptr, 0, 60);
    ASSERT_TRUE(TKeyboard::ReadAvailable());
    // The lone Esc is the stop key: it is kept for the video hook, never forwarded.
    EXPECT_EQ(Tick(), "\x1b[15~\x1bx\xd0\x90");
    TEvent ev;
    TKeyboard::GetKeyEvent(ev);
    EXPECT_EQ(ev.KeyDown.KeyCode, kbEsc);
}

TEST_F(KeyboardTest, MouseEventsAreDroppedAtATick) {
    Type("\x1b[<0;3;2Mz");
    TKeyboard::DropMouseEvents();
    TEvent ev;
    TKeyboard::GetMouseEvent(ev);
    EXPECT_EQ(ev.What, evNothing);
    EXPECT_EQ(Tick(), "z");
}

TEST_F(KeyboardTest, TheStopKeysWaitCountsFromItsArrivalOrTheRunsStart) {
    EXPECT_EQ(TKeyboard::KeyWaitMs(kbEsc), -1);
    Type("k\x1b");
    poll(nullptr, 0, 60);
    ASSERT_TRUE(TKeyboard::ReadAvailable());  // the lone Esc is decided
    poll(nullptr, 0, 100);
    EXPECT_GE(TKeyboard::KeyWaitMs(kbEsc), 100);
    TKeyboard::StartRun();
    EXPECT_LT(TKeyboard::KeyWaitMs(kbEsc), 100);
    TEvent ev;
    EXPECT_TRUE(TKeyboard::TakeKey(kbEsc, ev));
    EXPECT_EQ(ev.KeyDown.KeyCode, kbEsc);
    EXPECT_EQ(TKeyboard::KeyWaitMs(kbEsc), -1);
    EXPECT_EQ(NextKey(), 0x256B);  // k stays
    TKeyboard::Inject(ev);
    TKeyboard::DropAll();
    EXPECT_FALSE(TKeyboard::HasEvents());
}

TEST_F(KeyboardTest, InjectedKeysForwardBytesOfTheirCharacter) {
    struct {
        uint16_t Code;
        std::string Raw, Forwarded;
    } cases[] = {
        {kbEnter, "", "\r"},  {0x1071, "", "q"},
        {kbBack, "", "\x7f"}, {0x0080, "", "\xd0\x90"},  // code page 866 to what the terminal would send
        {kbF1, "", ""},       {kbF1, "\x1bOP", "\x1bOP"},
    };
    for (const auto& c : cases) {
        TEvent ev;
        ev.What = evKeyDown;
        ev.KeyDown.KeyCode = c.Code;
        TKeyboard::Inject(ev, c.Raw);
        EXPECT_EQ(Tick(), c.Forwarded) << std::hex << c.Code;
        TKeyboard::DropAll();
    }
}

TEST_F(KeyboardTest, BufferKeepsTheNewestWhenFull) {
    Type(std::string(5000, 'a') + "z");
    int n = 0;
    uint16_t last = 0;
    for (uint16_t k; (k = NextKey()) != 0; ++n) last = k;
    EXPECT_EQ(n, 4096);
    EXPECT_EQ(last, 0x2C7A);
}

TEST(MouseTest, HidingNests) {
    EXPECT_TRUE(MouseVisible());
    HideMouse();
    HideMouse();
    ShowMouse();
    EXPECT_FALSE(MouseVisible());
    ShowMouse();
    EXPECT_TRUE(MouseVisible());
    ShowMouse();  // one show too many does not hide it at the next hide
    HideMouse();
    EXPECT_FALSE(MouseVisible());
    ShowMouse();
    EXPECT_TRUE(MouseVisible());
}
}  // namespace
