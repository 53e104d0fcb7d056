/*
 * Answers clock reads and random draws from a test's script: a queued value goes first, then a
 * function that gets the call's index, and with neither the call throws PlatformError. Reads,
 * draws and re-seeds are counted and appended to one shared list before a value is looked up, so a
 * call that throws is on record too.
 */
#include "testkit/scripted_runtime.h"

#include <utility>

namespace {

HeadlessRuntimeOptions scriptedOptions(ScriptedRuntime* self) {
    HeadlessRuntimeOptions options;
    // The headless clock forwards to the script, so both ways of reading agree.
    options.clock = [self] { return self->GetTickCount(); };
    return options;
}

} // namespace

// The pointer goes into the clock lambda before this class's members exist, so the lambda may be
// called only once they are built.
ScriptedRuntime::ScriptedRuntime() : HeadlessRuntime(scriptedOptions(this)) {}

void ScriptedRuntime::QueueTicks(std::initializer_list<int32_t> ticks) { ticks_.insert(ticks_.end(), ticks); }

void ScriptedRuntime::SetClock(std::function<int32_t(uint64_t)> clock) { clock_ = std::move(clock); }

void ScriptedRuntime::SetTick(int32_t tick) {
    clock_ = [tick](uint64_t) { return tick; };
}

void ScriptedRuntime::QueueRandom(std::initializer_list<float> values) { values_.insert(values_.end(), values); }

void ScriptedRuntime::SetRandom(std::function<float(uint64_t)> random) { random_ = std::move(random); }

int32_t ScriptedRuntime::GetTickCount() {
    // Queued reads move the index too: after two queued ticks, the function's first call gets 2.
    const uint64_t index = tickIndex_++;
    ++tickReads_;
    calls_.push_back(Call::Tick);
    if (!ticks_.empty()) {
        const int32_t tick = ticks_.front();
        ticks_.pop_front();
        return tick;
    }
    if (!clock_) throw PlatformError(E_FAIL, "ScriptedRuntime: the clock was read but no tick is scripted");
    return clock_(index);
}

float ScriptedRuntime::NextRandom() {
    const uint64_t index = drawIndex_++;
    ++draws_;
    calls_.push_back(Call::Draw);
    if (!values_.empty()) {
        const float value = values_.front();
        values_.pop_front();
        return value;
    }
    if (!random_) throw PlatformError(E_FAIL, "ScriptedRuntime: a random number was drawn but none is scripted");
    return random_(index);
}

void ScriptedRuntime::ReseedRandom() {
    ++reseeds_;
    calls_.push_back(Call::Reseed);
}

void ScriptedRuntime::ClearRecord() {
    tickReads_ = 0;
    draws_ = 0;
    reseeds_ = 0;
    calls_.clear();
}
