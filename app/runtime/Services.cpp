// The runtime's services that need no window system: the tick counter, the
// time of day, the random generator and the executable's directory.
#include "app/runtime/Services.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "graphics/platform/platform.h"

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

// ---- the generator: PCG32 (XSH RR), 64-bit state, 32-bit output -----------------

namespace {

constexpr uint64_t PcgMultiplier = 6364136223846793005u;
constexpr uint64_t StreamSelector = 0x4C756D6976616E65u; // any odd increment works; this one is ours

// A 64-bit finaliser with good avalanche: nearby entropy values (two times of
// day a millisecond apart) end far apart.
uint64_t splitmix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

} // namespace

float UnitFromRandomWord(uint32_t word) {
    // 24 bits fit a float's significand, so both the conversion and the scaling
    // by a power of two are exact: the values are k × 2^-24 for k in 0 .. 2^24 - 1.
    return static_cast<float>(word >> 8) * 0x1p-24f;
}

RandomGenerator::RandomGenerator(uint64_t seed) : state_(0), increment_((StreamSelector << 1) | 1u) {
    nextWord();
    state_ += seed;
    nextWord();
}

uint32_t RandomGenerator::nextWord() {
    const uint64_t old = state_;
    state_ = old * PcgMultiplier + increment_;
    const uint32_t xorShifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const uint32_t rotation = static_cast<uint32_t>(old >> 59);
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

float RandomGenerator::Next() { return UnitFromRandomWord(nextWord()); }

void RandomGenerator::Reseed(uint64_t entropy) {
    // Mixed into the state, never replacing it: the state already differs after
    // every draw, so equal entropy twice still leads to different sequences.
    state_ ^= splitmix64(entropy);
    nextWord();
}

// ---- the executable's directory -----------------------------------------------

std::string RunningExecutableDirectory() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            throw PlatformError(E_FAIL, std::string("RunningExecutableDirectory: cannot read /proc/self/exe: ") +
                                            std::strerror(errno));
        }
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            break;
        }
        // The link may have been cut short: try again with room to spare.
        path.resize(path.size() * 2);
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        throw PlatformError(E_FAIL, "RunningExecutableDirectory: the executable's path has no directory: " + path);
    }
    // An executable in the root directory gives "", so that "/particle.bmp"
    // joins to "/particle.bmp".
    return path.substr(0, slash);
}
