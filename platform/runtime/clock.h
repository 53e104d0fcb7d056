// The clocks of the real runtime: the tick counter and the time of day.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// Milliseconds of the monotonic clock, truncated to 32 bits and held signed,
// read from the coarse clock (no system call, about 6.5 ns a read). The real
// runtime keeps its tick in a Ticker instead, which is cheaper still to read.
int32_t MonotonicTickCount();
// The tick of a millisecond count: its low 32 bits, read as signed.
int32_t TickCountFromMilliseconds(uint64_t milliseconds);

// The tick counter kept in memory, so that reading it is one plain load, as
// on the platform's home system, where the kernel keeps the counter in a page
// the program reads. The particle pass reads the clock nine times per
// particle, about 6000 times a frame: even the coarse clock (about 6.5 ns a
// read on our machine) then costs more than the rest of the pass, while a
// relaxed load of a word in the cache takes well under a nanosecond.
//
// A small thread of its own sleeps to each whole millisecond of the monotonic
// clock and stores that millisecond's tick. So the resolution is 1 ms (the
// coarse clock's is the scheduler tick, 4 ms on our machine), and the value
// lags the clock by the thread's wake-up latency: normally under a tenth of a
// millisecond, more only while the machine is too busy to run the thread. It
// never goes back.
//
// The price is a thread waking 1000 times a second: about 10 µs of CPU a wake
// on our virtual machine, about 1 % of one core, less on bare metal. Against
// it the pass saves about 45 µs a frame. In CPU time that evens out near 200
// frames a second, so at 60 the thread costs more than it saves; what it buys
// is a frame that no longer spends 45 µs asking the clock, with the wake-ups
// taken on another core when there is one. A coarser ticker (4 ms, a quarter
// of the wake-ups) would make the frame-to-frame elapsed time jump between
// multiples of 4 ms; the counter counts milliseconds, so it keeps them.
// The program itself stays single-threaded: only this thread writes the
// counter, and it touches nothing else.
class Ticker {
public:
    // Stores the first tick, then starts the thread (with every signal
    // blocked, so that signals still go to the program's own thread). Throws
    // PlatformError when the thread cannot be started.
    Ticker();
    // Stops the thread; it notices within a millisecond.
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // The latest tick, read afresh on every call.
    int32_t Now() const { return tick_.load(std::memory_order_relaxed); }
    // The counter itself, for readers that load it directly.
    const std::atomic<int32_t>& Counter() const { return tick_; }

private:
    void run(std::stop_token stop);
    // On a cache line of its own (beside only the thread's handle): the store
    // every millisecond then disturbs nothing the readers keep nearby.
    alignas(64) std::atomic<int32_t> tick_;
    std::jthread thread_;
};

// Seconds since local midnight, with the clock's fraction.
double TimeOfDaySeconds();
