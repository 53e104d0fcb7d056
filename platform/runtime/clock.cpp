// The clocks of the real runtime: the tick counter and the time of day.
#include "platform/runtime/clock.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/platform.h"

int32_t TickCountFromMilliseconds(uint64_t milliseconds) {
    // Truncation to 32 bits is the counter's wrap; the cast reads the word as signed.
    return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

namespace {

uint64_t monotonicMilliseconds(const timespec& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

} // namespace

int32_t MonotonicTickCount() {
    // The coarse clock is served from the vDSO without a system call; its
    // resolution is a scheduler tick.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return TickCountFromMilliseconds(monotonicMilliseconds(now));
}

// ---- the tick counter kept in memory ------------------------------------------------

namespace {

timespec monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// The whole millisecond after t.
timespec nextMillisecond(timespec t) {
    t.tv_nsec = (t.tv_nsec / 1000000 + 1) * 1000000;
    if (t.tv_nsec >= 1000000000) {
        t.tv_nsec -= 1000000000;
        ++t.tv_sec;
    }
    return t;
}

} // namespace

Ticker::Ticker() : tick_(TickCountFromMilliseconds(monotonicMilliseconds(monotonicNow()))) {
    // The thread inherits the signal mask it is created with: with every signal
    // blocked there, a SIGINT or SIGTERM always reaches the program's thread.
    sigset_t all{}, previous{};
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    } catch (const std::system_error& e) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw PlatformError(E_FAIL, std::string("Ticker: cannot start the clock's thread: ") + e.what());
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

Ticker::~Ticker() {
    thread_.request_stop();
    thread_.join();
}

void Ticker::run(std::stop_token stop) {
    // A name to tell it apart in top and in a debugger.
    pthread_setname_np(pthread_self(), "tick counter");
    timespec now = monotonicNow();
    while (!stop.stop_requested()) {
        // From the time just read, not from the last target: after a stall the
        // counter jumps to the present once instead of catching up in a burst.
        const timespec wake = nextMillisecond(now);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        now = monotonicNow();
        tick_.store(TickCountFromMilliseconds(monotonicMilliseconds(now)), std::memory_order_relaxed);
    }
}

double TimeOfDaySeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        throw PlatformError(E_FAIL, "TimeOfDaySeconds: the local time of day cannot be determined");
    }
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec * 1e-9;
}
