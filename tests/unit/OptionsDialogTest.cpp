/*
 * Checks the options dialog through a settings file in the current folder: default values, layout,
 * key handling, saving and loading, and the switches and path it produces. The dialog reads the
 * file in its constructor and writes it when it goes out of scope with Modified set, so tests that
 * look at the file close an inner block first. Tests that need a live screen queue steps in
 * App->Steps and then call ExecView, which runs them while the dialog is open.
 */
#include "options/ConfigFile.h"
#include "options/TOptionsDialog.h"
#include "tests/unit/DialogTestApp.h"

using namespace optionstest;

namespace {

class OptionsDialog : public DialogTest {};

// With no file to load and Modified left false, closing the dialog must not create one. The folder
// is listed after the inner block because the destructor is where a write would happen.
TEST_F(OptionsDialog, WithoutAFileHoldsTheDefaultsAndWritesNothing) {
    {
        TOptionsDialog d("VTSHELL.CFG");
        EXPECT_EQ(d.GeneralOptions->Value, ssCure | ssAskDelete);
        EXPECT_EQ(d.EnvironmentOptions->Value, eoColored | eoBeep);
        EXPECT_EQ(d.AdditionalOptions->Text(), "");
        EXPECT_EQ(d.ScannerPath->Text(), "VIROTRAP.EXE");
        EXPECT_EQ(d.AdditionalOptions->MaxLen, 79);
        EXPECT_EQ(d.ScannerPath->MaxLen, 79);
        EXPECT_FALSE(d.Modified);
    }
    EXPECT_TRUE(Names().empty());
}

TEST_F(OptionsDialog, IsLaidOutCentredWithTheFocusOnTheSwitches) {
    TOptionsDialog d("VTSHELL.CFG");
    TView* focusedFirst = nullptr;
    TView* focusedAfterTab = nullptr;
    std::vector<std::string> rows;
    std::vector<std::string> picture;
    // The focus and the screen are captured before Tab is typed, so they show the dialog as first
    // opened. The focus after Tab needs a second step, since the key is handled only once this one
    // has returned.
    App->Steps.push_back([&] {
        focusedFirst = d.Current;
        for (int y = 0; y < 25; ++y) rows.push_back(RowBytes(y));
        picture = RegionLines(TRect(10, 2, 70, 23));
        DialogTestApp::Key(kbTab);
    });
    App->Steps.push_back([&] { focusedAfterTab = d.Current; });
    EXPECT_EQ(TProgram::DeskTop->ExecView(&d), cmCancel);  // Esc

    // 60x21 centred on the 80x23 desktop below the menu bar: columns 10..69, rows 2..22.
    EXPECT_EQ(d.Origin, TPoint(10, 1));
    // Must stop the test on failure: rows stays empty if the step never ran, and the checks below
    // index into it.
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_NE(rows[2].substr(10, 60).find(" Options "), std::string::npos);
    struct Cell {
        int X, Y;
        const char* Text;
    };
    // X and Y are screen positions, and X also serves as a string offset because a row holds one
    // byte per character.
    for (const Cell& c : std::initializer_list<Cell>{
             {12, 4, "General options"},
             {12, 5, " [X] Cure infected files and delete damaged ones"},
             {12, 6, " [ ] Check all the files, not only .COM, .EXE or .SYS"},
             {12, 7, " [ ] Slow scan mode for searching damaged files"},
             {12, 8, " [ ] Delete all files with damaged virus codes"},
             {12, 9, " [X] Ask permission to delete damaged files"},
             {12, 10, " [ ] Give Virotrap report in another language"},
             {12, 11, " [ ] Load cyrillic letters (EGA or VGA)"},
             {12, 12, " [ ] \"MAIN\" cyrillic coding"},
             {12, 14, "Environment options"},
             {12, 15, " [X] Colored Virotrap messages"},
             {12, 16, " [X] Beep after testing"},
             {12, 17, " [ ] Don't display the advertisement"},
             {12, 19, "Additional options"},
             {36, 19, "Path for Virotrap"},
             {37, 20, "VIROTRAP.EXE"},
             {61, 20, "OK"},
         })
        EXPECT_EQ(rows[size_t(c.Y)].substr(size_t(c.X), strlen(c.Text)), c.Text) << c.Text;

    // The whole dialog as it is first shown: frame, controls and the button's shadow.
    EXPECT_EQ(picture, (std::vector<std::string>{
                           "╔═[■]════════════════════ Options ═════════════════════════╗",
                           "║                                                          ║",
                           "║ General options                                          ║",
                           "║  [X] Cure infected files and delete damaged ones         ║",
                           "║  [ ] Check all the files, not only .COM, .EXE or .SYS    ║",
                           "║  [ ] Slow scan mode for searching damaged files          ║",
                           "║  [ ] Delete all files with damaged virus codes           ║",
                           "║  [X] Ask permission to delete damaged files              ║",
                           "║  [ ] Give Virotrap report in another language            ║",
                           "║  [ ] Load cyrillic letters (EGA or VGA)                  ║",
                           "║  [ ] \"MAIN\" cyrillic coding                              ║",
                           "║                                                          ║",
                           "║ Environment options                                      ║",
                           "║  [X] Colored Virotrap messages                           ║",
                           "║  [X] Beep after testing                                  ║",
                           "║  [ ] Don't display the advertisement                     ║",
                           "║                                                          ║",
                           "║ Additional options      Path for Virotrap                ║",
                           "║                          VIROTRAP.EXE            OK    ▄ ║",
                           "║                                                ▀▀▀▀▀▀▀▀▀ ║",
                           "╚══════════════════════════════════════════════════════════╝",
                       }));

    // Bounds are relative to the dialog and exclude the far edge. Adding the dialog's screen
    // corner (10, 2) to (2, 3) gives (12, 5), the first check box above; rows 3 to 10 hold its
    // eight boxes.
    EXPECT_TRUE(d.GeneralOptions->GetBounds() == TRect(2, 3, 58, 11));
    EXPECT_TRUE(d.EnvironmentOptions->GetBounds() == TRect(2, 13, 58, 16));
    EXPECT_TRUE(d.AdditionalOptions->GetBounds() == TRect(2, 18, 24, 19));
    EXPECT_TRUE(d.ScannerPath->GetBounds() == TRect(26, 18, 47, 19));
    EXPECT_EQ(focusedFirst, d.GeneralOptions);
    EXPECT_EQ(focusedAfterTab, d.EnvironmentOptions);
}

TEST_F(OptionsDialog, UnmarkingEveryBoxSavesZeros) {
    {
        TOptionsDialog d("VTSHELL.CFG");
        // Starting from the defaults, Space clears box 0, four Downs reach box 4 and Space clears
        // it. Tab moves to the environment group, where boxes 0 and 1 are cleared the same way.
        for (uint16_t k : {kbSpace, kbDown, kbDown, kbDown, kbDown, kbSpace, kbTab, kbSpace, kbDown, kbSpace})
            App->Steps.push_back([k] { DialogTestApp::Key(k); });
        TProgram::DeskTop->ExecView(&d);
        EXPECT_EQ(d.GeneralOptions->Value, 0u);
        EXPECT_EQ(d.EnvironmentOptions->Value, 0u);
        // Set by hand, so that the save does not depend on how the dialog was closed.
        d.Modified = true;
    }
    auto file = ReadFile("VTSHELL.CFG");
    ASSERT_TRUE(file);
    // Checked first because substr throws when its start lies beyond the end of the string.
    ASSERT_EQ(file->size(), kConfigFileSize);
    // The zeros are built by count, since a literal of null characters would convert to an empty
    // string.
    EXPECT_EQ(file->substr(46, 8), std::string(8, '\0'));
}

TEST_F(OptionsDialog, LoadsTheFileAtConstructionAndSavesItBack) {
    {
        TOptionsDialog d("VTSHELL.CFG");
        // 0x100 lies above the eight boxes of this group, and 0x80 below lies above the three
        // environment boxes. Bits without a box must survive the round trip too.
        d.GeneralOptions->Value = 0x100 | ssCure | ssMainCoding;
        d.EnvironmentOptions->Value = 0x80 | eoNoAdvert;
        d.AdditionalOptions->SetText("/z");
        d.ScannerPath->SetText("D:\\AV\\SCAN.EXE");
        d.Modified = true;
    }
    TOptionsDialog d("VTSHELL.CFG");
    EXPECT_EQ(d.GeneralOptions->Value, 0x100u | ssCure | ssMainCoding);
    EXPECT_EQ(d.EnvironmentOptions->Value, 0x80u | eoNoAdvert);
    EXPECT_EQ(d.AdditionalOptions->Text(), "/z");
    EXPECT_EQ(d.ScannerPathText(), "D:\\AV\\SCAN.EXE");
}

TEST_F(OptionsDialog, SwitchesAndPathComeFromTheControls) {
    TOptionsDialog d("VTSHELL.CFG");
    // Bits 0 and 1 yield /f and /g, while 0x100 adds no switch. The additional text follows after
    // a separating space and keeps its own leading one, hence the two spaces before T.
    d.GeneralOptions->Value = 0x103;
    d.AdditionalOptions->SetText(" T");
    std::string line = "B:";
    d.AppendSwitches(line);
    EXPECT_EQ(line, "B: /f /g  T");

    d.ScannerPath->SetText("  c:\\virus\\virotrap  ");
    // Trailing blanks go, letters become upper case and .EXE is added to a name without an
    // extension; the leading blanks stay.
    d.NormaliseScannerPath();
    EXPECT_EQ(d.ScannerPath->Text(), "  C:\\VIRUS\\VIROTRAP.EXE");
}

}  // namespace
