// The exclusions alone: each pattern searched for in the whole path, as
// clamscan's --exclude and --exclude-dir search it; a pattern that ends in "/"
// matched against the path and a "/"; UTF-8 names; bad patterns told.
#include <gtest/gtest.h>
#include "virotrap/TExclusions.h"

namespace {

TEST(Exclusions, PatternsAreSearchedForInTheWholePath) {
    struct {
        const char* pattern;
        std::string path;
        bool excluded;
    } cases[] = {
        {"cache", "/home/u/.cache/x", true},    // anywhere in the path
        {"cache", "/home/u/Cache/x", false},    // case matters
        {"^/srv", "/srv/data", true},           // anchored at the start
        {"^/srv", "/home/srv", false},          //
        {"\\.iso$", "/m/disk.iso", true},       // anchored at the end
        {"\\.iso$", "/m/disk.iso.txt", false},  //
        {"^/proc/", "/proc", true},             // a "/" at the end: the path is matched with one
        {"^/proc/", "/proc/1/maps", true},      //
        {"^/proc/", "/process", false},         //
        {"^/proc$", "/proc", true},             //
        {"^/proc$", "/proc/1", false},          //
        {"(a|b)c+$", "/x/bccc", true},          // extended, not basic, syntax
        {"a{2}", "/x/aa", true},                //
        {"a{2}", "/x/a{2}", false},             //
        {"^/x/[^a]{5}$", "/x/папка", true},     // UTF-8: a class takes a letter, not a byte
        {"^/x/.{5}$", "/x/папка", true},        // five characters, ten bytes
        {"^/x/.{10}$", "/x/папка", false},      //
        {"^/x/\xff",
         "/x/\xff"
         "name",
         true},  // a byte that is no UTF-8 stands for itself
        {"name$",
         "/x/\xfe\xff"
         "name",
         true},                         //
        {"[.]tmp$", "/x/a.tmp", true},  //
        {"[.]tmp$", "/x/atmp", false},  //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.path);
        TExclusions files, folders;
        std::string error;
        ASSERT_TRUE(files.Add({c.pattern}, false, error)) << error;
        ASSERT_TRUE(folders.Add({c.pattern}, true, error)) << error;
        EXPECT_EQ(files.File(c.path), c.excluded);
        EXPECT_EQ(folders.Folder(c.path), c.excluded);
        // A file pattern leaves no folder out, and a folder pattern no file.
        EXPECT_FALSE(files.Folder(c.path));
        EXPECT_FALSE(folders.File(c.path));
    }
}

// Paths of any length: the pattern sees the whole of it, its end too.
TEST(Exclusions, LongPathsAreMatchedWhole) {
    std::string path;
    while (path.size() < 9000) path += "/folder";
    TExclusions e;
    std::string error;
    ASSERT_TRUE(e.Add({"/end\\.bin$"}, false, error)) << error;
    EXPECT_TRUE(e.File(path + "/end.bin"));
    EXPECT_FALSE(e.File(path + "/end.bin2"));
}

TEST(Exclusions, SeveralPatternsAnyOneLeavesOut) {
    TExclusions e;
    std::string error;
    ASSERT_TRUE(e.Add({"\\.iso$", "^/tmp/"}, false, error));
    ASSERT_TRUE(e.Add({"/\\.git$"}, true, error));
    EXPECT_FALSE(e.Empty());
    EXPECT_TRUE(e.File("/m/a.iso"));
    EXPECT_TRUE(e.File("/tmp/a"));
    EXPECT_FALSE(e.File("/m/a.img"));
    EXPECT_TRUE(e.Folder("/src/.git"));
    EXPECT_FALSE(e.Folder("/src/.github"));
    EXPECT_TRUE(TExclusions().Empty());
    EXPECT_FALSE(TExclusions().File("/any"));
}

TEST(Exclusions, ABadPatternIsToldWithRegcompsReason) {
    for (const char* bad : {"[", "(", "a{1", "*+", "\\"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TExclusions::Check(bad).empty());
        TExclusions e;
        std::string error;
        EXPECT_FALSE(e.Add({"^/ok$", bad}, false, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(e.File("/ok"));  // the patterns before it stay
    }
    for (const char* good : {"a", "^/x/$", "[[:digit:]]+", "(a|b)"}) EXPECT_EQ(TExclusions::Check(good), "") << good;
}

// Repetitions that regcomp writes out one copy each, or that it works through
// again for every way of matching nothing: stacked or nested, a short pattern
// would take it gigabytes or minutes. Refused before, with a reason; large but
// sane ones still taken.
TEST(Exclusions, APatternThatWouldExplodeIsRefused) {
    for (const char* huge :
         {"a++++++++++++++++++++++", "(a{999}){999}", "a{0,30000}", "(a*){30000}", "x??????????????????????????????+++",
          "((((a?){0,20})+)+)+", "((ab{50}){50}){50}", "x(y|[[:alpha:]]{400}){400}", "b\\x++++++++++++++++++++++c",
          "(((a+)+)+)++++++++++++++++++"}) {
        SCOPED_TRACE(huge);
        TExclusions e;
        std::string error;
        EXPECT_FALSE(e.Add({"^/ok$", huge}, true, error));
        EXPECT_NE(error.find("too large"), std::string::npos) << error;
        EXPECT_TRUE(e.Folder("/ok"));
    }
    for (const char* large : {"a{400}", "(a{0,20}){20}", "((a|b?)*){20}", "([a-z]*\\.){0,3}x", "(^|/)\\.git/",
                              "^/home/[^/]+/\\.cache/", "[]a{]{200}"}) {
        EXPECT_EQ(TExclusions::Check(large), "") << large;
    }
    TExclusions e;
    std::string error;
    ASSERT_TRUE(e.Add({"^/x/(ab){3}$"}, false, error));
    EXPECT_TRUE(e.File("/x/ababab"));
}

}  // namespace
