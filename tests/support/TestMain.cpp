// The tests' main: every test runs in a home of its own (TTestHome), made
// before its fixture is built and removed after the fixture is gone; what runs
// outside a test (a suite's set-up) has one for the whole run.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include "tests/support/TTestHome.h"

namespace {

// Never runs a test in the caller's home: a home that cannot be made ends the run.
void MakeHome(std::optional<TTestHome>& home) {
    try {
        home.emplace();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
}

class THomePerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { MakeHome(home_); }
    void OnTestEnd(const ::testing::TestInfo&) override { home_.reset(); }

    std::optional<TTestHome> home_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::optional<TTestHome> run;
    MakeHome(run);
    ::testing::UnitTest::GetInstance()->listeners().Append(new THomePerTest);
    return RUN_ALL_TESTS();
}
