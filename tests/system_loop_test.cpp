// The Load handler's life: set-up, the frame loop, the click, the shutdown,
// and the frame-rate counter.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "app/Startup.h"
#include "platform/runtime/headless_runtime.h"
#include "testkit/asset_dir.h"
#include "testkit/headless_program.h"
#include "testkit/headless_program_test.h"
#include "testkit/frmMain_access.h"

namespace {

using A = frmMainAccess;

struct Loop : HeadlessProgramTest {
    void SetUp() override {
        HeadlessProgramTest::SetUp();
        // Every frame takes 16 ms.
        runtime->OnPump([this](uint64_t) {
            tick += 16;
            return false;
        });
    }
};

TEST_F(Loop, FailedSetUpDrawsNoFrameAndStillShutsDown) {
    assets.Remove("sky.tga");
    Startup::Load(*form);
    EXPECT_TRUE(runtime->WindowShown());
    EXPECT_EQ(runtime->Window().PresentCount(), 0u);
    EXPECT_EQ(runtime->PumpCount(), 0u);
    EXPECT_FALSE(A::Device(*form));
    EXPECT_FALSE(A::Direct3D(*form));
    EXPECT_FALSE(A::DxRoot(*form));
    EXPECT_TRUE(runtime->WindowUnloaded());
    EXPECT_FALSE(runtime->Window().IsFullScreen());
    ASSERT_TRUE(runtime->Ended());
    EXPECT_EQ(*runtime->Ended(), ProgramEnd::SetUpFailed);
    EXPECT_NE(runtime->LastFailureDescription().find("sky.tga"), std::string::npos);
}

TEST_F(Loop, ClickDuringSetUpGivesExactlyOneFrame) {
    runtime->ClickAtPump(1);
    Startup::Load(*form);
    EXPECT_EQ(runtime->Window().PresentCount(), 1u);
    EXPECT_EQ(runtime->PumpCount(), 1u);
    ASSERT_TRUE(runtime->Ended());
    EXPECT_EQ(*runtime->Ended(), ProgramEnd::Normal);
    EXPECT_FALSE(A::Device(*form));
    EXPECT_TRUE(runtime->WindowUnloaded());
    EXPECT_FALSE(runtime->Window().IsFullScreen());
}

TEST_F(Loop, ClickEndsTheLoopAfterTheFrameInProgress) {
    runtime->ClickAtPump(5);
    Startup::Load(*form);
    EXPECT_EQ(runtime->Window().PresentCount(), 5u);
    EXPECT_EQ(*runtime->Ended(), ProgramEnd::Normal);
}

TEST_F(Loop, FailureDuringAFrameLeavesLoadWithoutTheShutdown) {
    // The device refuses the third frame: a draw outside a scene, forced by
    // ending the scene from inside the pump before the next frame begins.
    runtime->OnPump([this](uint64_t pump) {
        tick += 16;
        if (pump == 2) A::Device(*form)->BeginScene(); // the next BeginScene is then a nested one
        return false;
    });
    EXPECT_THROW(Startup::Load(*form), PlatformError);
    EXPECT_EQ(runtime->Window().PresentCount(), 2u);
    EXPECT_TRUE(A::Device(*form)); // not released
    EXPECT_FALSE(runtime->WindowUnloaded());
    EXPECT_FALSE(runtime->Ended());
}

// The counter step alone, with the ticks each of its reads returns.
struct Counter : ::testing::Test {
    std::deque<int32_t> reads;
    int32_t lastRead = 0;
    HeadlessProgram program;
    frmMain* form = nullptr;

    void SetUp() override {
        form = &program.Start("", [this] {
            if (!reads.empty()) {
                lastRead = reads.front();
                reads.pop_front();
            }
            return lastRead;
        });
    }
    void Step(int32_t tick, int32_t secondRead) {
        reads = {tick, secondRead};
        A::AdvanceFrameCounter(*form);
    }
    void Step(int32_t tick) { Step(tick, tick); }
};

TEST_F(Counter, FirstFrameClosesAnEmptyWindowAndTakesTheSecondReading) {
    Step(5000, 5003);
    EXPECT_EQ(A::FramesPerSecond(*form), 0);
    EXPECT_EQ(A::FpsWindowStart(*form), 5003);
    EXPECT_EQ(A::FrameCount(*form), 1);
    // Frames within the window only count.
    for (int32_t t = 5019; t < 6003; t += 16) Step(t);
    EXPECT_EQ(A::FramesPerSecond(*form), 0);
    const int32_t counted = A::FrameCount(*form);
    Step(6003); // 1000 ms after the window opened: it closes with every frame before this one
    EXPECT_EQ(A::FramesPerSecond(*form), counted);
    EXPECT_EQ(A::FrameCount(*form), 1);
    EXPECT_EQ(A::FpsWindowStart(*form), 6003);
}

TEST_F(Counter, TickThatReadsNegativeKeepsTheFirstWindowOpenUntilTheWrap) {
    const int32_t negative = static_cast<int32_t>(0x80000010u);
    Step(negative);
    EXPECT_EQ(A::FpsWindowStart(*form), 0);
    EXPECT_EQ(A::FrameCount(*form), 1);
    Step(static_cast<int32_t>(0xFFFFFF00u)); // still negative relative to 0
    EXPECT_EQ(A::FpsWindowStart(*form), 0);
    EXPECT_EQ(A::FrameCount(*form), 2);
    Step(1000); // wrapped: 1000 ms after the window's start at 0
    EXPECT_EQ(A::FramesPerSecond(*form), 2);
    EXPECT_EQ(A::FpsWindowStart(*form), 1000);
}

TEST_F(Counter, FramesSlowerThanASecondShowOne) {
    Step(5000);
    Step(7000);
    EXPECT_EQ(A::FramesPerSecond(*form), 1);
    Step(9500);
    EXPECT_EQ(A::FramesPerSecond(*form), 1);
}

TEST_F(Counter, MoreThan32767FramesShowAsASigned16BitValue) {
    Step(5000); // opens a window at 5000
    for (int i = 1; i < 40000; ++i) Step(5500);
    EXPECT_EQ(A::FrameCount(*form), 40000);
    Step(6000);
    EXPECT_EQ(A::FramesPerSecond(*form), -25536);
}

TEST_F(Counter, WindowsKeepClosingAcrossTheWrapOfTheTickCount) {
    // Windows close all the way round: each step is less than 2^31 ms after the last.
    for (uint32_t t : {5000u, 0x70000000u, 0xE0000000u}) Step(static_cast<int32_t>(t));
    EXPECT_EQ(A::FpsWindowStart(*form), static_cast<int32_t>(0xE0000000u));
    Step(static_cast<int32_t>(0xFFFFFC00u)); // the last window before the wrap opens 1024 ms before it
    Step(static_cast<int32_t>(0xFFFFFF00u));
    Step(static_cast<int32_t>(0xFFFFFF80u));
    Step(0x00000010); // 1040 ms after the window opened, across the wrap
    EXPECT_EQ(A::FramesPerSecond(*form), 3);
    EXPECT_EQ(A::FpsWindowStart(*form), 0x10);
    EXPECT_EQ(A::FrameCount(*form), 1);
}

} // namespace
