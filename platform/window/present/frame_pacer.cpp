// Absolute deadlines at the display's refresh rate.
#include "platform/window/present/frame_pacer.h"

#include <cerrno>
#include <ctime>

int64_t MonotonicPaceClock::NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void MonotonicPaceClock::SleepUntil(int64_t nanoseconds) {
    const timespec until{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
    // Absolute: a signal that cuts the sleep short restarts it towards the same moment.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void FramePacer::SetRate(int hertz) {
    const int rate = hertz > 0 ? hertz : DefaultRate;
    if (rate != rate_) started_ = false;
    rate_ = rate;
}

void FramePacer::Wait() {
    const int64_t now = clock_.NowNanoseconds();
    if (!started_) {
        started_ = true;
        origin_ = now;
        count_ = 0;
        return;
    }
    ++count_;
    if (deadline(count_) < now) {
        // Late: the first deadline not yet passed, every missed one skipped.
        const int64_t elapsed = now - origin_;
        count_ = (elapsed * rate_ + 999'999'999) / 1'000'000'000;
        while (deadline(count_) < now) ++count_;
    }
    clock_.SleepUntil(deadline(count_));
}
