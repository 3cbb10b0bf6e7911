// The Quarantine dialog (F4) over a quarantine the real virotrap made: the rows
// and the path under them, Restore (the file back as it was), a restore the
// store refuses (shown with its reason, nothing changed), Delete answered No
// and Yes, a double click, and the empty quarantine.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "app/TQuarantineDialog.h"
#include "platform/base/KeyCodes.h"
#include "platform/tv/TListBox.h"
#include "platform/tv/TStaticText.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TScriptedShell.h"
#include "tests/support/TTestHome.h"
#include "tests/virotrap/ScannerFixture.h"

namespace fs = std::filesystem;

namespace {

class QuarantineDialog : public scannertest::TScannerTest {
protected:
    void SetUp() override {
        TScannerTest::SetUp();
        Data = TTestHome::Current()->Data();  // the store virotrap fills is the user's own
    }
    // Quarantines the tree's infected files with the real virotrap (/f).
    void Quarantine() {
        scannertest::TRun run = Run({Tree, "/g", "/f"});
        ASSERT_EQ(run.Exit, 1) << run.Output;
    }
    std::vector<std::string> StoreNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(shell_.Quarantine(), ec)) names.push_back(e.path().filename());
        return names;
    }
    // The whole screen as text, to look for a message box's words.
    static std::string Screen() {
        std::string s;
        for (const std::string& line : RegionLines(TRect(0, 0, 80, 25))) s += line + "\n";
        return s;
    }
    // Runs the dialog (F4) with these steps, each at a wait of the dialog or of a box.
    void RunDialog(std::vector<std::function<void()>> steps) {
        App->Steps.assign(steps.begin(), steps.end());
        App->Press(kbF4);
    }
    static TQuarantineDialog* Dialog() { return TScriptedShell::Front<TQuarantineDialog>(); }

    TShellSession shell_;
    std::unique_ptr<TScriptedShell>& App = shell_.App;
};

TEST_F(QuarantineDialog, RowsRestoreAndARestoreTheStoreRefuses) {
    const std::string deep = Tree + "/" + std::string(40, 'f') + "/sub";
    fs::create_directories(deep);
    scannertest::WriteFile(Tree + "/a.com", scannertest::Eicar(), 0751);
    Quarantine();
    // The first entry a day older, so that the order does not rest on the clock.
    for (const auto& name : StoreNames()) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".rec") continue;
        std::string rec = shell_.Quarantine() + "/" + name, text = scannertest::ReadFile(rec);
        size_t at = text.find("time=");
        text = text.substr(0, at) + "time=" + std::to_string(std::time(nullptr) - 86400) + "\n";
        scannertest::WriteFile(rec, text, 0600);
    }
    scannertest::WriteFile(deep + "/b.com", scannertest::Eicar() + "b", 0600);
    Quarantine();

    std::vector<std::string> rows;
    std::string detail, box;
    RunDialog({
        [&] {
            ASSERT_TRUE(Dialog());
            rows = Dialog()->List->Items();
            detail = Dialog()->Detail->Text;
            // The newest: b.com, whose name is taken meanwhile.
            scannertest::WriteFile(deep + "/b.com", "new", 0644);
            THeadlessApp::Key(kbAltR);
        },
        [&] {
            box = Screen();
            THeadlessApp::Key(kbEnter);
        },
        [&] {
            ASSERT_TRUE(Dialog());
            EXPECT_EQ(Dialog()->List->Range, 2);  // nothing changed
            THeadlessApp::Key(kbDown);
            THeadlessApp::Key(kbEnter);  // Restore is the default
        },
        [&] {
            ASSERT_TRUE(Dialog());
            EXPECT_EQ(Dialog()->List->Range, 1);
        },
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(18, 24), "Eicar-Test-Signature....");
    EXPECT_EQ(rows[0].substr(rows[0].size() - 10), "/sub/b.com");
    EXPECT_EQ(rows[0].substr(44, 3), "...");  // the path cut at its left
    EXPECT_NE(rows[1].find("/tree/a.com"), std::string::npos);
    EXPECT_LT(rows[1].substr(0, 16), rows[0].substr(0, 16));
    // Under the list the whole path, in rows of the line's width.
    std::string joined;
    for (char c : detail)
        if (c != '\r') joined += c;
    EXPECT_EQ(joined, deep + "/b.com");
    // The refusal, with the store's reason.
    EXPECT_NE(box.find(" Error "), std::string::npos) << box;
    EXPECT_NE(box.find("was not restored:"), std::string::npos) << box;
    EXPECT_NE(box.find("a file of that name is there"), std::string::npos) << box;
    EXPECT_EQ(scannertest::ReadFile(deep + "/b.com"), "new");
    // a.com back in its place, its bytes and its mode.
    EXPECT_EQ(scannertest::ReadFile(Tree + "/a.com"), scannertest::Eicar());
    struct stat st;
    ASSERT_EQ(stat((Tree + "/a.com").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(StoreNames().size(), 2u);  // b.com's data and record
}

TEST_F(QuarantineDialog, DeleteAsksFirstAndADoubleClickRestores) {
    scannertest::WriteFile(Tree + "/a.com", scannertest::Eicar(), 0644);
    scannertest::WriteFile(Tree + "/b.com", scannertest::Eicar() + "b", 0644);
    Quarantine();
    std::string question, kept;
    RunDialog({
        [&] { THeadlessApp::Key(kbAltD); },
        [&] {
            question = Screen();
            THeadlessApp::Key(KeyCodeOf('n'));
        },
        [&] {
            ASSERT_TRUE(Dialog());
            EXPECT_EQ(Dialog()->List->Range, 2);
            kept = Dialog()->Detail->Text;
            THeadlessApp::Key(kbAltD);
        },
        [] { THeadlessApp::Key(kbAltY); },
        [&] {
            ASSERT_TRUE(Dialog());
            EXPECT_EQ(Dialog()->List->Range, 1);
            THeadlessApp::Click(Dialog()->List->MakeGlobal(TPoint(4, 0)), true);
        },
        [&] {
            ASSERT_TRUE(Dialog());
            EXPECT_EQ(Dialog()->List->Range, 0);
            EXPECT_EQ(Dialog()->List->GetText(0, 70), "");
        },
    });
    EXPECT_NE(question.find(" Confirm "), std::string::npos) << question;
    EXPECT_NE(question.find("Delete " + Tree.substr(0, 20)), std::string::npos) << question;
    EXPECT_NE(question.find("from the quarantine for good?"), std::string::npos) << question;
    // The first deleted for good, the other restored: nothing left in the store.
    EXPECT_TRUE(StoreNames().empty());
    std::string deleted = kept.find("/a.com") != std::string::npos ? "/a.com" : "/b.com";
    std::string restored = deleted == "/a.com" ? "/b.com" : "/a.com";
    EXPECT_FALSE(fs::exists(Tree + deleted));
    EXPECT_TRUE(fs::exists(Tree + restored));
}

TEST_F(QuarantineDialog, AnEmptyQuarantineSaysSo) {
    std::vector<std::string> shown;
    RunDialog({[&] {
        ASSERT_TRUE(Dialog());
        TListBox* list = Dialog()->List;
        shown = {RowBytes(list->MakeGlobal(TPoint(0, 0)).Y).substr(size_t(list->MakeGlobal(TPoint(1, 0)).X), 24),
                 Dialog()->Detail->Text};
        THeadlessApp::Key(kbAltR);  // nothing to restore, nothing happens
        THeadlessApp::Key(kbAltD);
    }});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "The quarantine is empty.");
    EXPECT_EQ(shown[1], "");
}

}  // namespace
