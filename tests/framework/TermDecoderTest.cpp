// The terminal input decoder: byte strings, with the times they arrive, against
// the events they make.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/input/TTermDecoder.h"

namespace {
// One event as text: "key 3B00", "key 6A00 s08", "down 9,4 b1", "down 9,4 b1 dbl".
std::string Describe(const TEvent& ev) {
    char text[64];
    if (ev.What == evKeyDown) {
        int n = std::snprintf(text, sizeof text, "key %04X", ev.KeyDown.KeyCode);
        // Written over the NUL that ended the first part, and only when some shift bit is set. An
        // expected "key 1E61" therefore also asserts that no shift state was reported.
        if (ev.KeyDown.ShiftState) std::snprintf(text + n, sizeof text - size_t(n), " s%02X", ev.KeyDown.ShiftState);
        return text;
    }
    const char* kind = ev.What == evMouseDown    ? "down"
                       : ev.What == evMouseUp    ? "up"
                       : ev.What == evMouseMove  ? "move"
                       : ev.What == evMouseWheel ? (ev.Mouse.Wheel < 0 ? "wheel-up" : "wheel-down")
                                                 : "?";
    // The button number is what is still held after the event, not what changed: releasing the
    // left button while the right is down reads "up 2,2 b2".
    std::snprintf(text, sizeof text, "%s %d,%d b%d%s", kind, ev.Mouse.Where.X, ev.Mouse.Where.Y, ev.Mouse.Buttons,
                  ev.Mouse.Double ? " dbl" : "");
    return text;
}

// The time is simulated and handed to the decoder with the bytes, so the tests neither sleep nor
// depend on the machine's speed.
struct TChunk {
    std::string Bytes;
    uint64_t AtMs;
};

// Feeds the chunks at their times, taking the events ready after each, then the
// events ready at drainMs.
std::vector<std::string> Decode(TTermDecoder& d, const std::vector<TChunk>& chunks, uint64_t drainMs,
                                std::vector<std::string>* raws = nullptr) {
    std::vector<std::string> out;
    TDecodedInput in;
    // Next is called until it has nothing more to give at this time. The raw bytes are collected
    // in step with the events, so equal indexes belong together.
    auto take = [&](uint64_t now) {
        while (d.Next(in, now)) {
            out.push_back(Describe(in.Event));
            if (raws) raws->push_back(in.Raw);
        }
    };
    for (const TChunk& c : chunks) {
        d.Feed(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size(), c.AtMs);
        take(c.AtMs);
    }
    // With drainMs equal to the last chunk's time, nothing gets extra time to expire; a later
    // value lets held input be decided by its timeout.
    take(drainMs);
    return out;
}

// The X10 form sends three bytes, each raised by 32, with coordinates counted from 1. X10(0, 9, 4)
// thus ends in a space (32), '*' (33 + 9 = 42) and '%' (33 + 4 = 37).
std::string X10(int code, int x, int y) {
    return std::string("\x1b[M") + char(32 + code) + char(33 + x) + char(33 + y);
}

// In the expected key codes the low byte is the character, if there is one: 1E61 carries 61, 'a'.
// In the shift state 02 is Shift, 04 Ctrl and 08 Alt. The modifier number in a sequence is one
// more than its own bit sum (Shift 1, Alt 2, Ctrl 4), so 7 means 6, Alt with Ctrl, and is reported
// as s0C.
struct TCase {
    std::string Bytes;
    std::vector<std::string> Events;
};

// Complete input: decided at once, without waiting for a timeout.
const TCase kComplete[] = {
    // Plain and control keys.
    {"a", {"key 1E61"}},
    {"A~ ", {"key 1E41", "key 297E", "key 3920"}},
    {"\r\n\t", {"key 1C0D", "key 1C0D", "key 0F09"}},
    {"\x7f\x08", {"key 0E08", "key 0E08"}},
    {"\x01\x18\x1a", {"key 1E01 s04", "key 2D18 s04", "key 2C1A s04"}},
    {"\x1b[Z", {"key 0F00 s02"}},
    // F1..F12 in the xterm, vt220, rxvt and Linux console forms.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", {"key 3B00", "key 3C00", "key 3D00", "key 3E00"}},
    {"\x1b[P\x1b[S", {"key 3B00", "key 3E00"}},
    {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {"key 3B00", "key 3C00", "key 3D00", "key 3E00", "key 3F00"}},
    {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {"key 4000", "key 4100", "key 4200", "key 4300", "key 4400"}},
    {"\x1b[23~\x1b[24~", {"key 8500", "key 8600"}},
    {"\x1b[[A\x1b[[B\x1b[[E", {"key 3B00", "key 3C00", "key 3F00"}},
    // Modified function keys.
    {"\x1b[1;2P\x1bO2P\x1b[1;2S", {"key 5400 s02", "key 5400 s02", "key 5700 s02"}},
    {"\x1b[17;2~\x1b[29~\x1b[25~", {"key 5900 s02", "key 5900 s02", "key 5600 s02"}},
    {"\x1b[15;5~\x1b[15^\x1b[21;5~", {"key 6200 s04", "key 6200 s04", "key 6700 s04"}},
    {"\x1b[13;3~\x1b[1;3R\x1b[1;3P", {"key 6A00 s08", "key 6A00 s08", "key 6800 s08"}},
    {"\x1b[1;7P", {"key 6800 s0C"}},
    {"\x1b[23;2~", {"key 8500 s02"}},
    // Cursor and editing keys in CSI, SS3 and "number ~" forms.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {"key 4800", "key 5000", "key 4D00", "key 4B00"}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {"key 4800", "key 5000", "key 4D00", "key 4B00"}},
    {"\x1b[H\x1b[F\x1bOH\x1bOF", {"key 4700", "key 4F00", "key 4700", "key 4F00"}},
    {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {"key 4700", "key 4F00", "key 4700", "key 4F00"}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"key 5200", "key 5300", "key 4900", "key 5100"}},
    // Ctrl and Shift with them.
    {"\x1b[1;5D\x1b[1;5C\x1bOd\x1bOc", {"key 7300 s04", "key 7400 s04", "key 7300 s04", "key 7400 s04"}},
    {"\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~", {"key 7700 s04", "key 7500 s04", "key 8400 s04", "key 7600 s04"}},
    {"\x1b[2;5~\x1b[3;5~\x1b[3^", {"key 0400 s04", "key 0600 s04", "key 0600 s04"}},
    {"\x1b[2;2~\x1b[3;2~\x1b[2$", {"key 0500 s02", "key 0700 s02", "key 0500 s02"}},
    {"\x1b[1;2A\x1b[a\x1b[1;5A", {"key 4800 s02", "key 4800 s02", "key 4800 s04"}},
    // Alt by an ESC prefix.
    {"\x1bx\x1bH\x1b"
     "1\x1b ",
     {"key 2D00 s08", "key 2300 s08", "key 7800 s08", "key 0200 s08"}},
    {"\x1b.\x1b\r\x1b\x7f", {"key 342E s08", "key 1C0D s08", "key 0E08 s08"}},
    {"\x1b\x1b[13~\x1b\x1b[A\x1b\x1bOP", {"key 6A00 s08", "key 4800 s08", "key 6800 s08"}},
    {"\x1b\x1bx", {"key 011B s08", "key 2D78"}},
    {"\x1b\x1b\x1b[A", {"key 011B s08", "key 4800"}},
    // Alt by an 8-bit meta byte: bytes that cannot be UTF-8.
    {"\xf8\xc1\xff", {"key 2D00 s08", "key 1E00 s08", "key 0E08 s08"}},
    {"\xe1"
     "b",
     {"key 1E00 s08", "key 3062"}},
    {"\x80\xbf", {"key 353F s08"}},
    {"\xed\xa0\x80", {"key 3200 s08", "key 0200 s08"}},  // a surrogate: each byte meta
    // UTF-8 letters of code page 866; others are typed as the replacement '?'.
    {"\xd0\x90\xd1\x8f\xd0\x81", {"key 0080", "key 00EF", "key 00F0"}},
    {"\xd0\xb0\xd1\x80", {"key 00A0", "key 00E0"}},
    {"\xe2\x82\xac\xf0\x9f\x98\x80\xc3\xa9", {"key 353F", "key 353F", "key 353F"}},
    {"a\xc3\xa9\xd0\xb6"
     "b",
     {"key 1E61", "key 353F", "key 00A6", "key 3062"}},
    {"\x1b\xc3\xa9", {"key 353F s08"}},
    {"\x1b\xd0\xb6", {"key 00A6 s08"}},
    // Mouse, SGR reports (1-based on the wire, 0-based cells).
    {"\x1b[<0;10;5M\x1b[<32;12;6M\x1b[<0;12;6m", {"down 9,4 b1", "move 11,5 b1", "up 11,5 b0"}},
    {"\x1b[<2;1;1M\x1b[<2;1;1m", {"down 0,0 b2", "up 0,0 b0"}},
    {"\x1b[<0;3;3M\x1b[<2;3;3M\x1b[<0;3;3m", {"down 2,2 b1", "down 2,2 b3", "up 2,2 b2"}},
    {"\x1b[<64;5;5M\x1b[<65;5;5M", {"wheel-up 4,4 b0", "wheel-down 4,4 b0"}},
    {"\x1b[<0;3;3M\x1b[<65;3;3M\x1b[<0;3;3m", {"down 2,2 b1", "wheel-down 2,2 b1", "up 2,2 b0"}},
    {"\x1b[<66;5;5M\x1b[<67;5;5M\x1b[<35;3;3M\x1b[<128;1;1M", {}},  // sideways wheel, bare motion, extra buttons
    {"\x1b[<0;1M\x1b[<0;0;0M", {}},                                 // malformed
    // Mouse, X10 reports.
    {X10(0, 9, 4) + X10(32, 10, 4) + X10(3, 10, 4), {"down 9,4 b1", "move 10,4 b1", "up 10,4 b0"}},
    {X10(64, 1, 1) + X10(3, 1, 1) + X10(35, 1, 1), {"wheel-up 1,1 b0"}},
    {std::string("\x1b[M \x10\x21") + "a", {"key 1E61"}},  // position below the offset
    // Unknown and silent sequences are consumed whole.
    {"\x1b[?1;2c\x1b[I\x1b[O\x1b[99~\x1b[5 q\x1bOE\x1b[E", {}},
    {"\x1b[1;2;3;4;5;6;7;8;9;10X\x1b[12;40R!", {"key 0221"}},  // R: a position reply,
    {"\x1b[200~hi\x1b[201~", {"key 2368", "key 1769"}},
    {"\x1b[999999999999999~\x1b[1;99999999999A", {"key 4800"}},
    {"\x1b[1;\x01", {"key 1E01 s04"}},  // broken off by a control byte
    {"\x1bOx\x1bOM\x1bOk", {"key 0938", "key 1C0D", "key 0D2B"}},
    {std::string("\0", 1), {}},
};

TEST(TermDecoderTest, DecodesCompleteInputAtOnce) {
    for (const TCase& c : kComplete) {
        // A new decoder for each case keeps held buttons, a recent click or a half-read sequence
        // from leaking into the next.
        TTermDecoder d;
        // Feeding and draining both happen at time 0, so no timeout can help a case along.
        // PrintToString escapes the control bytes, which keeps a failure message from steering the
        // terminal it is printed on.
        EXPECT_EQ(Decode(d, {{c.Bytes, 0}}, 0), c.Events) << "input: " << testing::PrintToString(c.Bytes);
        // -1 says that nothing is held back, so a sequence that was consumed silently is also
        // known to be finished.
        EXPECT_EQ(d.PendingTimeoutMs(0), -1) << testing::PrintToString(c.Bytes);
    }
}

TEST(TermDecoderTest, SequencesSplitAcrossReadsJoin) {
    // One of each kind that spans several bytes: a modified function key, an SGR mouse report, a
    // two-byte letter, an arrow with an ESC prefix, an X10 report and Alt with a letter.
    const std::string all = "\x1b[15;5~\x1b[<0;10;5M\xd0\x90\x1b\x1b[A" + X10(0, 1, 2) + "\x1bx";
    const std::vector<std::string> expected = {"key 6200 s04", "down 9,4 b1", "key 0080",
                                               "key 4800 s08", "down 1,2 b1", "key 2D00 s08"};
    // Each inner position is tried, so both halves are non-empty. The second half comes 10 ms
    // after the first, well inside the 25 ms for which an unfinished start is held.
    for (size_t cut = 1; cut < all.size(); ++cut) {
        TTermDecoder d;
        EXPECT_EQ(Decode(d, {{all.substr(0, cut), 0}, {all.substr(cut), 10}}, 10), expected) << "cut at " << cut;
    }
}

// DrainMs is the time of the final drain, which may lie later than the last chunk. Name is only
// printed on failure.
struct TTimedCase {
    const char* Name;
    std::vector<TChunk> Chunks;
    uint64_t DrainMs;
    std::vector<std::string> Events;
};

// The wait runs from the first byte of a sequence, not from the latest. In the last case ESC [ 1
// arrives at 0 and ';' at 20, so by 30 the start is 30 ms old although the previous byte is only
// 10 ms old: the sequence is dropped and 'A' counts as a typed letter. Where the next chunk comes
// too late, no call is made in between, so the decoder must judge the delay from the times it is
// given.
TEST(TermDecoderTest, HeldInputIsDecidedByTime) {
    const TTimedCase cases[] = {
        {"lone Esc, not yet", {{"\x1b", 0}}, 24, {}},
        {"lone Esc at 25 ms", {{"\x1b", 0}}, 25, {"key 011B"}},
        {"ESC then a letter in time is Alt", {{"\x1b", 0}, {"x", 20}}, 1000, {"key 2D00 s08"}},
        {"ESC then a letter too late is two keys", {{"\x1b", 0}, {"x", 30}}, 30, {"key 011B", "key 2D78"}},
        {"Esc twice, apart", {{"\x1b", 0}, {"\x1b", 100}}, 150, {"key 011B", "key 011B"}},
        {"ESC ESC alone", {{"\x1b\x1b", 0}}, 25, {"key 011B s08"}},
        {"ESC [ alone is Alt-[", {{"\x1b[", 0}}, 25, {"key 1A5B s08"}},
        {"ESC O alone is Alt-O", {{"\x1bO", 0}}, 25, {"key 1800 s08"}},
        {"cut-off CSI is dropped", {{"\x1b[1;5", 0}, {"A", 100}}, 100, {"key 1E41"}},
        {"cut-off SGR mouse is dropped", {{"\x1b[<0;10", 0}}, 25, {}},
        {"cut-off X10 mouse is dropped", {{"\x1b[M ", 0}, {"b", 70}}, 70, {"key 3062"}},
        {"half a UTF-8 letter is meta", {{"\xd0", 0}}, 25, {"key 1900 s08"}},
        {"half a UTF-8 letter in time", {{"\xd0", 0}, {"\x90", 20}}, 20, {"key 0080"}},
        {"a character the code page lacks, in pieces", {{"\xf0\x9f", 0}, {"\x98\x80", 20}}, 20, {"key 353F"}},
        {"sequence start keeps its time", {{"\x1b[1", 0}, {";", 20}, {"A", 30}}, 30, {"key 1E41"}},
    };
    for (const TTimedCase& c : cases) {
        TTermDecoder d;
        EXPECT_EQ(Decode(d, c.Chunks, c.DrainMs), c.Events) << c.Name;
    }
}

TEST(TermDecoderTest, PendingTimeoutCountsDownFromTheEsc) {
    TTermDecoder d;
    EXPECT_EQ(d.PendingTimeoutMs(0), -1);
    // The letter is ready at once, while the ESC after it is held from time 100 and becomes due at
    // 125.
    d.Feed(reinterpret_cast<const uint8_t*>("a\x1b"), 2, 100);
    TDecodedInput in;
    ASSERT_TRUE(d.Next(in, 100));
    EXPECT_EQ(in.Event.KeyDown.KeyCode, 0x1E61);
    // At 120 only 20 ms have passed, so the ESC may still turn out to be the start of a sequence.
    EXPECT_FALSE(d.Next(in, 120));
    EXPECT_EQ(d.PendingTimeoutMs(100), 25);
    EXPECT_EQ(d.PendingTimeoutMs(115), 10);
    // Past the due time the answer stops at 0 instead of going negative, because -1 has its own
    // meaning: nothing is held.
    EXPECT_EQ(d.PendingTimeoutMs(170), 0);
    ASSERT_TRUE(d.Next(in, 125));
    EXPECT_EQ(in.Event.KeyDown.KeyCode, 0x011B);
    EXPECT_EQ(in.Raw, "\x1b");
    EXPECT_EQ(d.PendingTimeoutMs(125), -1);
}

TEST(TermDecoderTest, EventsKeepTheirBytes) {
    TTermDecoder d;
    std::vector<std::string> raws;
    Decode(d, {{"\x1b[15~q\x1bx\xd0\x90\x1b[<0;1;1M\x1b[I\x1b", 0}}, 50, &raws);
    EXPECT_EQ(raws, (std::vector<std::string>{"\x1b[15~", "q", "\x1bx", "\xd0\x90", "\x1b[<0;1;1M", "\x1b"}));
}

// A second press 300 ms after the first still counts and one at 301 does not. A double click uses
// up both presses, so a third press 100 ms later is single again and cannot form a pair with the
// second.
TEST(TermDecoderTest, DoubleClickIsASecondPressOnTheSameCellSoonAfter) {
    const std::string press = "\x1b[<0;5;5M", release = "\x1b[<0;5;5m";
    const TTimedCase cases[] = {
        {"soon, same cell", {{press + release, 0}, {press, 300}}, 300, {"down 4,4 b1", "up 4,4 b0", "down 4,4 b1 dbl"}},
        {"too late", {{press + release, 0}, {press, 301}}, 301, {"down 4,4 b1", "up 4,4 b0", "down 4,4 b1"}},
        {"other cell", {{press + release, 0}, {"\x1b[<0;6;5M", 100}}, 100, {"down 4,4 b1", "up 4,4 b0", "down 5,4 b1"}},
        {"other button",
         {{press + release, 0}, {"\x1b[<2;5;5M", 100}},
         100,
         {"down 4,4 b1", "up 4,4 b0", "down 4,4 b2"}},
        {"third press starts anew",
         {{press + release, 0}, {press + release, 100}, {press, 200}},
         200,
         {"down 4,4 b1", "up 4,4 b0", "down 4,4 b1 dbl", "up 4,4 b0", "down 4,4 b1"}},
        {"X10 too",
         {{X10(0, 4, 4) + X10(3, 4, 4), 0}, {X10(0, 4, 4), 100}},
         100,
         {"down 4,4 b1", "up 4,4 b0", "down 4,4 b1 dbl"}},
    };
    for (const TTimedCase& c : cases) {
        TTermDecoder d;
        EXPECT_EQ(Decode(d, c.Chunks, c.DrainMs), c.Events) << c.Name;
    }
}

TEST(TermDecoderTest, OverlongSequenceIsSkippedToItsEnd) {
    TTermDecoder d;
    // Far longer than any real sequence and split over two reads, so the skipping must carry over
    // from one Feed to the next.
    std::string digits(100000, '1');
    // 'A' is the final byte that ends the skipped sequence, so only 'b' is a key.
    EXPECT_EQ(Decode(d, {{"\x1b[" + digits.substr(0, 50000), 0}, {digits.substr(50000) + "Ab", 10}}, 10),
              std::vector<std::string>{"key 3062"});
    // Never ended: skipped until the input pauses.
    EXPECT_EQ(Decode(d, {{"\x1b[" + digits, 100}, {"b", 200}}, 200), std::vector<std::string>{"key 3062"});
}

TEST(TermDecoderTest, UndrainedEventsAreCapped) {
    TTermDecoder d;
    std::string many(3 * TTermDecoder::MaxDecoded, 'a');
    d.Feed(reinterpret_cast<const uint8_t*>(many.data()), many.size(), 0);
    // Fed when the queue is already full, so it can appear only if older events give way to newer
    // ones.
    d.Feed(reinterpret_cast<const uint8_t*>("z"), 1, 0);
    TDecodedInput in, last;
    size_t n = 0;
    while (d.Next(in, 0)) {
        ++n;
        last = in;
    }
    EXPECT_EQ(n, TTermDecoder::MaxDecoded);
    EXPECT_EQ(last.Raw, "z");  // the newest are kept
}

TEST(TermDecoderTest, GarbageNeverHangsOrHoldsInput) {
    // A fixed seed makes the byte stream the same on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // The comma operator steps the seed first and then returns its upper half. The low bits of
    // such a generator repeat after very few steps and would make the % 2 below alternate.
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    TTermDecoder d;
    uint64_t now = 0;
    TDecodedInput in;
    for (int round = 0; round < 2000; ++round) {
        std::string chunk;
        size_t len = rnd() % 64;
        for (size_t i = 0; i < len; ++i) {
            // Mostly the bytes that steer the parser.
            static const char kHot[] = "\x1b[O<;M~0123456789\xd0\xe2\xf0\x80\xbf";
            // About half the bytes come from the list and the rest are arbitrary. The size less
            // one leaves out the literal's closing NUL.
            chunk += rnd() % 2 ? kHot[rnd() % (sizeof kHot - 1)] : char(rnd() & 0xFF);
        }
        // Steps of 0 to 79 ms fall on both sides of the wait, so sequences are sometimes joined
        // across chunks and sometimes cut off by time.
        now += rnd() % 80;
        d.Feed(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), now);
        while (d.Next(in, now)) {
            EXPECT_LE(in.Raw.size(), TTermDecoder::MaxSequence + 1);  // + an Alt prefix
            EXPECT_NE(in.Event.What, evNothing);
        }
        int wait = d.PendingTimeoutMs(now);
        // A caller sleeping for this long wakes no later than the held input is due; -1 for
        // nothing held passes as well.
        EXPECT_LE(wait, int(TTermDecoder::EscTimeoutMs));
    }
    // The loop needs no body: 50 ms after the last chunk everything held is overdue, and draining
    // it must leave the decoder empty.
    while (d.Next(in, now + 50)) {
    }
    EXPECT_EQ(d.PendingTimeoutMs(now + 50), -1);
}
}  // namespace
