/*
 * Checks how a command line becomes a filled TArguments or an error text. Most tests are tables
 * whose rows go through ParseArguments and are compared field by field. Three forms are told
 * apart: switches of a slash and a letter, long options that carry a value, and modes such as
 * --help that stand alone. Position matters, because the first argument that is not a long option
 * with a value is a target even if it looks like a switch. RussianAsked searches the whole list
 * for the language switch, so it also governs errors in arguments before it.
 */
#include <gtest/gtest.h>
#include "virotrap/TArguments.h"
#include "virotrap/TExclusions.h"

namespace {
TEST(Arguments, SwitchesBecomeActions) {
    struct {
        std::vector<std::string> Args;
        bool Cure, All, Slow, Damaged, Ask, Russian;
    } cases[] = {
        {{"C:"}, false, false, false, false, false, false},
        {{"C:", "/f", "/q"}, true, false, false, false, true, false},
        {{"*", "/q", "/l", "/g", "/F"}, true, true, false, false, true, true},
        {{"A:", "/s", "/x", "/e", "/m"}, false, false, true, true, false, false},
        {{"C:", "/f", "/g", "/s", "/x", "/q", "/l", "/e", "/m"}, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        TArguments a;
        std::string error;
        ASSERT_TRUE(ParseArguments(c.Args, a, error)) << error;
        EXPECT_EQ(a.Mode, TArguments::amScan);
        EXPECT_EQ(a.Targets, std::vector<std::string>{c.Args[0]});
        EXPECT_EQ(a.Cure, c.Cure);
        EXPECT_EQ(a.AllFiles, c.All);
        EXPECT_EQ(a.Slow, c.Slow);
        EXPECT_EQ(a.DeleteDamaged, c.Damaged);
        EXPECT_EQ(a.Ask, c.Ask);
        EXPECT_EQ(a.Russian, c.Russian);
    }
}

TEST(Arguments, DatabasesAndDaemonsInOrder) {
    TArguments a;
    std::string error;
    // Repeated switches add to their list. Only the first colon ends the switch, so h:1 keeps its
    // own, and a comma separates daemons. The blank in "/a b" is part of the path.
    ASSERT_TRUE(ParseArguments({"/tmp", "/d:/a b", "/c:127.0.0.1:3310,/run/c.sock", "/D:x.ndb", "/c:h:1"}, a, error));
    EXPECT_EQ(a.Targets, std::vector<std::string>{"/tmp"});  // the first argument is always a target
    EXPECT_EQ(a.Databases, (std::vector<std::string>{"/a b", "x.ndb"}));
    EXPECT_EQ(a.Daemons, (std::vector<std::string>{"127.0.0.1:3310", "/run/c.sock", "h:1"}));
}

// Targets may stand anywhere after the first: a path that is no switch is one,
// in the order given; "/" and a letter is always a switch.
TEST(Arguments, SeveralTargetsInOrder) {
    TArguments a;
    std::string error;
    // The leading /g is a target because it comes first; it is the later /G that sets AllFiles. A
    // lone slash and /fq are paths, since a switch without a value is a slash and exactly one
    // letter.
    ASSERT_TRUE(ParseArguments({"/g", "/f", "/home", "D:\\x", "/G", "rel", "/", "/d:db", "/fq"}, a, error)) << error;
    EXPECT_EQ(a.Targets, (std::vector<std::string>{"/g", "/home", "D:\\x", "rel", "/", "/fq"}));
    EXPECT_TRUE(a.Cure);
    EXPECT_TRUE(a.AllFiles);
    EXPECT_EQ(a.Databases, std::vector<std::string>{"db"});
}

// The scan's long options, as clamscan takes them: the value after "=" or as
// the next argument, anywhere among the others; the first argument that is
// none of them is the target.
TEST(Arguments, ExclusionsAndLimits) {
    TArguments a;
    std::string error;
    // The long option in front does not use up the target's place, so /tmp is still the first
    // target and the /g after it is a switch. Values are taken both after "=" and from the next
    // argument.
    ASSERT_TRUE(ParseArguments(
        {"--exclude-dir=^/proc/", "/tmp", "/g", "--exclude", "\\.iso$", "--max-filesize=25M", "--exclude=/cache/",
         "/home", "--exclude-dir", "/[.]git$", "--max-scansize", "1g", "--max-filesize=0"},
        a, error))
        << error;
    EXPECT_EQ(a.Targets, (std::vector<std::string>{"/tmp", "/home"}));
    EXPECT_TRUE(a.AllFiles);
    EXPECT_EQ(a.Exclude, (std::vector<std::string>{"\\.iso$", "/cache/"}));
    EXPECT_EQ(a.ExcludeDir, (std::vector<std::string>{"^/proc/", "/[.]git$"}));
    // Zero is kept as a given value, distinct from the empty optional that means no limit was
    // named. It also replaces the earlier 25M instead of joining it.
    EXPECT_EQ(a.MaxFileSize, std::optional<uint64_t>(0));  // the last one given
    EXPECT_EQ(a.MaxScanSize, std::optional<uint64_t>(1ull << 30));
    // "/f" after a long option is still the first target, as it is first.
    ASSERT_TRUE(ParseArguments({"--exclude=x", "/f", "/f"}, a, error)) << error;
    EXPECT_EQ(a.Targets, std::vector<std::string>{"/f"});
    EXPECT_TRUE(a.Cure);
    // The same object is parsed into again, so the empty fields below show that each call starts
    // afresh and keeps nothing of the last command line.
    ASSERT_TRUE(ParseArguments({"C:"}, a, error));
    EXPECT_FALSE(a.MaxFileSize);
    EXPECT_FALSE(a.MaxScanSize);
    EXPECT_TRUE(a.Exclude.empty());
    ASSERT_TRUE(ParseArguments({"--delete", "20261223-7"}, a, error));
    EXPECT_EQ(a.EntryId, "20261223-7");
}

// The modes take no targets: --delete wants exactly one id and must come first, so a missing id, a
// second one or a leading C: fails. A second plain argument in a scan is just another target,
// while an empty one is an error.
TEST(Arguments, ModesAndErrors) {
    struct {
        std::vector<std::string> Args;
        bool Ok;
        // Compared only where Ok is true; in the failing rows it is a filler.
        TArguments::TMode Mode;
    } cases[] = {
        {{"--help"}, true, TArguments::amHelp},
        {{"--version"}, true, TArguments::amVersion},
        {{"--quarantine"}, true, TArguments::amListQuarantine},
        {{"--restore", "20261223-1"}, true, TArguments::amRestore},
        {{"--restore"}, false, TArguments::amScan},
        {{"--delete", "20261223-1"}, true, TArguments::amDelete},
        {{"--delete"}, false, TArguments::amScan},
        {{"--delete", "a", "b"}, false, TArguments::amScan},
        {{"C:", "--delete", "a"}, false, TArguments::amScan},
        {{"--help", "x"}, false, TArguments::amScan},
        {{}, false, TArguments::amScan},
        {{""}, false, TArguments::amScan},
        {{"C:", "/z"}, false, TArguments::amScan},
        {{"C:", "extra"}, true, TArguments::amScan},
        {{"--bogus"}, false, TArguments::amScan},
        {{"-x"}, false, TArguments::amScan},
        {{"C:", "--recursive"}, false, TArguments::amScan},
        {{"C:", ""}, false, TArguments::amScan},
        {{"C:", "/q:x"}, false, TArguments::amScan},
        {{"C:", "/d:"}, false, TArguments::amScan},
        {{"C:", "/c:a,,b"}, false, TArguments::amScan},
    };
    for (const auto& c : cases) {
        TArguments a;
        std::string error;
        // The last argument labels the row. The empty list needs its own label, because back() on
        // an empty vector is undefined.
        EXPECT_EQ(ParseArguments(c.Args, a, error), c.Ok) << (c.Args.empty() ? "" : c.Args.back());
        if (c.Ok) {
            EXPECT_EQ(a.Mode, c.Mode);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// /l anywhere among the arguments turns the errors in them Russian too; each
// error points to --help.
TEST(Arguments, ErrorsFollowTheLanguageSwitch) {
    // The reason for a bad expression is fetched from TExclusions::Check, so these rows do not
    // depend on its wording. An option whose value came as a separate argument is still reported
    // joined with "=". The -1 after --max-scansize is taken as its value, so the complaint is
    // about the size and not about an unknown option.
    struct {
        std::vector<std::string> Args;
        bool Russian;
        std::string Error;
    } cases[] = {
        {{"C:", "/z"}, false, "unknown option: /z (try --help)"},
        {{"C:", "/l", "/z"}, true, "неизвестный ключ: /z (см. --help)"},
        {{"C:", "/z", "/L"}, true, "неизвестный ключ: /z (см. --help)"},
        {{"C:", "/d:", "/l"}, true, "/d: требует файл или папку базы сигнатур (см. --help)"},
        {{"C:", "/l", "/c:a,,b"}, true, "/c: требует адреса демонов через запятую (см. --help)"},
        {{"--help", "/l"}, true, "--help не принимает других аргументов (см. --help)"},
        {{"--version", "x"}, false, "--version takes no further arguments (try --help)"},
        {{"", "/l"}, true, "пустой объект проверки (см. --help)"},
        {{}, false, "no target given (try --help)"},
        {{"--bogus"}, false, "unknown option: --bogus (try --help)"},
        {{"C:", "/l:x"}, false, "unknown option: /l:x (try --help)"},  // not the switch: English
        {{"C:", "--exclude=["},
         false,
         "--exclude=[ is not a regular expression: " + TExclusions::Check("[") + " (try --help)"},
        {{"C:", "/l", "--exclude-dir", "a("},
         true,
         "--exclude-dir=a( — не регулярное выражение: " + TExclusions::Check("a(") + " (см. --help)"},
        {{"C:", "--exclude="}, false, "--exclude needs a value (try --help)"},
        {{"C:", "--exclude"}, false, "--exclude needs a value (try --help)"},
        {{"C:", "--max-filesize=10T"},
         false,
         "--max-filesize needs a size: a whole number of bytes, or of kilobytes, megabytes or gigabytes with K, M or G "
         "after it (try --help)"},
        {{"C:", "--max-scansize", "-1", "/l"},
         true,
         "для --max-scansize нужен размер: целое число байт или килобайт, мегабайт, гигабайт с буквой K, M или G после "
         "него (см. --help)"},
        {{"--max-filesize=1M"}, false, "no target given (try --help)"},
        {{"C:", "--exclude-dirs=x"}, false, "unknown option: --exclude-dirs=x (try --help)"},
    };
    for (const auto& c : cases) {
        TArguments a;
        std::string error;
        // Checked apart from the parser, so a wrong language can be told from a wrong message.
        EXPECT_EQ(RussianAsked(c.Args), c.Russian) << c.Error;
        EXPECT_FALSE(ParseArguments(c.Args, a, error)) << c.Error;
        EXPECT_EQ(error, c.Error);
    }
}
}  // namespace
