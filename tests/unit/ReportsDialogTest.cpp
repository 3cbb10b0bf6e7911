// The Reports dialog (F3) over a report folder the test writes: the rows
// (newest first, the target, the outcome read from each file's last lines),
// what is not a report, a folder that is missing or another user's, and
// opening a report in the viewer and coming back with Esc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "app/ShellCommands.h"
#include "app/TReportWindow.h"
#include "app/TReportsDialog.h"
#include "platform/base/KeyCodes.h"
#include "platform/tv/TListBox.h"
#include "platform/tv/TStaticText.h"
#include "platform/tv/TTextViewer.h"
#include "scan/TReportFolder.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TScriptedShell.h"
#include "tests/support/TTestHome.h"

namespace fs = std::filesystem;

namespace {

// A run's report as the front end writes it: its first line end, the header,
// the scanner's lines, then the ending.
std::string Report(const std::string& commandLine, const std::string& body, const std::string& ending) {
    return "\nVIROTRAP.EXE " + commandLine + "\n" + body + ending;
}
const std::string kBody = "Virotrap Version 1.0\nChecking disk C:\n\nFiles checked: 3\n";

std::string Trim(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

class ReportsDialog : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text) {
        fs::create_directories(shell_.Reports());
        std::ofstream(shell_.Reports() + "/" + name, std::ios::binary) << text;
    }
    // The dialog's rows as (started, target, outcome), read while it is up.
    struct TRow {
        std::string Started, Target, Outcome;
        bool operator==(const TRow&) const = default;
    };
    // Where a row's outcome begins: the widest outcome ends the row.
    static int OutcomeAt(const TReportsDialog& d) {
        return d.RowWidth() - int(OutcomeText(TReportOutcome::Viruses).size());
    }
    static std::vector<TRow> Rows(const TReportsDialog& d) {
        std::vector<TRow> rows;
        for (const std::string& r : d.List->Items())
            rows.push_back(
                {r.substr(0, 19), Trim(r.substr(21, size_t(OutcomeAt(d) - 21))), Trim(r.substr(size_t(OutcomeAt(d))))});
        return rows;
    }

    TShellSession shell_;
    std::unique_ptr<TScriptedShell>& App = shell_.App;
};

TEST_F(ReportsDialog, RowsNewestFirstWithTargetAndOutcome) {
    const std::string virus = "\nViruses have been detected !\n\n";
    Write("2026-01-01_100000.txt", Report("C: /f", kBody, "\n\n"));
    Write("2026-01-02_100000.txt", Report("C:", kBody + "Virus (Eicar) /a.com\n", virus));
    Write("2026-01-02_100000-2.txt", Report("\"C:\\my folder\" /q", kBody, "\nAborted.\n\n"));
    Write("2026-01-02_100000-10.txt", Report("C:", "Virus (X) /b\n", "\nAborted.\nViruses have been detected !\n\n"));
    Write("2026-01-03_090000.txt",
          Report("A:", "", "\nError loading VIROTRAP.EXE.\nNot found; the path is set in Options (Alt-O).\n\n"));
    Write("2026-01-03_090001.txt", Report("B:", "", "\nOut of memory.\n\n"));
    Write("2026-01-03_090002.txt", Report("C:", kBody, "\nThe advertisement has been skipped.\n\n"));
    // Cut short: the front end died during the run.
    Write("2026-01-04_000000.txt", Report("*", "Checking disk C:\nFiles checked: 1\n", ""));
    Write("2026-01-04_000001.txt", "");
    Write("2026-01-04_000002.txt", Report("C:\\" + std::string(60, 'd') + "\\end", kBody, "\n\n"));
    // No reports: other names, a folder and a link with a report's name.
    Write("notes.txt", Report("C:", kBody, "\n\n"));
    Write("2026-01-05_00000.txt", Report("C:", kBody, "\n\n"));
    fs::create_directories(shell_.Reports() + "/2026-01-06_000000.txt");
    fs::create_symlink(shell_.Reports() + "/2026-01-01_100000.txt", shell_.Reports() + "/2026-01-07_000000.txt");

    std::vector<TRow> rows;
    std::string detail;
    int targetWidth = 0;
    App->Steps.push_back([&] {
        auto* d = TScriptedShell::Front<TReportsDialog>();
        ASSERT_TRUE(d);
        rows = Rows(*d);
        targetWidth = OutcomeAt(*d) - 21 - 2;
        detail = d->Detail->Text;
    });
    App->Press(kbF3);
    const std::vector<TRow> expected = {
        {"2026-01-04 00:00:02", "..." + std::string(size_t(targetWidth - 7), 'd') + "\\end", "No viruses found"},
        {"2026-01-04 00:00:01", "", "Unknown"},
        {"2026-01-04 00:00:00", "*", "Unknown"},
        {"2026-01-03 09:00:02", "C:", "No viruses found"},
        {"2026-01-03 09:00:01", "B:", "Error"},
        {"2026-01-03 09:00:00", "A:", "Error"},
        {"2026-01-02 10:00:00", "C:", "Viruses have been detected !"},
        {"2026-01-02 10:00:00", "C:\\my folder", "Aborted."},
        {"2026-01-02 10:00:00", "C:", "Viruses have been detected !"},
        {"2026-01-01 10:00:00", "C:", "No viruses found"},
    };
    EXPECT_EQ(rows, expected);
    // Under the list, the focused report's whole header.
    EXPECT_EQ(detail.substr(0, 18), "VIROTRAP.EXE C:\\dd");
    EXPECT_NE(detail.find("\\end"), std::string::npos);
}

TEST_F(ReportsDialog, AMissingFolderHasNoReportsAndAnotherUsersIsNotRead) {
    std::vector<std::string> shown;
    auto look = [&] {
        auto* d = TScriptedShell::Front<TReportsDialog>();
        ASSERT_TRUE(d);
        shown.push_back(d->List->Range == 0 ? d->List->EmptyText : "rows");
    };
    App->Steps.push_back(look);
    App->Press(kbF3);
    // Reading made nothing on the way.
    EXPECT_FALSE(fs::exists(fs::path(shell_.Reports()).parent_path()));
    Write("2026-01-01_100000.txt", Report("C:", kBody, "\n\n"));
    // Nor does it change the folder's mode.
    ASSERT_EQ(chmod(shell_.Reports().c_str(), 0755), 0);
    App->Steps.push_back(look);
    App->Press(kbF3);
    struct stat st;
    ASSERT_EQ(stat(shell_.Reports().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(shell_.Reports().c_str(), 65534, 65534), 0);
        App->Steps.push_back(look);
        App->Press(kbF3);
    }
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "No report has been kept yet.");
    EXPECT_EQ(shown[1], "rows");
    if (shown.size() > 2) {
        EXPECT_EQ(shown[2], "The reports cannot be read: " + shell_.Reports() + ": not the user's own folder");
    }
}

TEST_F(ReportsDialog, EnterViewsTheReportOverTheDesktopAndEscComesBack) {
    std::string body;
    for (int i = 1; i <= 40; ++i) body += "line " + std::to_string(i) + "\n";
    Write("2026-01-01_100000.txt", Report("C:", body, "\n\n"));
    Write("2026-01-02_100000.txt", Report("A:", kBody, "\nAborted.\n\n"));
    std::vector<std::string> top;
    TReportWindow* window = nullptr;
    auto topRow = [&] { top.push_back(Trim(RowBytes(2).substr(1, 78))); };
    App->Steps = {
        [&] { THeadlessApp::Key(kbDown); },  // the older report
        [&] { THeadlessApp::Key(kbEnter); },
        [&] {
            window = TScriptedShell::Front<TReportWindow>();
            ASSERT_TRUE(window);
            EXPECT_EQ(window->GetBounds(), TProgram::DeskTop->GetExtent());
            EXPECT_NE(RowText(1).find(" Report 2026-01-01 10:00:00 "), std::string::npos);
            topRow();
            THeadlessApp::Key(kbEnd);
        },
        [&] {
            topRow();
            THeadlessApp::Key(kbEsc);
        },
        [&] {
            auto* d = TScriptedShell::Front<TReportsDialog>();
            ASSERT_TRUE(d);  // back in the list, on the same report
            EXPECT_EQ(d->List->Focused, 1);
            THeadlessApp::Click(d->List->MakeGlobal(TPoint(3, 0)), true);
        },
        [&] {
            EXPECT_TRUE(TScriptedShell::Front<TReportWindow>());
            topRow();
        },
    };
    App->Press(kbF3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], "");             // the run's first line end, then the header
    EXPECT_EQ(Trim(RowBytes(3)), "");  // the desktop is back
    // 45 lines, 21 shown: the last page starts at line 25 ("line 22").
    EXPECT_EQ(top[1], "line 22");
    EXPECT_EQ(top[2], "");  // the double click opened the newest report, at its top
}

TEST_F(ReportsDialog, AHugeReportShowsItsStartAndItsEnd) {
    std::string body;
    body.reserve(TReportFolder::kMaxText + (1 << 20));
    for (int i = 0; body.size() < TReportFolder::kMaxText + (1 << 20); ++i) body += "line " + std::to_string(i) + "\n";
    Write("2026-01-01_100000.txt", Report("C:", body + "Virus (X) /last.com\n", "\nViruses have been detected !\n\n"));
    // The text read: whole lines of its start and its end, a line between for the rest.
    TReportFolder folder;
    std::string reason, text;
    ASSERT_TRUE(folder.Open(shell_.Reports(), reason));
    ASSERT_TRUE(folder.ReadText("2026-01-01_100000.txt", text, reason));
    EXPECT_LE(text.size(), TReportFolder::kMaxText + 100);
    size_t gap = text.find("\n[... "), gapEnd = text.find('\n', gap + 1);
    ASSERT_NE(gap, std::string::npos);
    std::string marker = text.substr(gap + 1, gapEnd - gap);
    size_t file = fs::file_size(shell_.Reports() + "/2026-01-01_100000.txt");
    EXPECT_EQ(marker, "[... " + std::to_string(file - (text.size() - marker.size())) +
                          " bytes of this report are not shown ...]\n");
    EXPECT_EQ(text.substr(0, 24), "\nVIROTRAP.EXE C:\nline 0\n");
    const std::string end = "\nVirus (X) /last.com\n\nViruses have been detected !\n\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);

    std::string outcome, first, last;
    App->Steps = {
        [&] {
            auto* d = TScriptedShell::Front<TReportsDialog>();
            ASSERT_TRUE(d);
            outcome = Trim(d->List->Items()[0].substr(size_t(OutcomeAt(*d))));
            THeadlessApp::Key(kbEnter);
        },
        [&] {
            auto* w = TScriptedShell::Front<TReportWindow>();
            ASSERT_TRUE(w);
            first = Trim(RowBytes(4).substr(1, 78));
            THeadlessApp::Key(kbEnd);
        },
        [&] { last = Trim(RowBytes(19).substr(1, 78)); },
    };
    App->Press(kbF3);
    EXPECT_EQ(outcome, "Viruses have been detected !");
    EXPECT_EQ(first, "line 0");
    EXPECT_EQ(last, "Virus (X) /last.com");
}

TEST_F(ReportsDialog, F3AndF4DoNothingDuringAScan) {
    Write("2026-01-01_100000.txt", Report("C:", kBody, "\n\n"));
    App->ScanJob.Running = true;
    App->Press(kbF3);
    App->Press(kbF4);
    App->ScanJob.Running = false;
    EXPECT_TRUE(App->Seen.empty());
    App->Press(kbF4);
    ASSERT_FALSE(App->Seen.empty());
    EXPECT_NE(App->Seen[0].find("TQuarantineDialog"), std::string::npos);
}

}  // namespace
