// The video hook's mode-set handler on its own: which modes count as graphics,
// what that does to the capture, the tick polling and the kept screen, and that
// the mode always reaches the previous handler.
#include <gtest/gtest.h>
#include <vector>
#include "platform/bios/VideoService.h"
#include "platform/screen/TScreen.h"
#include "scan/RunState.h"
#include "scan/TScanJob.h"
#include "scan/VideoHook.h"
#include "tests/support/THeadlessSession.h"

namespace {

std::vector<uint8_t> passedModes;
void PreviousHandler(uint8_t ah, uint8_t al) {
    if (ah == 0x00) passedModes.push_back(al);
}

class TCountingHost : public TScanHost {
public:
    TView* ClockView() override { return nullptr; }
    TView* BackgroundView() override { return nullptr; }
    void CaptureScreen() override { ++Captures; }
    uint32_t EnvironmentOptions() override { return 0x03; }
    int Captures = 0;
};

TEST(VideoHook, ModeSets) {
    THeadlessSession session;
    TCountingHost host;
    TScanJob job("VIROTRAP.EXE", "C:");
    job.Host = &host;
    job.Running = true;
    ActiveJob = &job;
    OldInt10 = PreviousHandler;
    SetVideoVector(VideoHook);

    struct Case {
        uint8_t mode;
        uint16_t screenMode;
        bool graphics;
    };
    const Case cases[] = {
        {0x03, smCO80, false}, {0x07, smCO80, false}, {0x0F, smCO80, false},
        {0x12, smCO80, true},  {0x13, smCO80, true},  {0x83, smCO80, true},  // bit 7 set: 16 or more
        {0x83, 0x0083, false},                                               // the screen's own mode counts as text
    };
    for (const Case& c : cases) {
        TScreen::ScreenMode = c.screenMode;
        TickPolling = !c.graphics;  // starts opposite to what the set must leave
        ScreenValid = true;
        InVideoHook = false;
        host.Captures = 0;
        passedModes.clear();
        CallVideo(0x00, c.mode);
        EXPECT_EQ(TickPolling, !c.graphics) << int(c.mode);
        EXPECT_EQ(ScreenValid, !c.graphics) << int(c.mode);
        EXPECT_EQ(host.Captures, c.graphics ? 1 : 0) << int(c.mode);
        EXPECT_EQ(passedModes, std::vector<uint8_t>{c.mode}) << int(c.mode);  // the whole byte, once
        EXPECT_FALSE(InVideoHook);
        EXPECT_FALSE(AdvertSkipped);
    }
    // Other functions pass straight on; none reaches the handlers.
    passedModes.clear();
    CallVideo(0x02, 0x00);
    EXPECT_TRUE(passedModes.empty());

    SetVideoVector(BiosVideoService);
    ActiveJob = nullptr;
    job.Running = false;
}

}  // namespace
