// A runtime whose clock and generator a test scripts, and which keeps count of
// every tick read, draw and re-seed, in order. The window services are the
// headless runtime's.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/runtime/headless_runtime.h"

class ScriptedRuntime : public HeadlessRuntime {
public:
    // What a call to the clock or the generator was, for checking their order.
    enum class Call { Tick, Draw, Reseed };

    ScriptedRuntime();

    // ---- the clock: listed ticks first, then the function ---------------------------
    // The next reads return these ticks, in order.
    void QueueTicks(std::initializer_list<int32_t> ticks);
    // Reads beyond the queue call this with the read's 0-based index (counted
    // over all reads of this runtime).
    void SetClock(std::function<int32_t(uint64_t read)> clock);
    // A clock that stands still at this tick.
    void SetTick(int32_t tick);

    // ---- the generator: listed values first, then the function ----------------------
    void QueueRandom(std::initializer_list<float> values);
    // Draws beyond the queue call this with the draw's 0-based index.
    void SetRandom(std::function<float(uint64_t draw)> random);

    int32_t GetTickCount() override;
    float NextRandom() override;
    void ReseedRandom() override;

    // ---- what happened -----------------------------------------------------------------
    uint64_t TickReads() const { return tickReads_; }
    uint64_t Draws() const { return draws_; }
    uint64_t Reseeds() const { return reseeds_; }
    // Every tick read, draw and re-seed, in order.
    const std::vector<Call>& Calls() const { return calls_; }
    // Forgets the counts and the order, not the script (the read and draw
    // indices passed to the functions keep counting).
    void ClearRecord();

private:
    std::deque<int32_t> ticks_;
    std::function<int32_t(uint64_t)> clock_;
    std::deque<float> values_;
    std::function<float(uint64_t)> random_;
    uint64_t tickIndex_ = 0;
    uint64_t drawIndex_ = 0;
    uint64_t tickReads_ = 0;
    uint64_t draws_ = 0;
    uint64_t reseeds_ = 0;
    std::vector<Call> calls_;
};
