// The hooks of a scan run held by one guard: what it puts in place, and that
// every way out of it (Remove, the end of its scope with or without Remove, an
// exception from inside the run) puts back what it found.
#include <gtest/gtest.h>
#include <stdexcept>
#include "platform/bios/TTextWindow.h"
#include "platform/bios/TickService.h"
#include "platform/bios/VideoService.h"
#include "scan/RunState.h"
#include "scan/TRunHooks.h"
#include "scan/TScanJob.h"
#include "scan/TickHook.h"
#include "scan/VideoHook.h"

namespace {
void OtherVideo(uint8_t, uint8_t) {}
size_t OtherVideoString(const uint8_t*, size_t n) { return n; }
void OtherTick() {}

struct TOtherRows : TScrolledRowObserver {
    void OnRowScrolledOut(const uint16_t*, int) override {}
};

class RunHooks : public ::testing::Test {
protected:
    void SetUp() override {
        SetVideoVector(OtherVideo);
        SetVideoStringVector(OtherVideoString);
        SetTickVector(OtherTick);
        TTextWindow::RowObserver = &Rows;
        ActiveJob = nullptr;
    }
    void TearDown() override {
        SetVideoVector(nullptr);
        SetVideoStringVector(nullptr);
        SetTickVector(nullptr);
        TTextWindow::RowObserver = nullptr;
        InVideoHook = false;
    }

    // Everything as SetUp left it.
    void ExpectFoundAgain() {
        EXPECT_EQ(GetVideoVector(), &OtherVideo);
        EXPECT_EQ(GetVideoStringVector(), &OtherVideoString);
        EXPECT_EQ(GetTickVector(), &OtherTick);
        EXPECT_EQ(TTextWindow::RowObserver, &Rows);
        EXPECT_EQ(ActiveJob, nullptr);
        EXPECT_FALSE(Job.Running);
        EXPECT_FALSE(InVideoHook);
    }

    TOtherRows Rows;
    TScanJob Job{"VIROTRAP.EXE", "C:"};
};

TEST_F(RunHooks, InstallPutsTheRunsHooksInPlaceWithTheFoundOnesBehind) {
    Aborted = AdvertSkipped = VirusFound = InVideoHook = true;
    TickPolling = false;
    TRunHooks hooks(Job);
    EXPECT_EQ(TTextWindow::RowObserver, &Job.Report);
    EXPECT_EQ(GetVideoVector(), &OtherVideo);  // the slots only from Install
    EXPECT_FALSE(Job.Running);

    hooks.Install();
    EXPECT_EQ(GetVideoVector(), &VideoHook);
    EXPECT_EQ(GetVideoStringVector(), &VideoHookString);
    EXPECT_EQ(GetTickVector(), &TickHook);
    EXPECT_EQ(OldInt10, &OtherVideo);
    EXPECT_EQ(OldInt10String, &OtherVideoString);
    EXPECT_EQ(OldInt1C, &OtherTick);
    EXPECT_EQ(ActiveJob, &Job);
    EXPECT_TRUE(Job.Running);
    EXPECT_FALSE(Aborted || AdvertSkipped || VirusFound || InVideoHook);
    EXPECT_TRUE(TickPolling);

    // What the run's hooks wrote stays for the run to read after Remove.
    VirusFound = Aborted = InVideoHook = true;
    hooks.Remove();
    EXPECT_EQ(GetVideoVector(), &OtherVideo);
    EXPECT_EQ(GetTickVector(), &OtherTick);
    EXPECT_FALSE(Job.Running);
    EXPECT_EQ(ActiveJob, nullptr);
    EXPECT_TRUE(VirusFound && Aborted);
    EXPECT_EQ(TTextWindow::RowObserver, &Job.Report);  // until the guard ends
}

TEST_F(RunHooks, EveryWayOutPutsBackWhatItFound) {
    {
        TRunHooks hooks(Job);
        hooks.Install();
        hooks.Remove();
    }
    ExpectFoundAgain();
    {
        TRunHooks hooks(Job);
        hooks.Install();
        InVideoHook = true;  // a handler stopped the scanner
    }                        // no Remove: an early return
    ExpectFoundAgain();
    try {
        TRunHooks hooks(Job);
        hooks.Install();
        throw std::runtime_error("inside the run");
    } catch (const std::runtime_error&) {
    }
    ExpectFoundAgain();
    {
        TRunHooks hooks(Job);  // never installed
    }
    ExpectFoundAgain();
}
}  // namespace
