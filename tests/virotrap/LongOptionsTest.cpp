// virotrap's options for a user at a terminal, run for real over a tree the
// test builds: --exclude and --exclude-dir, --max-filesize and --max-scansize,
// their lines in the settings file, and --delete and the sizes of --quarantine.
// Each row: the options (and the settings file), what is found, what a limit
// cut short, what the run never names, the files checked, the exit code.
#include <algorithm>
#include "ScannerFixture.h"
#include "virotrap/TExclusions.h"

namespace {
using namespace scannertest;

// Takes three bytes at a time as a 24-bit number and cuts it into four 6-bit digits. A group short
// of bytes is filled with zero bits and marked with "=": the single byte "A" (0x41) gives "QQ==".
// Empty data gives an empty string.
std::string Base64Lines(const std::string& data) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, line;
    for (size_t i = 0; i < data.size(); i += 3) {
        // The cast through uint8_t keeps a byte of 0x80 or more from being sign-extended over the
        // higher bits of n.
        uint32_t n = uint32_t(uint8_t(data[i])) << 16;
        if (i + 1 < data.size()) n |= uint32_t(uint8_t(data[i + 1])) << 8;
        if (i + 2 < data.size()) n |= uint8_t(data[i + 2]);
        // Shifts bind tighter than &, so each expression moves its six bits down first and then
        // masks them.
        line += digits[n >> 18 & 63];
        line += digits[n >> 12 & 63];
        line += i + 1 < data.size() ? digits[n >> 6 & 63] : '=';
        line += i + 2 < data.size() ? digits[n & 63] : '=';
        // A line grows by four digits a turn and 76 is a multiple of four, so the equality is met
        // exactly, after 19 groups or 57 bytes. The comma puts both the append and the clear under
        // the if.
        if (line.size() == 76) out += line + "\n", line.clear();
    }
    // What is left of a last, shorter line still gets its newline, so the mail's next boundary
    // starts on a line of its own.
    return out + (line.empty() ? "" : line + "\n");
}

// A mail with two attachments, base64 (so that the finding is in no byte of the
// mail itself, only in what the engine takes out of it).
std::string MailWith(const std::vector<std::pair<std::string, std::string>>& attachments) {
    // The empty line at the end closes the mail's headers. The boundary XX declared here is the
    // one that each "--XX" below and the closing "--XX--" must repeat.
    std::string mail =
        "From: a@example.org\nTo: b@example.org\nSubject: parts\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"XX\"\n\n";
    for (const auto& [name, data] : attachments)
        mail +=
            "--XX\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
            "Content-Disposition: attachment; filename=\"" +
            name + "\"\n\n" + Base64Lines(data);
    // The two dashes after the boundary end the multipart body; without them the last attachment
    // would have no proper end.
    return mail + "--XX--\n";
}

class LongOptionsTest : public TScannerTest {
protected:
    void SetUp() override {
        TScannerTest::SetUp();
        // mkdir makes no parents, so /cache has to come before /cache/deep. /cache2 is there to
        // show whether a pattern meant for /cache also takes a neighbour whose name begins the
        // same way.
        for (const char* d : {"/cache", "/cache/deep", "/cache2", "/keep"}) mkdir((Tree + d).c_str(), 0755);
        for (const char* f :
             {"/eicar.com", "/cache/eicar.com", "/cache/deep/eicar.com", "/cache2/eicar.com", "/keep/eicar.iso"})
            WriteFile(Tree + f, Eicar());
        WriteFile(Tree + "/notes.txt", "nothing to see\n");
        // Larger than 100 KB, the finding at its end.
        WriteFile(Tree + "/big.com", std::string(200 << 10, 'x') + Eicar());
        // 80 KB, and its two attachments 30 KB each: each under 100 KB, all of
        // it (the mail and what it holds) over.
        WriteFile(Tree + "/pack.eml",
                  MailWith({{"filler.bin", std::string(30000, 'y')}, {"more.bin", std::string(30000, 'z') + Eicar()}}));
    }

    // The report's line for a finding in a run without /f. With /f the line ends in "moved to
    // quarantine" instead, so this helper does not fit those runs.
    std::string Found(const std::string& path) const {
        return "Virus (Eicar-Test-Signature.UNOFFICIAL) " + Tree + path + " - left in place";
    }
    // Sets the number to the right in eight columns, as the report does: 8 becomes seven spaces
    // and "8". The number may have at most eight digits, as the subtraction is unsigned and would
    // wrap beyond that.
    static std::string Checked(uint64_t n) {
        std::string count = std::to_string(n);
        return "Files checked:     " + std::string(8 - count.size(), ' ') + count;
    }
    // The error messages for a bad settings file quote this path, so the table uses it both to
    // write the file and to build the expected text.
    std::string ConfigFile() const { return Config + "/virotrap/virotrap.conf"; }
};

// Paths relative to the tree. The table's check walks this list, so a path in a row's found that
// is missing here would go unchecked.
const std::vector<std::string> kEveryFinding = {
    "/eicar.com",        "/big.com",        "/cache/eicar.com", "/cache/deep/eicar.com",
    "/cache2/eicar.com", "/keep/eicar.iso", "/pack.eml"};

TEST_F(LongOptionsTest, ExclusionsAndLimitsAsATable) {
    // The rows compare standard error whole, so it must not be mixed into the report.
    SplitErrors = true;
    const std::string T = Tree;
    // How the numbers come about: "/cache$" takes the folder with its two files, 8 - 2 = 6, while
    // plain "cache" takes /cache2 as well, leaving 5. A file cut short by a limit still counts as
    // checked, so the limit rows keep 8. pack.eml is about 81 KB and its attachments add 60 KB
    // once decoded, so it passes a file limit of 100K but at 141 KB breaks a scan limit of 100K.
    // Exit 0 means nothing found, 1 a finding, 2 options refused.
    struct TRow {
        const char* what;
        std::vector<std::string> args;
        std::string config;                 // the settings file's text
        std::vector<std::string> found;     // each a "Virus" line; the others of kEveryFinding are not
        std::vector<std::string> notWhole;  // "Not checked whole" lines, whole
        std::vector<std::string> never;     // paths no line of the report names
        uint64_t checked;
        int exit;
        std::string error;  // standard error, whole
    } rows[] = {
        {"nothing left out", {}, "", kEveryFinding, {}, {}, 8, 1, ""},
        {"a folder, anchored at the end",
         {"--exclude-dir=/cache$"},
         "",
         {"/eicar.com", "/big.com", "/cache2/eicar.com", "/keep/eicar.iso", "/pack.eml"},
         {},
         {T + "/cache/"},
         6,
         1,
         ""},
        {"a folder and all below it: a pattern that ends in /",
         {"--exclude-dir", "^" + T + "/cache/"},
         "",
         {"/eicar.com", "/big.com", "/cache2/eicar.com", "/keep/eicar.iso", "/pack.eml"},
         {},
         {T + "/cache/"},
         6,
         1,
         ""},
        {"a folder pattern anywhere in the path",
         {"--exclude-dir=cache"},
         "",
         {"/eicar.com", "/big.com", "/keep/eicar.iso", "/pack.eml"},
         {},
         {T + "/cache"},
         5,
         1,
         ""},
        {"files, the option given twice",
         {"--exclude=\\.iso$", "--exclude", "^" + T + "/big"},
         "",
         {"/eicar.com", "/cache/eicar.com", "/cache/deep/eicar.com", "/cache2/eicar.com", "/pack.eml"},
         {},
         {T + "/keep/eicar.iso", T + "/big.com"},
         6,
         1,
         ""},
        {"files below a folder, matched by their whole path",
         {"--exclude=/cache/"},
         "",
         {"/eicar.com", "/big.com", "/cache2/eicar.com", "/keep/eicar.iso", "/pack.eml"},
         {},
         {T + "/cache/"},
         6,
         1,
         ""},
        {"everything infected left out: nothing found",
         {"--exclude-dir=cache", "--exclude=eicar", "--exclude=big|pack"},
         "",
         {},
         {},
         {},
         1,
         0,
         ""},
        {"the file size limit",
         {"--max-filesize=100K"},
         "",
         {"/eicar.com", "/cache/eicar.com", "/cache/deep/eicar.com", "/cache2/eicar.com", "/keep/eicar.iso",
          "/pack.eml"},
         {"Not checked whole (file size limit 100 KB): " + T + "/big.com"},
         {},
         8,
         1,
         ""},
        {"the scan size limit: an archive and what it holds",
         {"--max-scansize=100k"},
         "",
         {"/eicar.com", "/cache/eicar.com", "/cache/deep/eicar.com", "/cache2/eicar.com", "/keep/eicar.iso"},
         {"Not checked whole (scan size limit 100 KB): " + T + "/big.com",
          "Not checked whole (scan size limit 100 KB): " + T + "/pack.eml"},
         {},
         8,
         1,
         ""},
        {"no limits", {"--max-filesize=0", "--max-scansize=0"}, "", kEveryFinding, {}, {}, 8, 1, ""},
        {"a limit in megabytes, a file under it", {"--max-filesize=1M"}, "", kEveryFinding, {}, {}, 8, 1, ""},
        {"the target itself left out", {"--exclude-dir=^" + T + "$"}, "", {}, {}, {T + "/"}, 0, 0, ""},
        {"the settings file's lines",
         {},
         "ExcludeDir /cache$\nExclude \\.iso$\nMaxFileSize 100K\n",
         {"/eicar.com", "/cache2/eicar.com", "/pack.eml"},
         {"Not checked whole (file size limit 100 KB): " + T + "/big.com"},
         {T + "/cache/", T + "/keep/"},
         5,
         1,
         ""},
        {"the command line adds to the file's exclusions and replaces its limits",
         {"--exclude-dir=cache2", "--max-filesize=1M", "--max-scansize=100K"},
         "ExcludeDir /cache$\nMaxFileSize 100K\nMaxScanSize 1M\n",
         {"/eicar.com", "/keep/eicar.iso"},
         {"Not checked whole (scan size limit 100 KB): " + T + "/big.com",
          "Not checked whole (scan size limit 100 KB): " + T + "/pack.eml"},
         {T + "/cache"},
         5,
         1,
         ""},
        {"a bad pattern",
         {"--exclude-dir=("},
         "",
         {},
         {},
         {T},
         0,
         2,
         "virotrap: --exclude-dir=( is not a regular expression: " + TExclusions::Check("(") + " (try --help)\n"},
        {"a bad size",
         {"--max-scansize=1.5M"},
         "",
         {},
         {},
         {T},
         0,
         2,
         "virotrap: --max-scansize needs a size: a whole number of bytes, or of kilobytes, megabytes or gigabytes "
         "with K, M or G after it (try --help)\n"},
        {"a bad pattern in the file",
         {},
         "MaxFileSize 1M\n# folders\nExcludeDir a{1\n",
         {},
         {},
         {T},
         0,
         2,
         "virotrap: " + ConfigFile() + ":3: ExcludeDir a{1 is not a regular expression: " + TExclusions::Check("a{1") +
             "\n"},
        {"a bad size in the file",
         {},
         "MaxScanSize 10 M\n",
         {},
         {},
         {T},
         0,
         2,
         "virotrap: " + ConfigFile() +
             ":1: MaxScanSize needs a size: a whole number of bytes, or of kilobytes, megabytes or gigabytes with K, M "
             "or G after it\n"},
        {"a limit given twice in the file",
         {},
         "MaxFileSize 1M\nMaxFileSize 2M\n",
         {},
         {},
         {T},
         0,
         2,
         "virotrap: " + ConfigFile() + ":2: MaxFileSize is given twice\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Written for rows without settings too, so that an empty text replaces what the row
        // before left there.
        WriteFile(ConfigFile(), row.config);
        std::vector<std::string> args = {Tree, "/g"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        TRun run = Run(args);
        EXPECT_EQ(run.Exit, row.exit) << run.Output << run.Errors;
        EXPECT_EQ(run.Errors, row.error);
        // Checks both ways: a path the row lists must be reported, and a path it leaves out must
        // not be.
        for (const auto& path : kEveryFinding) {
            bool found = std::count(row.found.begin(), row.found.end(), path) > 0;
            EXPECT_EQ(run.Has(Found(path)), found) << path << "\n" << run.Output;
        }
        for (const auto& line : row.notWhole) EXPECT_TRUE(run.Has(line)) << line << "\n" << run.Output;
        // Counted by the opening bracket, which keeps the summary's "Not checked whole:" line out
        // of the number.
        size_t notWhole = 0;
        for (const auto& line : run.Lines()) {
            if (line.rfind("Not checked whole (", 0) == 0) ++notWhole;
            // Looked for anywhere in the line, so the ending matters: "/cache/" does not match
            // /cache2, while "/cache" covers both folders.
            for (const auto& path : row.never) EXPECT_EQ(line.find(path), std::string::npos) << line;
            EXPECT_EQ(line.find("Cannot read"), std::string::npos) << line;
        }
        // With each expected line found above, an equal count shows that no other file was
        // reported as cut short.
        EXPECT_EQ(notWhole, row.notWhole.size()) << run.Output;
        // Refused options end the run before any scan, so there is no summary and the counts below
        // do not apply.
        if (row.exit == 2) {
            EXPECT_EQ(run.Output.find("Files checked"), std::string::npos) << run.Output;
            continue;
        }
        EXPECT_TRUE(run.Has(Checked(row.checked))) << run.Output;
        // The report names an excluded target, not the files and folders left out below it. The
        // row that leaves out all but notes.txt checks one file and so has no such line.
        EXPECT_EQ(run.Has("Excluded: " + T), row.checked == 0) << run.Output;
    }
}

// No file size limit is the engine's own largest: a file past what it can
// check is told, never called clean.
TEST_F(LongOptionsTest, NoFileSizeLimitStillTellsAFileTooLargeForTheEngine) {
    const std::string huge = Dir + "/huge/sparse.bin";
    mkdir((Dir + "/huge").c_str(), 0755);
    WriteFile(huge, Eicar());
    // Grows the file with a hole, so it takes next to no disk space. The cast comes before the
    // shift because 3 << 30 does not fit an int.
    if (truncate(huge.c_str(), off_t(3) << 30) != 0) GTEST_SKIP() << "no sparse 3 GB file here";
    // No limit and a limit above the engine's own must end at the same cap, 2147483645 bytes. The
    // scan size limit is switched off so that the file size limit is the one named.
    for (const char* limit : {"--max-filesize=0", "--max-filesize=8G"}) {
        TRun run = Run({Dir + "/huge", "/g", limit, "--max-scansize=0"});
        // The file begins with the test pattern, yet no finding is expected. The two lines below
        // are what tells the user that it was not looked at whole.
        EXPECT_EQ(run.Exit, 0) << limit << "\n" << run.Output;
        EXPECT_TRUE(run.Has("Not checked whole (file size limit 2147483645 bytes): " + huge)) << limit << "\n"
                                                                                              << run.Output;
        EXPECT_TRUE(run.Has("Not checked whole:        1")) << run.Output;
    }
}

// With /f, what is left out stays where it is: it was never checked.
TEST_F(LongOptionsTest, WhatIsLeftOutIsNeverMoved) {
    TRun run = Run({Tree, "/g", "/f", "--exclude-dir=/cache$", "--exclude=\\.iso$"});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    // pack.eml is moved as a whole, although the finding is inside one of its attachments.
    for (const char* moved : {"/eicar.com", "/cache2/eicar.com", "/big.com", "/pack.eml"}) {
        EXPECT_TRUE(run.Has("Virus (Eicar-Test-Signature.UNOFFICIAL) " + Tree + moved + " - moved to quarantine"))
            << moved << "\n"
            << run.Output;
        EXPECT_NE(access((Tree + moved).c_str(), F_OK), 0) << moved;
    }
    // Comparing the content, not just the presence, also shows that the files were not altered.
    // The deep folder is kept because the walk never goes below an excluded /cache.
    for (const char* kept : {"/cache/eicar.com", "/cache/deep/eicar.com", "/keep/eicar.iso"})
        EXPECT_EQ(ReadFile(Tree + kept), Eicar()) << kept;
}

// A target the exclusions take whole is told in the report's language.
TEST_F(LongOptionsTest, AnExcludedTargetIsToldInRussianToo) {
    // Here the target is a file named on the command line, and --exclude applies to it just as to
    // a file met in the walk.
    TRun run = Run({Tree + "/keep/eicar.iso", "/l", "--exclude=iso$"});
    EXPECT_EQ(run.Exit, 0) << run.Output;
    EXPECT_TRUE(run.Has("Исключён из проверки: " + Tree + "/keep/eicar.iso")) << run.Output;
    EXPECT_TRUE(run.Has("Проверено файлов:         0")) << run.Output;
}

// --quarantine names each entry's size; --delete removes one entry, data and
// record, and an id that is not there is an error.
TEST_F(LongOptionsTest, DeleteRemovesOneEntryAndTheListingShowsSizes) {
    SplitErrors = true;
    const std::string store = Data + "/virotrap/quarantine";
    // Two separate runs, each with one file as its target, make two entries, so that deleting one
    // can be seen to spare the other.
    TRun moved = Run({Tree + "/eicar.com", "/f"});
    ASSERT_EQ(moved.Exit, 1) << moved.Output;
    moved = Run({Tree + "/big.com", "/f"});
    ASSERT_EQ(moved.Exit, 1) << moved.Output;
    TRun list = Run({"--quarantine"}, "", false);
    ASSERT_EQ(list.Exit, 0) << list.Output << list.Errors;
    std::vector<std::string> lines = list.Lines();
    ASSERT_EQ(lines.size(), 2u) << list.Output;
    // ID  DATE TIME  SIZE  FINDING  PATH
    auto entry = [&](const std::string& rest) {
        // Finds the line by its end and returns what stands before the first double space, the id.
        // The two spaces that open rest pin the start of the size, so "68 bytes" cannot match "168
        // bytes".
        for (const auto& line : lines)
            if (line.size() > rest.size() && line.compare(line.size() - rest.size(), rest.size(), rest) == 0)
                return line.substr(0, line.find("  "));
        return std::string();
    };
    const std::string first = entry("  68 bytes  Eicar-Test-Signature.UNOFFICIAL  " + Tree + "/eicar.com");
    // 200 * 1024 + 68 = 204868 bytes, shown in whole kilobytes.
    const std::string second = entry("  200 KB  Eicar-Test-Signature.UNOFFICIAL  " + Tree + "/big.com");
    // An empty id must stop the test here: searching for an empty string succeeds at position 0,
    // which would make the checks on first below meaningless.
    ASSERT_FALSE(first.empty()) << list.Output;
    ASSERT_FALSE(second.empty()) << list.Output;

    // The steps run in order on one store. The first id is deleted and then tried again, a path
    // and an empty id must be refused like an unknown one, and none of the three failures may
    // touch the second entry.
    struct {
        std::string id;
        int exit;
        std::string output, error;
        size_t left;  // entries listed afterwards
    } steps[] = {
        {first, 0, "Deleted from the quarantine: " + Tree + "/eicar.com\n", "", 1},
        {first, 2, "", "virotrap: no such quarantine entry: " + first + "\n", 1},
        {"../quarantine", 2, "", "virotrap: no such quarantine entry: ../quarantine\n", 1},
        {"", 2, "", "virotrap: no such quarantine entry: \n", 1},
        {second, 0, "Deleted from the quarantine: " + Tree + "/big.com\n", "", 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        TRun run = Run({"--delete", step.id}, "", false);
        EXPECT_EQ(run.Exit, step.exit);
        EXPECT_EQ(run.Output, step.output);
        EXPECT_EQ(run.Errors, step.error);
        TRun after = Run({"--quarantine"}, "", false);
        // An empty quarantine still prints one line saying so, hence 1 for none left. The count
        // alone cannot tell that from one entry, which is why the message itself is checked after
        // the loop.
        EXPECT_EQ(after.Lines().size(), step.left ? step.left : 1) << after.Output;
        // The first step removes this entry, so from then on each step must find it gone, the
        // failed ones included.
        EXPECT_EQ(after.Output.find(first), std::string::npos) << after.Output;
        // Neither its data nor its record is left in the store.
        EXPECT_NE(access((store + "/" + first + ".dat").c_str(), F_OK), 0);
        EXPECT_NE(access((store + "/" + first + ".rec").c_str(), F_OK), 0);
    }
    EXPECT_TRUE(Run({"--quarantine"}, "", false).Has("The quarantine (" + store + ") is empty."));
    // The deleted files are gone for good: nothing came back to the tree.
    EXPECT_NE(access((Tree + "/eicar.com").c_str(), F_OK), 0);
    EXPECT_NE(access((Tree + "/big.com").c_str(), F_OK), 0);
    // Without a store at all, an id is not there either.
    Shell("rm -rf " + Quote(Data));
    // A missing store gives the same message and exit code as an unknown id, not an error about
    // the folder.
    TRun none = Run({"--delete", first}, "", false);
    EXPECT_EQ(none.Exit, 2);
    EXPECT_EQ(none.Errors, "virotrap: no such quarantine entry: " + first + "\n");
}

}  // namespace
