// The real runtime's tick: the coarse monotonic clock read on every call, with
// no thread of its own keeping it.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "platform/runtime/system_runtime.h"
#include "testkit/scoped_environment.h"

namespace {

size_t threadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

uint32_t coarseMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

TEST(SystemClock, GetTickCountReadsTheCoarseClockAndStartsNoThread) {
    // SDL's dummy video driver starts no thread (the offscreen one starts the
    // GL driver's), so any thread beside the test's own would be the runtime's.
    ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "dummy");
    SystemRuntime runtime;
    const size_t threads = threadCount();
    for (int i = 0; i < 3; ++i) {
        const uint32_t before = coarseMilliseconds();
        const uint32_t tick = static_cast<uint32_t>(runtime.GetTickCount());
        const uint32_t after = coarseMilliseconds();
        // Between two reads of the same clock, in wrapping arithmetic: the
        // fine clock, or a tick kept elsewhere, would run ahead or lag.
        EXPECT_LE(tick - before, after - before);
    }
    EXPECT_EQ(threadCount(), threads) << "reading the tick started a thread";
    EXPECT_EQ(threads, 1u) << "the runtime runs a thread beside the program's";
}

} // namespace
