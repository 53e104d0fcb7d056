// The clocks of the real runtime: the tick counter and the time of day.
#include "platform/runtime/clock.h"

#include <ctime>

#include "platform/platform.h"

int32_t TickCountFromMilliseconds(uint64_t milliseconds) {
    // Truncation to 32 bits is the counter's wrap; the cast reads the word as signed.
    return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

int32_t MonotonicTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return TickCountFromMilliseconds(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                     static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

double TimeOfDaySecondsAt(time_t seconds, long nanoseconds) {
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        throw PlatformError(E_FAIL, "TimeOfDaySeconds: the local time of day cannot be determined");
    }
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + nanoseconds * 1e-9;
}

double TimeOfDaySeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return TimeOfDaySecondsAt(now.tv_sec, now.tv_nsec);
}
