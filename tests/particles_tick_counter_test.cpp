// A runtime that keeps its tick in memory lets the pass load it directly; the
// particles must come out exactly as when the pass asks the runtime each time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "app/frmMain.h"
#include "platform/runtime/headless_runtime.h"
#include "testkit/frmMain_access.h"

namespace {

// The tick lives in a counter; whether the pass may load it directly is a choice.
class CounterRuntime : public HeadlessRuntime {
public:
    CounterRuntime(std::atomic<int32_t>& counter, bool offerCounter)
        : HeadlessRuntime(options(counter)) {
        if (offerCounter) UseTickCounter(counter);
    }

private:
    static HeadlessRuntimeOptions options(std::atomic<int32_t>& counter) {
        HeadlessRuntimeOptions o;
        o.seed = 7;
        o.clock = [&counter] { return counter.load(std::memory_order_relaxed); };
        return o;
    }
};

TEST(TickCounter, DirectLoadsGiveTheSameParticlesAsAskingTheRuntime) {
    std::atomic<int32_t> fastTick{static_cast<int32_t>(0x7FFFF000u)}, slowTick{static_cast<int32_t>(0x7FFFF000u)};
    CounterRuntime fastRuntime(fastTick, true), slowRuntime(slowTick, false);
    ASSERT_NE(fastRuntime.TickCounter(), nullptr);
    ASSERT_EQ(slowRuntime.TickCounter(), nullptr);
    frmMain fast(fastRuntime), slow(slowRuntime);
    ASSERT_TRUE(frmMainAccess::InitialiseParticles(fast));
    ASSERT_TRUE(frmMainAccess::InitialiseParticles(slow));

    // Crossing 2^31, with a 3-second pause on the way.
    for (int pass = 0; pass < 2000; ++pass) {
        const int32_t step = pass == 700 ? 3000 : 16;
        fastTick = static_cast<int32_t>(static_cast<uint32_t>(fastTick.load()) + step);
        slowTick = static_cast<int32_t>(static_cast<uint32_t>(slowTick.load()) + step);
        frmMainAccess::UpdateParticles(fast);
        frmMainAccess::UpdateParticles(slow);
    }
    EXPECT_EQ(std::memcmp(&frmMainAccess::Particles(fast), &frmMainAccess::Particles(slow),
                          sizeof(frmMainAccess::Particles(fast))),
              0);
    EXPECT_EQ(std::memcmp(&frmMainAccess::ParticleVertices(fast), &frmMainAccess::ParticleVertices(slow),
                          sizeof(frmMainAccess::ParticleVertices(fast))),
              0);
    EXPECT_EQ(frmMainAccess::LastUpdateTick(fast), frmMainAccess::LastUpdateTick(slow));
}

} // namespace
