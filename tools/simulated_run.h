// The real program on the headless runtime with a simulated clock, as the
// snapshot tool runs it: set-up while the clock reads T0, then frame k while
// it reads T0 + k × M, in wrapping 32-bit arithmetic. The start-up raises
// Load's phases one by one, so the step from set-up to frame 1 is made between
// them instead of being guessed from what set-up asks of the runtime.
#pragma once

#include <cstdint>

#include "app/Startup.h"
#include "platform/runtime/headless_runtime.h"

class SimulatedClock {
public:
    SimulatedClock(uint32_t startTick, uint32_t msPerFrame) : startTick_(startTick), msPerFrame_(msPerFrame) {}

    // GetTickCount: T0 + k × M, where k is 0 during set-up.
    int32_t Read() const { return static_cast<int32_t>(startTick_ + static_cast<uint32_t>(frame_) * msPerFrame_); }
    // From here on the clock reads frame k's tick.
    void EnterFrame(uint64_t frame) { frame_ = frame; }

private:
    uint32_t startTick_;
    uint32_t msPerFrame_;
    uint64_t frame_ = 0;
};

// Runs `frames` frames (at least 1) of the program on the runtime, whose
// clock must read `clock`, then shuts it down; the click at the last frame's
// pump ends the loop.
inline void RunSimulated(HeadlessRuntime& runtime, SimulatedClock& clock, uint64_t frames) {
    // Pump k ends frame k; the next frame reads its own tick.
    runtime.OnPump([&clock](uint64_t pump) {
        clock.EnterFrame(pump + 1);
        return false;
    });
    runtime.ClickAtPump(frames);

    frmMain form(runtime);
    const bool setUpSucceeded = Startup::SetUp(form);
    clock.EnterFrame(1);
    Startup::RunFrameLoop(form);
    Startup::ShutDown(form, setUpSucceeded);
}
