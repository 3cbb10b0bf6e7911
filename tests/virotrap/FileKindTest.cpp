// Which files a scan without /g checks: a table of names and first bytes, each
// judged through its open descriptor by libclamav's file typing.
#include <fcntl.h>
#include <filesystem>
#include "ScannerFixture.h"
#include "virotrap/TFileKind.h"
#include "virotrap/TWorkFolder.h"

namespace {
using namespace scannertest;

TEST_F(TScannerTest, DefaultSelectionByNameOrContent) {
    std::string reason;
    auto kind = TFileKind::Open(reason);
    ASSERT_TRUE(kind) << reason;
    // The typing scans as a worker does, in a folder of its own.
    ASSERT_TRUE(TWorkFolder::Current()->Enter(0));
    std::string tar(512, '\0');
    tar.replace(257, 5, "ustar");
    std::string gpt(512, '\0');
    gpt += "EFI PART" + std::string(600, '\0');
    const std::string text = "Dear reader,\nthese are words and nothing else.\n";
    struct {
        std::string Name, Head;
        bool Checked;
    } cases[] = {
        // DOS programs by their names, whatever they hold, in any case.
        {"eicar.com", Eicar(), true},
        {"SETUP.EXE", text, true},
        {"config.Sys", text, true},
        {"run.bat", "@echo off\n", true},
        {"x.ovl", text, true},
        {"x.dll", text, true},
        {"x.scr", text, true},
        {"x.msi", text, true},
        {"x.drv", text, true},
        {"x.com.txt", text, false},
        {"com", text, false},
        // Content that can carry code, whatever the name.
        {"prog",
         "\x7f"
         "ELF\x02\x01\x01" +
             std::string(64, '\0'),
         true},
        {"dosprog", "MZ\x90\x00\x03\x00" + std::string(64, '\0'), true},
        {"script", "#!/bin/sh\necho hello\n", true},
        {"a.zip", "PK\x03\x04" + std::string(40, '\x01'), true},
        {"a.tar", tar, true},
        {"a.gz", "\x1f\x8b\x08\x00" + std::string(20, '\0'), true},
        {"doc", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + std::string(504, '\0'), true},
        {"paper.pdf.txt", "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n", true},
        {"page.txt", "<html><body><script>var a = 1;</script></body></html>\n", true},
        {"letter", "From someone@example.org Mon Jan  1 00:00:00 2024\nFrom: a@b\nSubject: hi\n\nbody\n", true},
        {"newc", "070701" + std::string(200, '0'), true},
        {"notes.rtf", "{\\rtf1\\ansi hello}", true},
        {"a.deb", "!<arch>\ndebian-binary   " + std::string(40, ' '), true},
        {"disk.img", gpt, true},
        // Text, data and pictures are not.
        {"readme", text, false},
        {"eicar.txt", Eicar(), false},
        {"data", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + std::string(300, '\x11'), false},
        {"a.png", "\x89PNG\r\n\x1a\n" + std::string(100, '\0'), false},
        {"a.jpg", "\xff\xd8\xff\xe0" + std::string(100, '\0'), false},
        {"empty", "", false},
        {"tiny", "MZ", false},  // too short for any program
    };
    for (const auto& c : cases) {
        std::string path = Tree + "/" + c.Name;
        WriteFile(path, c.Head);
        TScanFile file;
        file.Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file.Fd, 0);
        file.Size = c.Head.size();
        file.HostPath = path;
        int error = 0;
        EXPECT_EQ(kind->Judge(file, error), c.Checked ? TFileKind::jCheck : TFileKind::jSkip)
            << c.Name << " typed " << kind->Type(reinterpret_cast<const unsigned char*>(c.Head.data()), c.Head.size());
        close(file.Fd);
    }
}
}  // namespace

// Every file of Debian's clamav-testfiles carries the test program, in some
// container, packer or mail format: without /g each one is checked and found.
// The signature is the program's code, taken from its plain copy here.
TEST_F(TScannerTest, EveryClamavTestFileWithoutAllFiles) {
    const std::string folder = "/usr/share/clamav-testfiles";
    std::string program = ReadFile(folder + "/clam.exe");
    if (program.size() < 0x72) GTEST_SKIP() << "clamav-testfiles is not installed";
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : program.substr(0x40, 0x32)) hex += std::string{digits[c >> 4], digits[c & 15]};
    WriteFile(Dir + "/clam.ndb", "Clam-Test-Program:0:*:" + hex + "\n");
    TRun run = Run({folder, "/d:" + Dir + "/clam.ndb"}, "", false);
    EXPECT_EQ(run.Exit, 1) << run.Output;
    size_t files = 0;
    for (const auto& name : run.Lines())
        if (name.rfind("Virus (Clam-Test-Program.UNOFFICIAL) " + folder + "/", 0) == 0) ++files;
    size_t present = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) present += entry.is_regular_file();
    EXPECT_EQ(files, present) << run.Output;
    EXPECT_GE(files, 44u);
    EXPECT_TRUE(
        run.Has("Files checked:     " + std::string(8 - std::to_string(files).size(), ' ') + std::to_string(files)))
        << run.Output;
}
