/*
 * Covers where the settings file is looked for, how its folder is made, and both together through
 * the settings dialog. LocateConfig picks a name from the current directory and the two
 * environment values handed to it; PrepareConfigFolder creates the folders that name needs; the
 * last group lets TOptionsDialog save to and load from the chosen place. The environment values
 * are passed in as arguments, so the process environment need not be changed.
 */
#include <sys/stat.h>
#include "options/ConfigFile.h"
#include "options/ConfigLocation.h"
#include "options/TOptionsDialog.h"
#include "tests/unit/DialogTestApp.h"

using namespace optionstest;

namespace {

struct PlaceCase {
    const char* Name;
    std::vector<std::string> Files;  // created before the lookup ("dir/" makes a folder)
    const char* XdgConfigHome;       // "@" stands for the test folder
    const char* Home;
    std::string Expected;  // "@" stands for the test folder
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.Name; }

// Only a leading "@" is replaced: "@/xdg" becomes the test folder plus "/xdg", while "xdg" stays
// relative. Null gives an empty string, so callers must check for null themselves where the
// difference counts.
std::string Expand(const char* s, const std::string& dir) {
    if (!s) return {};
    std::string r = s;
    if (r.rfind("@", 0) == 0) r = dir + r.substr(1);
    return r;
}

class ConfigPlace : public TempDirTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ConfigPlace, IsTheCurrentDirectoryFileElseThePerUserOne) {
    const PlaceCase& c = GetParam();
    for (const std::string& f : c.Files) {
        std::filesystem::path path(f);
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        if (f.back() != '/') WriteFile(f, "x");
    }
    std::string xdg = Expand(c.XdgConfigHome, dir_), home = Expand(c.Home, dir_);
    // Keeps unset (null) apart from set but empty. The pointers refer to the two local strings,
    // which must live until the lookup is done.
    TConfigHome h{c.XdgConfigHome ? xdg.c_str() : nullptr, c.Home ? home.c_str() : nullptr};
    EXPECT_EQ(LocateConfig(h), Expand(c.Expected.c_str(), dir_));
}

// In the current directory the exact name wins, then the first match in byte order: "VtShell.Cfg"
// comes before "vtshell.cfg" because 'V' (0x56) sorts below 'v' (0x76). An empty or relative XDG
// value falls back to the home folder, and a relative or absent home to the plain name. The names
// become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigPlace,
    ::testing::Values(
        PlaceCase{"CwdFile", {"VTSHELL.CFG"}, "@/xdg", "@/home", "VTSHELL.CFG"},
        PlaceCase{"CwdLowerCase", {"vtshell.cfg"}, "@/xdg", "@/home", "vtshell.cfg"},
        PlaceCase{"CwdExactBeforeOtherCase", {"vtshell.cfg", "VTSHELL.CFG"}, "@/xdg", nullptr, "VTSHELL.CFG"},
        PlaceCase{"CwdFirstInByteOrder", {"vtshell.cfg", "VtShell.Cfg"}, nullptr, nullptr, "VtShell.Cfg"},
        PlaceCase{"CwdFolderIsNoFile", {"vtshell.cfg/"}, "@/xdg", "@/home", "@/xdg/vtshell/VTSHELL.CFG"},
        PlaceCase{"XdgSet", {}, "@/xdg", "@/home", "@/xdg/vtshell/VTSHELL.CFG"},
        PlaceCase{"XdgUnset", {}, nullptr, "@/home", "@/home/.config/vtshell/VTSHELL.CFG"},
        PlaceCase{"XdgEmpty", {}, "", "@/home/", "@/home/.config/vtshell/VTSHELL.CFG"},
        PlaceCase{"XdgRelativeIgnored", {}, "xdg", "@/home", "@/home/.config/vtshell/VTSHELL.CFG"},
        PlaceCase{"XdgFileAnyCase", {"xdg/vtshell/Vtshell.cfg"}, "@/xdg", nullptr, "@/xdg/vtshell/Vtshell.cfg"},
        PlaceCase{"NoHomeAtAll", {}, nullptr, nullptr, "VTSHELL.CFG"},
        PlaceCase{"RelativeHome", {}, nullptr, "home", "VTSHELL.CFG"}),
    [](const auto& test) { return std::string(test.param.Name); });

mode_t ModeOf(const std::string& path) {
    // Zeroed so that a path that cannot be read gives mode 0.
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class ConfigFolder : public TempDirTest {};

TEST_F(ConfigFolder, MissingFoldersAreMadePrivateExistingOnesStayAsTheyAre) {
    // With this mask a folder made with mode 0777 would end up 0755, so finding 0700 below shows
    // that the private mode was asked for.
    umask(022);
    std::filesystem::create_directory("home");
    chmod("home", 0755);
    ASSERT_TRUE(PrepareConfigFolder(dir_ + "/home/.config/vtshell/VTSHELL.CFG"));
    EXPECT_EQ(ModeOf("home"), 0755u);
    EXPECT_EQ(ModeOf("home/.config"), 0700u);
    EXPECT_EQ(ModeOf("home/.config/vtshell"), 0700u);
    // Again, with everything there: nothing changes.
    chmod("home/.config", 0750);
    ASSERT_TRUE(PrepareConfigFolder(dir_ + "/home/.config/vtshell/VTSHELL.CFG"));
    EXPECT_EQ(ModeOf("home/.config"), 0750u);
    // A name without a folder part needs no folder, which counts as success.
    EXPECT_TRUE(PrepareConfigFolder("VTSHELL.CFG"));
}

TEST_F(ConfigFolder, AHomeThatIsNotThereIsNotMade) {
    EXPECT_FALSE(PrepareConfigFolder(dir_ + "/nohome/.config/vtshell/VTSHELL.CFG"));
    EXPECT_TRUE(Names().empty());
}

TEST_F(ConfigFolder, AFileInTheWayIsAFailure) {
    WriteFile("xdg", "not a folder");
    EXPECT_FALSE(PrepareConfigFolder(dir_ + "/xdg/vtshell/VTSHELL.CFG"));
}

// The whole road: the place chosen, the dialog loading and saving there.
class ConfigPlaceSave : public DialogTest {
protected:
    void Save(const std::string& name, uint32_t general) {
        TOptionsDialog d(name.c_str());
        d.GeneralOptions->Value = general;
        // The dialog is never run; the save happens as it goes out of scope, and only a dialog
        // marked as modified is expected to write.
        d.Modified = true;
    }
    uint32_t Load(const std::string& name) {
        TOptionsDialog d(name.c_str());
        return d.GeneralOptions->Value;
    }
};

TEST_F(ConfigPlaceSave, ALowerCaseFileIsReadAndWrittenBackUnderItsOwnName) {
    Save("vtshell.cfg", 0x21);
    std::string name = LocateConfig({nullptr, nullptr});
    ASSERT_EQ(name, "vtshell.cfg");
    EXPECT_EQ(Load(name), 0x21u);
    Save(name, 0x42);
    EXPECT_EQ(Names(), std::vector<std::string>{"vtshell.cfg"});
    EXPECT_EQ(Load("vtshell.cfg"), 0x42u);
}

TEST_F(ConfigPlaceSave, TheFirstSaveMakesThePerUserFolder) {
    umask(022);
    std::string xdg = dir_ + "/xdg";
    // Nothing exists yet, so this is the name for a new file. The later lookup with the same value
    // must arrive at the file just saved.
    std::string name = LocateConfig({xdg.c_str(), nullptr});
    Save(name, 0x21);
    EXPECT_EQ(ModeOf(xdg + "/vtshell"), 0700u);
    EXPECT_EQ(ReadFile(xdg + "/vtshell/VTSHELL.CFG")->size(), kConfigFileSize);
    EXPECT_EQ(Load(LocateConfig({xdg.c_str(), nullptr})), 0x21u);
    // Nothing lands in the current directory.
    EXPECT_EQ(Names(), (std::vector<std::string>{"xdg", "xdg/vtshell", "xdg/vtshell/VTSHELL.CFG"}));
}

TEST_F(ConfigPlaceSave, AnUnwritableHomeLeavesNothingBehind) {
    std::filesystem::create_directory("home");
    // The folder can still be listed and entered, but nothing can be created in it.
    chmod("home", 0555);
    std::string home = dir_ + "/home";
    RunUnprivileged([&] {
        std::string name = LocateConfig({nullptr, home.c_str()});
        Save(name, 0x21);
        // _exit ends the process at once with status 3, without running destructors.
        if (!std::filesystem::is_empty(home)) _exit(3);
    });
    EXPECT_EQ(Names(), std::vector<std::string>{"home"});
}

}  // namespace
