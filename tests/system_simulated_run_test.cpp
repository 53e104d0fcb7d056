// The snapshot tool's simulated clock across the step from set-up to the first
// frame: every read of set-up sees T0, every read of frame k sees T0 + k × M.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "testkit/asset_dir.h"
#include "tools/simulated_run.h"

namespace {

// Runs the program for `frames` frames and returns every tick it read, in order.
std::vector<int32_t> ticksRead(const AssetDir& assets, uint32_t startTick, uint32_t msPerFrame, uint64_t frames) {
    SimulatedClock clock(startTick, msPerFrame);
    std::vector<int32_t> reads;
    HeadlessRuntimeOptions options;
    options.executableDirectory = assets.Path();
    options.clock = [&] {
        reads.push_back(clock.Read());
        return reads.back();
    };
    HeadlessRuntime runtime(std::move(options));
    RunSimulated(runtime, clock, frames);
    EXPECT_EQ(runtime.Ended(), ProgramEnd::Normal) << runtime.LastFailureDescription();
    EXPECT_EQ(runtime.PumpCount(), frames);
    return reads;
}

// Runs of the same value, in order: {value, how many times}.
std::vector<std::pair<int32_t, int>> runsOf(const std::vector<int32_t>& ticks) {
    std::vector<std::pair<int32_t, int>> runs;
    for (const int32_t tick : ticks) {
        if (runs.empty() || runs.back().first != tick) runs.emplace_back(tick, 0);
        ++runs.back().second;
    }
    return runs;
}

TEST(SimulatedRun, SetUpReadsT0AndFrameKReadsT0PlusKTimesM) {
    // Set-up reads the clock once per particle spawned (750) and once to stamp
    // the last update: 751 reads. A frame's particle pass reads it 8 times per
    // particle and once to stamp the pass (6001), and the frame-rate counter
    // once, or twice when a one-second window closes: at the first frame, the
    // window opened at tick 0, so it closes whenever T0 + M is 1000 or more
    // (and below 2^31); later frames close it once T0 + M·k is 1000 past the
    // first frame's tick. No particle expires within the first seconds, so no
    // frame spawns.
    struct Row {
        const char* name;
        uint32_t startTick, msPerFrame;
        uint64_t frames;
        std::vector<std::pair<int32_t, int>> expected;
    };
    const Row rows[] = {
        {"one frame", 65536, 16, 1, {{65536, 751}, {65552, 6003}}},
        {"three frames; only the first closes a window", 65536, 16, 3,
         {{65536, 751}, {65552, 6003}, {65568, 6002}, {65584, 6002}}},
        {"the first pass sees e = M even when M is 0", 5000, 0, 2, {{5000, 751 + 6003 + 6002}}},
        {"a tick below 1000 keeps the first window open", 100, 40, 2, {{100, 751}, {140, 6002}, {180, 6002}}},
        {"wrapping past 2^32", 4294967290u, 16, 1, {{-6, 751}, {10, 6002}}},
    };
    const AssetDir assets;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(runsOf(ticksRead(assets, row.startTick, row.msPerFrame, row.frames)), row.expected);
    }
}

} // namespace
