// A report run live (the fake scanner on a pseudo-terminal) and the same report
// opened from the Reports dialog (F3): every line the viewer shows is the line
// the run showed, cell for cell, character and colour, with the colouring on,
// with the main coding (whose colours carry from line to line) and with it off.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "app/ShellCommands.h"
#include "app/TReportWindow.h"
#include "app/TReportsDialog.h"
#include "options/OptionSets.h"
#include "options/TOptionsDialog.h"
#include "platform/base/KeyCodes.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TCheckBoxes.h"
#include "platform/tv/TListBox.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/TScriptedShell.h"
#include "tests/support/TTestHome.h"

namespace fs = std::filesystem;

namespace {

// A screen row's cells up to its last non-blank one.
std::vector<uint16_t> Cells(int y, int x0, int width) {
    std::vector<uint16_t> row;
    for (int x = x0; x < x0 + width; ++x) row.push_back(TScreen::At(x, y));
    while (!row.empty() && ((row.back() & 0xFF) == ' ' || (row.back() & 0xFF) == 0)) row.pop_back();
    return row;
}

// The non-blank rows of a region, in order.
std::vector<std::vector<uint16_t>> TextRows(int top, int bottom, int x0, int width) {
    std::vector<std::vector<uint16_t>> rows;
    for (int y = top; y < bottom; ++y)
        if (auto r = Cells(y, x0, width); !r.empty()) rows.push_back(r);
    return rows;
}

std::string Text(const std::vector<uint16_t>& row) {
    std::string s;
    for (uint16_t c : row) s += char(c & 0xFF);
    return s;
}

struct TCase {
    const char* What;
    uint32_t Switches, Environment;
};

class ReportRun : public ::testing::Test {
protected:
    void SetUp() override { fs::create_symlink(FIXTURE_DIR "/fake_scanner", shell_.Dir + "/virotrap"); }
    void TearDown() override { unsetenv("FAKE_SCANNER_SCRIPT"); }
    void Script(const std::string& text) {
        std::ofstream(shell_.Dir + "/script") << text;
        setenv("FAKE_SCANNER_SCRIPT", (shell_.Dir + "/script").c_str(), 1);
    }

    TShellSession shell_;
    std::unique_ptr<TScriptedShell>& App = shell_.App;
};

class ReportView : public ReportRun, public ::testing::WithParamInterface<TCase> {};

TEST_P(ReportView, TheViewerShowsEachLineAsTheRunShowedIt) {
    // Every rule: the banner's digits, a disk line (broken after its colon),
    // findings in English and Russian, box drawing, the summary's digits, the
    // diskette prompt, a plain line after them. Lines fit the window: one the
    // window wraps, or breaks after a disk's colon, is two lines in the report
    // file until the file keeps the scanner's lines whole.
    Script(
        "print Virotrap Version 1.2.3, engine 4.5\\r\\n\n"
        "print Checking disk C:\\r\\n\n"
        "print /home/u/a.com  Virus (Eicar-Test) found\\r\\n\n"
        "print \\xd0\\x9f\\xd1\\x80\\xd0\\xbe\\xd0\\xb2\\xd0\\xb5\\xd1\\x80\\xd0\\xba\\xd0\\xb0 "
        "\\xd0\\xb4\\xd0\\xb8\\xd1\\x81\\xd0\\xba\\xd0\\xb0 D:\\r\\n\n"
        "print /b.exe \\xd0\\xb2\\xd0\\xb8\\xd1\\x80\\xd1\\x83\\xd1\\x81 (Test)\\r\\n\n"
        "print \\xe2\\x95\\x94\\xe2\\x95\\x90\\xe2\\x95\\x97 box\\r\\n\n"
        "print plain text after them\\r\\n\n"
        "print Files checked: 12\\r\\n\n"
        "print Files infected: 2\\r\\n\n"
        "print Check another diskette (Y/N) ? N\\r\\n\n"
        "print the last line\\r\\n\n");
    App->OptionsDialog->GeneralOptions->Value = GetParam().Switches;
    App->OptionsDialog->EnvironmentOptions->Value = GetParam().Environment;
    App->Command(cmTestCurrent);
    // The run's window covers the desktop, rows 1 to 23.
    auto live = TextRows(1, 24, 0, 80);
    ASSERT_GE(live.size(), 12u);
    ASSERT_EQ(Text(live[0]).substr(0, 15), "VIROTRAP.EXE C:");

    std::vector<std::vector<uint16_t>> shown;
    App->Steps = {
        [] { THeadlessApp::Key(kbEnter); },
        [&] {
            ASSERT_TRUE(TScriptedShell::Front<TReportWindow>());
            shown = TextRows(2, 23, 1, 78);  // inside the window's frame
        },
    };
    App->Press(kbF3);
    ASSERT_EQ(shown.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(Text(shown[i]), Text(live[i])) << "line " << i;
        EXPECT_EQ(shown[i], live[i]) << "colours of " << Text(live[i]);
    }
}

// What the run wrote at its end is what the dialog reads the outcome from.
TEST_F(ReportRun, TheOutcomeOfEachKindOfRun) {
    struct Case {
        const char* What;
        std::string Script;
        bool Stop, Missing;
        const char* Outcome;
    };
    const Case cases[] = {
        {"clean", "print Files checked: 1\\r\\n\n", false, false, "No viruses found"},
        {"virus", "print Virus (X) /a\\r\\n\n", false, false, "Viruses have been detected !"},
        {"last line unended", "print Files checked: 1\n", false, false, "Unknown"},
        {"stopped", "print x\\r\\n\nsleep 5000\nprint y\\r\\n\n", true, false, "Aborted."},
        {"no scanner", "", false, true, "Error"},
    };
    for (const Case& c : cases) {
        Script(c.Script);
        App->ScanJob.SetProgramPath(c.Missing ? "NOSUCH.EXE" : "VIROTRAP.EXE");
        if (c.Stop) THeadlessApp::Key(kbEsc);  // taken at the scanner's first character
        App->Command(cmTestCurrent);
        std::string row;
        App->Steps = {[&] {
            auto* d = TScriptedShell::Front<TReportsDialog>();
            ASSERT_TRUE(d);
            // The widest outcome ends the row.
            row = d->List->Items().at(0).substr(size_t(d->RowWidth()) - OutcomeText(TReportOutcome::Viruses).size());
        }};
        App->Press(kbF3);
        // Runs of one second are told apart by their names' suffix: the newest is first.
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.Outcome) << c.What;
    }
}

INSTANTIATE_TEST_SUITE_P(Colouring, ReportView,
                         ::testing::Values(TCase{"coloured", ssCure, eoColored | eoBeep},
                                           TCase{"main coding", ssCure | ssMainCoding, eoColored},
                                           TCase{"plain", ssCure, eoBeep}),
                         [](const auto& test) { return std::string(test.param.What).substr(0, 4); });

}  // namespace
