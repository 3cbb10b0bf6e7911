/*
 * Tests the input dialogs behind TestDrivePath and CreateBatFile, and the About box, by running
 * them against a script. Each dialog call blocks until the dialog ends, so a test first queues
 * steps in App->Steps; they run while the dialog waits, inspect it and type the keys that close
 * it. The checks after the call then look at the returned line, at the files in the test's folder,
 * or at what a step noted down. Two parameterized fixtures hold the plain cases for paths and
 * batch files, and single tests cover long paths, quoting, name matching and file replacement.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>
#include "options/AuxDialogs.h"
#include "options/TCenteredButton.h"
#include "options/TInputDialog.h"
#include "options/TOptionsDialog.h"
#include "platform/dos/CommandTail.h"
#include "platform/dos/Dos.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TStaticText.h"
#include "tests/unit/DialogTestApp.h"

using namespace optionstest;

namespace {

// Shared by the tests below. Answer must come before the call that opens the dialog, once for each
// dialog; Shown keeps only the latest default text.
class AuxDialogs : public DialogTest {
protected:
    // Queues the answer to the next input dialog: a text put into its input
    // line (none: the default stays), then the key that ends it. The default
    // text it showed lands in Shown.
    void Answer(std::optional<std::string> typed, uint16_t endKey) {
        // typed and endKey are captured by value, because the step runs after Answer has returned.
        App->Steps.push_back([this, typed, endKey] {
            auto* d = DialogTestApp::Modal<TInputDialog>();
            ASSERT_NE(d, nullptr);
            // Read before SetText, which would replace the default.
            Shown = std::string(d->InputLine->Text());
            if (typed) d->InputLine->SetText(*typed);
            DialogTestApp::Key(endKey);
        });
    }
    std::string Shown;
};

TEST_F(AuxDialogs, InputDialogLayout) {
    TInputDialog d("Test", "~D~rive and path :", "C:\\");
    TView* focused = nullptr;
    App->Steps.push_back([&] {
        // Noted before the Tab is queued, so this is the view that had the focus when the dialog
        // opened.
        focused = d.Current;
        DialogTestApp::Key(kbTab);
    });
    App->Steps.push_back([&] { DialogTestApp::Key(kbTab); });
    TView* afterTwoTabs = nullptr;
    // Runs after both Tabs have been handled. No step closes the dialog; the cmCancel expected
    // below comes once the script has run out.
    App->Steps.push_back([&] { afterTwoTabs = d.Current; });
    EXPECT_EQ(TProgram::DeskTop->ExecView(&d), cmCancel);
    // (80 - 54) / 2 is 13, and (23 - 8) / 2 rounds down to 7.
    EXPECT_EQ(d.Origin, TPoint(13, 7));  // 54x8 centred on the 80x23 desktop
    EXPECT_TRUE(d.InputLine->GetBounds() == TRect(2, 3, 52, 4));
    EXPECT_EQ(d.InputLine->MaxLen, 79);
    EXPECT_EQ(focused, d.InputLine);
    auto* cancel = dynamic_cast<TButton*>(afterTwoTabs);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->Command, cmCancel);
    EXPECT_TRUE(cancel->GetBounds() == TRect(42, 5, 52, 7));
}

// One run of TestDrivePath: where it starts, what is typed, the key that ends the dialog, and the
// line the caller then holds.
struct PathCase {
    const char* What;
    const char* Cwd;  // null: the test's folder
    std::optional<std::string> Typed;
    uint16_t EndKey;
    std::optional<std::string> Expected;  // none: the line stays "before"
};
// googletest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.What; }

class TestPath : public AuxDialogs, public ::testing::WithParamInterface<PathCase> {};

TEST_P(TestPath, SetsTheTarget) {
    const PathCase& c = GetParam();
    // The dialog offers the current directory, so the change must come before the call.
    if (c.Cwd) {
        ASSERT_EQ(chdir(c.Cwd), 0);
    }
    // A marker value: if it is still there afterwards, the cancelled dialog did not touch the
    // caller's line.
    std::string line = "before";
    Answer(c.Typed, c.EndKey);
    TestDrivePath(line);
    EXPECT_EQ(Shown, GetCurrentDirectory());
    EXPECT_EQ(line, c.Expected.value_or("before"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestPath,
    ::testing::Values(PathCase{"root left as shown", "/", std::nullopt, kbEnter, "C:"},
                      PathCase{"drive root typed", nullptr, "A:\\", kbEnter, "A:"},
                      PathCase{"one backslash alone", nullptr, "\\", kbEnter, ""},
                      PathCase{"only one backslash removed", nullptr, "c:\\dos\\\\", kbEnter, "c:\\dos\\"},
                      PathCase{"typed as is", nullptr, " x:\\Mixed Case ", kbEnter, " x:\\Mixed Case "},
                      PathCase{"Cancel", "/", std::nullopt, kbAltC, std::nullopt},
                      PathCase{"Esc", "/", "A:", kbEsc, std::nullopt}));

// A folder deeper than a stored field's 79 characters is offered whole, and a
// typed path is taken up to PATH_MAX characters; the line scrolls to show it.
TEST_F(AuxDialogs, TestPathTakesLinuxSizedPaths) {
    std::string deep = dir_;
    // Each round adds 12 characters and makes one level, whose parent is there from the round
    // before.
    while (deep.size() < 120) {
        deep += "/deep-folder";
        ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    std::string line;
    size_t maxLen = 0;
    std::string shownRow;
    App->Steps.push_back([&] {
        auto* d = DialogTestApp::Modal<TInputDialog>();
        ASSERT_NE(d, nullptr);
        maxLen = size_t(d->InputLine->MaxLen);
        Shown = std::string(d->InputLine->Text());
        // Draws the line now, so that the cells read next show its present state.
        d->InputLine->Draw();
        // The cells are read in screen coordinates, so the view's own corner is converted first.
        TPoint at = d->InputLine->MakeGlobal(TPoint(0, 0));
        for (int x = 0; x < d->InputLine->Size.X; ++x) shownRow += char(TScreen::At(at.X + x, at.Y) & 0xFF);
        DialogTestApp::Key(kbEnter);
    });
    TestDrivePath(line);
    std::string folder = GetCurrentDirectory();
    // Also guards the substr below, which counts 48 characters back from the end. With the mark on
    // the left and a blank on the right, that makes a row of 50.
    ASSERT_GT(folder.size(), 120u);
    EXPECT_EQ(maxLen, size_t(PATH_MAX));
    EXPECT_EQ(Shown, folder);
    EXPECT_EQ(line, folder);
    // The focused line selects the whole text and shows its end, a mark at the left.
    EXPECT_EQ(shownRow, "\x11" + folder.substr(folder.size() - 48) + " ") << shownRow;

    // Length is the number of characters typed and Taken how many of them the line keeps; they
    // differ only for the case that goes 10 past PATH_MAX.
    struct TCase {
        size_t Length;
        size_t Taken;
    };
    for (TCase c : {TCase{80, 80}, TCase{200, 200}, TCase{PATH_MAX, PATH_MAX}, TCase{PATH_MAX + 10, PATH_MAX}}) {
        std::string typed = "C:\\" + std::string(c.Length - 3, 'p');
        line.clear();
        App->Steps.push_back([&] {
            auto* d = DialogTestApp::Modal<TInputDialog>();
            ASSERT_NE(d, nullptr);
            // Removes the offered folder, so that the result consists of the typed keys alone.
            d->InputLine->SetText("");
        });
        // Typed a thousand keys a step: the keyboard buffers at most 4096.
        for (size_t from = 0; from < typed.size(); from += 1000)
            App->Steps.push_back([&typed, from] {
                // typed may be captured by reference because the steps run inside this round's
                // TestDrivePath, while from changes with the loop and is copied. With a PATH_MAX
                // of 4096, the longest case has 4106 characters and takes five steps, the last
                // with 106 keys.
                for (char ch : typed.substr(from, 1000)) DialogTestApp::Key(KeyCodeOf(uint8_t(ch)));
            });
        App->Steps.push_back([] { DialogTestApp::Key(kbEnter); });
        TestDrivePath(line);
        // Keys past the limit are dropped from the end, and Enter still accepts the line.
        EXPECT_EQ(line, typed.substr(0, c.Taken)) << c.Length;
    }
}

TEST_F(AuxDialogs, TestPathOffersACyrillicFolderWithABlankInQuotes) {
    std::string folder = dir_ + "/my \xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // my папка
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::string line;
    Answer(std::nullopt, kbEnter);
    TestDrivePath(line);
    // Builds the DOS form by hand: /tmp/x becomes C:\tmp\x.
    std::string dos = "C:";
    for (char c : dir_) dos += c == '/' ? '\\' : c;
    // The quotes are there because of the blank. Each Cyrillic letter, two bytes in the UTF-8
    // folder name, is a single code page 866 byte in the dialog.
    EXPECT_EQ(Shown, "\"" + dos + "\\my \xAF\xA0\xAF\xAA\xA0\"");
    EXPECT_EQ(line, Shown);
}

// A quote in the folder's name would end or open the quoted group: it is
// escaped, so that the offer splits back into the folder, one argument.
TEST_F(AuxDialogs, TestPathOffersAFolderWithQuotesAsOneArgument) {
    for (std::string name : {"my \"q\" dir", "a\"b"}) {
        // Built from dir_, so the second folder does not end up inside the first, which is the
        // current directory by then.
        std::string folder = dir_ + "/" + name;
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        std::string line;
        Answer(std::nullopt, kbEnter);
        TestDrivePath(line);
        // The added /f shows that the quoting closes properly: an open group would swallow it, and
        // a broken one would give more than two words.
        std::vector<std::string> words = SplitCommandTail(line + " /f");
        EXPECT_EQ(words, (std::vector<std::string>{GetCurrentDirectory(), "/f"})) << line;
    }
}

// One run of CreateBatFile, with the option values it reads and the file's content before and
// after.
struct BatCase {
    const char* What;
    uint32_t Switches;
    std::string Additional;
    std::optional<std::string> Existing;  // VIROTRAP.BAT before
    uint16_t EndKey;
    std::optional<std::string> Expected;  // VIROTRAP.BAT after; none: no file
};
void PrintTo(const BatCase& c, std::ostream* os) { *os << c.What; }

class BatFile : public AuxDialogs, public ::testing::WithParamInterface<BatCase> {};

TEST_P(BatFile, HoldsOneLine) {
    const BatCase& c = GetParam();
    if (c.Existing) WriteFile("VIROTRAP.BAT", *c.Existing);
    TOptionsDialog options("VTSHELL.CFG");
    // Values are set on the controls directly; the options dialog itself is never run here.
    options.GeneralOptions->Value = c.Switches;
    options.AdditionalOptions->SetText(c.Additional);
    Answer(std::nullopt, c.EndKey);
    CreateBatFile(options);
    EXPECT_EQ(Shown, "VIROTRAP.BAT");
    EXPECT_EQ(ReadFile("VIROTRAP.BAT"), c.Expected);
    // Counts what the folder holds, so a temporary file left behind would fail the case as well.
    EXPECT_EQ(Names().size(), c.Expected ? 1u : 0u);
}

// In the 0xFF case the eight switches appear in bit order; 0x11 sets bits 0 and 4, which gives the
// first and the fifth, /f and /q. The 500-byte file shows that no tail of longer old content
// survives, and the 79-character case that the line is not cut to a field's length. With no
// switches, the blank after the asterisk remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatFile,
    ::testing::Values(BatCase{"default switches", 0x11, "", std::nullopt, kbEnter, "@virotrap.exe *  /f /q\r\n"},
                      BatCase{"no switches", 0, "", std::nullopt, kbEnter, "@virotrap.exe * \r\n"},
                      BatCase{"over a longer file", 0x11, "", std::string(500, 'z'), kbEnter,
                              "@virotrap.exe *  /f /q\r\n"},
                      BatCase{"the whole line, past 79 characters", 0xFF, std::string(79, 'o'), std::nullopt, kbEnter,
                              "@virotrap.exe *  /f /g /s /x /q /l /e /m " + std::string(79, 'o') + "\r\n"},
                      BatCase{"Cancel", 0x11, "", std::nullopt, kbAltC, std::nullopt},
                      BatCase{"Esc", 0x11, "", std::nullopt, kbEsc, std::nullopt}));

// Names that cannot be created leave no file, and the same options object then still writes a good
// one.
TEST_F(AuxDialogs, UncreatableBatFileLeavesAllWorking) {
    TOptionsDialog options("VTSHELL.CFG");
    Answer("missing/VIROTRAP.BAT", kbEnter);
    CreateBatFile(options);
    Answer("", kbEnter);
    CreateBatFile(options);
    EXPECT_TRUE(Names().empty());
    Answer(std::nullopt, kbEnter);
    CreateBatFile(options);
    EXPECT_EQ(ReadFile("VIROTRAP.BAT"), "@virotrap.exe *  /f /q\r\n");
}

// The file name is a DOS path in code page 866: C: is the root, both slashes
// separate, and names match regardless of case when nothing matches exactly.
TEST_F(AuxDialogs, BatFileNamesFollowTheDosPathRules) {
    // The mixed case matters: TEMP and temp below match this folder only when case is ignored.
    ASSERT_EQ(mkdir("Temp", 0777), 0);
    WriteFile("old.bat", "old\r\n");
    std::string dos = "C:";
    for (char c : dir_) dos += c == '/' ? '\\' : c;
    const std::string line = "@virotrap.exe *  /f /q\r\n";
    struct {
        std::string Typed, File;
    } cases[] = {
        {dos + "\\TEMP\\X.BAT", "Temp/X.BAT"},
        {"temp/y.bat", "Temp/y.bat"},
        {"\\" + dir_.substr(1) + "\\temp\\z.bat", "Temp/z.bat"},
        {"OLD.BAT", "old.bat"},
        {"\x8F\x80\x8F\x8A\x80.BAT", "\xD0\x9F\xD0\x90\xD0\x9F\xD0\x9A\xD0\x90.BAT"},  // ПАПКА.BAT
    };
    TOptionsDialog options("VTSHELL.CFG");
    for (const auto& c : cases) {
        Answer(c.Typed, kbEnter);
        CreateBatFile(options);
        EXPECT_EQ(ReadFile(c.File), line) << c.Typed;
    }
    // Nothing is written for a missing folder, another drive or a folder name.
    for (std::string typed : {dos + "\\NONE\\X.BAT", std::string("A:\\X.BAT"), std::string("Temp\\")}) {
        Answer(typed, kbEnter);
        CreateBatFile(options);
    }
    // The complete listing shows that the three refused names left nothing, and that OLD.BAT did
    // not appear as a second file beside old.bat.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Temp", "Temp/X.BAT", "Temp/y.bat", "Temp/z.bat", "old.bat",
                                                 "\xD0\x9F\xD0\x90\xD0\x9F\xD0\x9A\xD0\x90.BAT"}));
}

TEST_F(AuxDialogs, BatFileThroughALinkPlantedInASharedFolderIsNotWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
    WriteFile("victim", "someone's file");
    // Writable by everyone, so file permissions cannot be what keeps the victim unchanged.
    ASSERT_EQ(chmod("victim", 0666), 0);
    ASSERT_EQ(mkdir("shared", 01777), 0);
    // Set again because the umask cuts the mode given to mkdir.
    ASSERT_EQ(chmod("shared", 01777), 0);
    ASSERT_EQ(symlink("../victim", "shared/VIROTRAP.BAT"), 0);
    // lchown changes the owner of the link itself; chown would follow it to the victim.
    ASSERT_EQ(lchown("shared/VIROTRAP.BAT", 65534, 65534), 0);
    TOptionsDialog options("VTSHELL.CFG");
    Answer("shared/VIROTRAP.BAT", kbEnter);
    CreateBatFile(options);
    EXPECT_EQ(ReadFile("victim"), "someone's file");
    // The link is still in place, so it was not replaced by a new file either.
    EXPECT_EQ(Names(), (std::vector<std::string>{"shared", "shared/VIROTRAP.BAT", "victim"}));
}

TEST_F(AuxDialogs, BatFileIsWrittenBesideAndRenamed) {
    // A failure part-way leaves the old file whole, and a hard link to it (the
    // same file under another name) is not written through.
    WriteFile("VIROTRAP.BAT", "old");
    // Both names now share one file, so writing in place would show up under other-name too.
    ASSERT_EQ(link("VIROTRAP.BAT", "other-name"), 0);
    TOptionsDialog options("VTSHELL.CFG");
    Answer(std::nullopt, kbEnter);
    CreateBatFile(options);
    EXPECT_EQ(ReadFile("VIROTRAP.BAT"), "@virotrap.exe *  /f /q\r\n");
    EXPECT_EQ(ReadFile("other-name"), "old");
}

TEST_F(AuxDialogs, AboutCentresItsLinesAndButton) {
    std::vector<std::string> rows;
    TStaticText* text = nullptr;
    TButton* ok = nullptr;
    // The box is gone once ShowAbout returns, so the views are examined and the rows copied while
    // it is still up.
    App->Steps.push_back([&] {
        auto* d = DialogTestApp::Modal<TDialog>();
        ASSERT_NE(d, nullptr);
        // (80 - 40) / 2 is 20 and (23 - 13) / 2 is 5.
        EXPECT_EQ(d->Origin, TPoint(20, 5));  // 40x13 centred on the desktop
        d->ForEach([&](TView* v) {
            if (auto* t = dynamic_cast<TStaticText*>(v)) text = t;
            if (auto* b = dynamic_cast<TCenteredButton*>(v)) ok = b;
        });
        // The pointers are used right below; a failure here leaves only this step, not the whole
        // test.
        ASSERT_TRUE(text && ok);
        EXPECT_TRUE(text->GetBounds() == TRect(1, 1, 39, 9));
        EXPECT_TRUE(ok->GetBounds() == TRect(15, 10, 25, 12));
        EXPECT_EQ(ok->Command, cmOK);
        EXPECT_EQ(d->Current, ok);
        // The text starts at (1, 1) in the box: column 20 + 1 is 21, and row 5 + 1 becomes 7 with
        // the one screen row above the desktop. It is 38 columns wide and 8 rows high.
        for (int y = 0; y < 8; ++y) rows.push_back(At(21, 7 + y, 38));
        DialogTestApp::Key(kbEnter);
    });
    ShowAbout();
    // Shows that the step ran, and so that a dialog was really opened.
    EXPECT_TRUE(App->Steps.empty());
    ASSERT_EQ(rows.size(), 8u);
    // Pads to 38 columns, with the odd blank on the right: 20 characters get 9 on each side, and 5
    // would get 16 and 17.
    auto centred = [](std::string_view s) {
        size_t left = (38 - s.size()) / 2;
        return std::string(left, ' ') + std::string(s) + std::string(38 - left - s.size(), ' ');
    };
    EXPECT_EQ(rows[0], std::string(38, ' '));
    EXPECT_EQ(rows[1], centred("Virotrap Environment"));
    EXPECT_EQ(rows[3], centred("Version 1.30"));
    for (int y : {2, 4, 6}) EXPECT_EQ(rows[size_t(y)], std::string(38, ' '));
    // The credit lines are centred too.
    for (int y : {5, 7}) {
        const std::string& r = rows[size_t(y)];
        size_t first = r.find_first_not_of(' '), last = r.find_last_not_of(' ');
        ASSERT_NE(first, std::string::npos);
        // Takes the width from the row itself, first to last character that is not blank, so the
        // check holds whatever the line says.
        EXPECT_EQ(first, (38 - (last - first + 1)) / 2);
    }
}

}  // namespace
