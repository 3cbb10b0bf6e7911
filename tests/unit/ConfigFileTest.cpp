/*
 * Checks loading and saving of the settings file byte by byte, then the buffered stream class by
 * itself. Settings values are passed to LoadConfig and SaveConfig through Fields(), and FileOf
 * builds the matching file image independently, so each direction can be compared without trusting
 * the other. The load table cuts or alters one full image; the save tests look at the bytes, the
 * permissions, symbolic links and what stays on disk when a save fails. The files are made in the
 * test's folder under relative names.
 */
#include <array>
#include <cerrno>
#include <cstring>
#include "options/ConfigFile.h"
#include "platform/dos/TBufStream.h"
#include "tests/unit/OptionsTestDir.h"

using namespace optionstest;

namespace {

using Text = std::array<uint8_t, kConfigTextSize>;

// The first byte is the length and the characters follow it. Passing the length separately allows
// texts whose length byte disagrees with the characters: ("/a /b leftover", 5) counts only "/a /b"
// but still stores the rest behind it.
Text MakeText(std::string_view s, uint8_t length) {
    Text t{};
    t[0] = length;
    std::memcpy(t.data() + 1, s.data(), std::min(s.size(), kMaxTextLength));
    return t;
}
Text MakeText(std::string_view s) { return MakeText(s, uint8_t(s.size())); }

// The settings as the controls hold them.
struct Settings {
    uint32_t General = 0;
    uint32_t Environment = 0;
    Text Additional{};
    Text Path{};
    // The result refers to this object's own members, which is how LoadConfig fills them, so the
    // object must outlive it.
    TConfigFields Fields() { return {General, Environment, Additional.data(), Path.data()}; }
    friend bool operator==(const Settings&, const Settings&) = default;
};

void PrintTo(const Settings& s, std::ostream* os) {
    *os << std::hex << s.General << " " << s.Environment << " add[" << int(s.Additional[0]) << "] path["
        << int(s.Path[0]) << "]";
}

// 17 is 0x11. The load tests start from these values, so a setting left alone can be told from one
// that was set to zero.
Settings Defaults() { return {17, 3, Text{}, MakeText("VIROTRAP.EXE")}; }

// Low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Bytes(const Text& t) { return std::string(reinterpret_cast<const char*>(t.data()), t.size()); }
// Offsets in the image: signature 0 to 45, General 46 to 49, Environment 50 to 53, Additional 54
// to 133, Path 134 to 213. The text blocks go in whole, including bytes beyond their length.
std::string FileOf(Settings s) {
    return std::string(ConfigSignature) + Le32(s.General) + Le32(s.Environment) + Bytes(s.Additional) + Bytes(s.Path);
}

// Distinct values in every field, with left-over bytes behind the texts.
const Settings kFull = {0x12345678, 0x9ABCDEF0, MakeText("/a /b leftover", 5), MakeText("C:\\SCAN\\V.EXE")};
const std::string kFullFile = FileOf(kFull);

// kFull's fields up to the one the file ends in; that one and the rest zero.
Settings Taken(int fields) {
    Settings s;
    if (fields > 0) s.General = kFull.General;
    if (fields > 1) s.Environment = kFull.Environment;
    if (fields > 2) s.Additional = kFull.Additional;
    if (fields > 3) s.Path = kFull.Path;
    return s;
}

struct LoadCase {
    const char* What;
    std::optional<std::string> File;  // none: no file
    Settings Expected;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.What; }

std::string WithByte(std::string s, size_t at, char c) {
    s[at] = c;
    return s;
}

class ConfigLoad : public TempDirTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ConfigLoad, GivesTheFieldsTheFileHolds) {
    const LoadCase& c = GetParam();
    if (c.File) WriteFile("VTSHELL.CFG", *c.File);
    // Non-zero starting values matter here: a rejected file must leave them as they are, while an
    // accepted but short one must replace the unread fields with zeros.
    Settings s = Defaults();
    LoadConfig("VTSHELL.CFG", s.Fields());
    EXPECT_EQ(s, c.Expected);
}

// The signature is 46 bytes with its TAB, so 45 bytes are rejected and 46 are accepted with every
// field zero. A field counts only when complete: 49 bytes hold three of General's four and give
// Taken(0), 54 end exactly after Environment and give Taken(2), and 213 miss the path's last byte
// and give Taken(3). Length bytes of 80 and 255 come back as 79, the most a text block can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLoad,
    ::testing::Values(LoadCase{"no file", std::nullopt, Defaults()}, LoadCase{"empty", "", Defaults()},
                      LoadCase{"45 bytes", kFullFile.substr(0, 45), Defaults()},
                      LoadCase{"another version", WithByte(kFullFile, 24, '1'), Defaults()},
                      LoadCase{"case matters", WithByte(kFullFile, 0, 'v'), Defaults()},
                      LoadCase{"blank for the TAB", WithByte(kFullFile, 45, ' '), Defaults()},
                      LoadCase{"signature only", kFullFile.substr(0, 46), Taken(0)},
                      LoadCase{"ends in the switch set", kFullFile.substr(0, 49), Taken(0)},
                      LoadCase{"ends in the environment options", kFullFile.substr(0, 53), Taken(1)},
                      LoadCase{"ends after the environment options", kFullFile.substr(0, 54), Taken(2)},
                      LoadCase{"ends in the additional options", kFullFile.substr(0, 100), Taken(2)},
                      LoadCase{"ends in the path", kFullFile.substr(0, 213), Taken(3)},
                      LoadCase{"whole", kFullFile, kFull}, LoadCase{"longer", kFullFile + std::string(600, 'x'), kFull},
                      LoadCase{"length bytes above 79",
                               FileOf({1, 2, MakeText(std::string(79, 'a'), 80), MakeText(std::string(79, 'b'), 255)}),
                               {1, 2, MakeText(std::string(79, 'a'), 79), MakeText(std::string(79, 'b'), 79)}}));

class ConfigSave : public TempDirTest {};

TEST_F(ConfigSave, DefaultsGiveTheKnownBytes) {
    Settings s = Defaults();
    SaveConfig("VTSHELL.CFG", s.Fields());
    // Written out by hand instead of through FileOf, so a mistake shared by FileOf and the
    // signature constant would still show. The explicit length 8 keeps the NUL bytes. Each text
    // block is 80 bytes: the path has 1 length byte, 12 characters and 67 zeros, making 46 + 8 +
    // 80 + 80 = 214.
    std::string expected = std::string("Virotrap Environment 1.30 Configuration File.\t") +
                           std::string("\x11\0\0\0\x03\0\0\0", 8) + std::string(80, '\0') + "\x0CVIROTRAP.EXE" +
                           std::string(67, '\0');
    ASSERT_EQ(expected.size(), 214u);
    EXPECT_EQ(ReadFile("VTSHELL.CFG"), expected);
}

TEST_F(ConfigSave, RoundTripKeepsEveryBit) {
    // High bits outside the default switch values and the bytes behind a two-character text must
    // survive as well, since the comparison covers whole blocks.
    Settings s{0xFFFFFF00u | 0x11, 0x80000004u | 0x03, MakeText("/z leftover", 2), MakeText("X:\\Y.EXE")};
    SaveConfig("VTSHELL.CFG", s.Fields());
    EXPECT_EQ(ReadFile("VTSHELL.CFG")->size(), kConfigFileSize);
    Settings back = Defaults();
    LoadConfig("VTSHELL.CFG", back.Fields());
    EXPECT_EQ(back, s);
}

TEST_F(ConfigSave, ReplacingKeepsPermissionsAndLeavesNothingBeside) {
    WriteFile("VTSHELL.CFG", "old");
    ASSERT_EQ(chmod("VTSHELL.CFG", 0640), 0);
    Settings s = Defaults();
    SaveConfig("VTSHELL.CFG", s.Fields());
    EXPECT_EQ(ReadFile("VTSHELL.CFG"), FileOf(s));
    struct stat st;
    ASSERT_EQ(stat("VTSHELL.CFG", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A temporary file left over from the save would appear in this list.
    EXPECT_EQ(Names(), std::vector<std::string>{"VTSHELL.CFG"});
}

TEST_F(ConfigSave, SymlinkStaysALink) {
    ASSERT_EQ(mkdir("real", 0777), 0);
    WriteFile("real/settings", "old");
    ASSERT_EQ(symlink("real/settings", "VTSHELL.CFG"), 0);
    Settings s = Defaults();
    SaveConfig("VTSHELL.CFG", s.Fields());
    struct stat st;
    // stat would follow the link and report the target, so only lstat can tell whether the link
    // itself was replaced by a regular file.
    ASSERT_EQ(lstat("VTSHELL.CFG", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile("real/settings"), FileOf(s));
    EXPECT_EQ(Names(), (std::vector<std::string>{"VTSHELL.CFG", "real", "real/settings"}));
}

// Writes half of the first block, then fails as a full disk does.
ssize_t FullDisk(int fd, const void* buf, size_t count) {
    static bool wrote = false;
    // The flag is cleared on failure so that the next use again starts with a half write. A count
    // below 2 fails at once, because half of it would be zero bytes.
    if (wrote || count < 2) {
        wrote = false;
        errno = ENOSPC;
        return -1;
    }
    wrote = true;
    return ::write(fd, buf, count / 2);
}

struct FailCase {
    const char* What;
    mode_t FileMode;
    mode_t DirMode;
    bool FullDisk;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.What; }

class ConfigSaveFailure : public TempDirTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ConfigSaveFailure, LeavesTheOldFileWhole) {
    const FailCase& c = GetParam();
    ASSERT_EQ(mkdir("d", 0777), 0);
    const std::string old = FileOf(kFull);
    WriteFile("d/VTSHELL.CFG", old);
    ASSERT_EQ(chmod("d/VTSHELL.CFG", c.FileMode), 0);
    // This comes after the file has been created, since a folder with mode 0555 would refuse new
    // entries to an ordinary user.
    ASSERT_EQ(chmod("d", c.DirMode), 0);
    if (c.FullDisk) TBufStream::WriteFunction = &FullDisk;
    // Permission bits do not stop root, so the read-only cases mean something only without root's
    // rights. The defaults saved here differ from kFull, which makes any overwriting visible.
    RunUnprivileged([] {
        Settings s = Defaults();
        SaveConfig("d/VTSHELL.CFG", s.Fields());
    });
    // WriteFunction is static and would otherwise keep failing writes in later tests.
    TBufStream::WriteFunction = &::write;
    EXPECT_EQ(ReadFile("d/VTSHELL.CFG"), old);
    EXPECT_EQ(Names(), (std::vector<std::string>{"d", "d/VTSHELL.CFG"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigSaveFailure,
                         ::testing::Values(FailCase{"full disk part-way", 0666, 0777, true},
                                           FailCase{"read-only file", 0444, 0777, false},
                                           FailCase{"read-only folder", 0666, 0555, false}));

class BufStream : public TempDirTest {};

TEST_F(BufStream, ReadPastTheEndZeroFillsAndStaysInError) {
    WriteFile("f", "abc");
    TBufStream s("f", stOpenRead);
    // Filled with ones so that zeros written by Read can be seen.
    char b[4] = {1, 1, 1, 1};
    s.Read(b, 2);
    EXPECT_EQ(std::string(b, 2), "ab");
    EXPECT_EQ(s.Status, stOk);
    s.Read(b, 4);  // holds "c" and then ends: the whole block is zero
    EXPECT_EQ(std::string(b, 4), std::string(4, '\0'));
    EXPECT_EQ(s.Status, stReadError);
    WriteFile("f", "abcdef");  // more to read now, but the error stays
    b[0] = 1;
    s.Read(b, 1);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(s.Status, stReadError);
}

TEST_F(BufStream, FailedOpenReadsZeros) {
    TBufStream s("missing", stOpenRead);
    EXPECT_EQ(s.Status, stInitError);
    char b[3] = {1, 2, 3};
    s.Read(b, 3);
    EXPECT_EQ(std::string(b, 3), std::string(3, '\0'));
}

TEST_F(BufStream, BlocksCrossTheBuffer) {
    std::string data;
    for (int i = 0; i < 1300; ++i) data += char('a' + i % 26);
    {
        TBufStream out("f", stCreate);
        // Blocks of 300 leave a last one of 100, and the reads below take 700 and then 600, so
        // write and read boundaries do not line up.
        for (size_t at = 0; at < data.size(); at += 300)
            out.Write(data.data() + at, std::min<size_t>(300, data.size() - at));
        // Status is checked after Close so that an error raised while closing counts too.
        out.Close();
        EXPECT_EQ(out.Status, stOk);
    }
    TBufStream in("f", stOpenRead);
    std::string back(data.size(), '\0');
    for (size_t at = 0; at < back.size(); at += 700) in.Read(back.data() + at, std::min<size_t>(700, back.size() - at));
    EXPECT_EQ(in.Status, stOk);
    EXPECT_EQ(back, data);
}

}  // namespace
