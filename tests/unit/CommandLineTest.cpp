/*
 * Runs two value tables through the functions that build the scanner's command line. One hands
 * AppendSwitches a target, a set of switch bits and free text, and compares the whole resulting
 * line; the other hands NormaliseProgramPath a typed path and compares what it becomes. Both
 * functions change the string passed to them, so each test works on a copy of the table entry. The
 * long entries pin down lengths around 79 characters: the command line may grow past them, the
 * program path may not.
 */
#include <gtest/gtest.h>
#include <string>
#include "options/CommandLine.h"
#include "options/ScannerPathText.h"

namespace {

struct SwitchCase {
    const char* What;
    std::string Target;
    uint32_t Switches;
    std::string Additional;
    std::string Expected;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.What; }

class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, AreAppendedWhole) {
    const SwitchCase& c = GetParam();
    std::string line = c.Target;
    AppendSwitches(line, c.Switches, c.Additional);
    EXPECT_EQ(line, c.Expected);
}

const std::string k79(79, 'T'), k200(200, 'T');

// Bit 0 gives /f and bit 4 gives /q, so 0x11 yields " /f /q". One blank goes in front of the
// additional text too, which is why two typed blanks make three.
INSTANTIATE_TEST_SUITE_P(
    Cases, Switches,
    ::testing::Values(SwitchCase{"none", "A:", 0, "", "A:"}, SwitchCase{"default set", "C:", 0x11, "", "C: /f /q"},
                      SwitchCase{"every switch in bit order", "*", 0xFF, "", "* /f /g /s /x /q /l /e /m"},
                      SwitchCase{"bits above 7 ignored", "*", 0xFFFFFF11u, "", "* /f /q"},
                      SwitchCase{"additional options as typed", "B:", 0x03, "/Z Lower", "B: /f /g /Z Lower"},
                      SwitchCase{"blank-only additional options count", "A:", 0, "  ", "A:   "},
                      SwitchCase{"79-char target keeps every switch", k79, 0xFF, "x",
                                 k79 + " /f /g /s /x /q /l /e /m x"},
                      SwitchCase{"200-char target", k200, 0x11, "", k200 + " /f /q"},
                      SwitchCase{"long additional options whole", "C:", 0x01, std::string(100, 'o'),
                                 "C: /f " + std::string(100, 'o')}));

struct PathCase {
    const char* What;
    std::string Typed;
    std::string Expected;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.What; }

class ProgramPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ProgramPath, IsNormalised) {
    std::string path = GetParam().Typed;
    NormaliseProgramPath(path);
    EXPECT_EQ(path, GetParam().Expected);
}

// A path with no dot gets .EXE, then the result is cut to 79 characters: 75 + 4 fits exactly,
// while 77 + 4 = 81 loses two and ends in ".E".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramPath,
    ::testing::Values(PathCase{"blanks cut at the end only", "  c:\\virus\\virotrap  ", "  C:\\VIRUS\\VIROTRAP.EXE"},
                      PathCase{"a dot in a folder counts", "C:\\V.1\\VIROTRAP", "C:\\V.1\\VIROTRAP"},
                      PathCase{"blanks only", "   ", "VIROTRAP.EXE"}, PathCase{"empty", "", "VIROTRAP.EXE"},
                      PathCase{"code page letters kept", "c:\\\xA0\xE0.com", "C:\\\xA0\xE0.COM"},
                      PathCase{"75 characters take .EXE whole", std::string(74, 'a') + "b",
                               std::string(74, 'A') + "B.EXE"},
                      PathCase{"79 characters keep 79", std::string(79, 'p'), std::string(79, 'P')},
                      PathCase{"77 characters keep 79", std::string(77, 'p'), std::string(77, 'P') + ".E"}));

}  // namespace
