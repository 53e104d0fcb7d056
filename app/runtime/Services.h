// The runtime's building blocks that need no window system: the tick counter,
// the time of day, the random generator and the executable's directory.
#pragma once

#include <cstdint>
#include <string>

// Milliseconds of the monotonic clock, truncated to 32 bits and held signed.
// Cheap enough to read nine times per particle (a coarse clock, no system call).
int32_t MonotonicTickCount();
// The tick of a millisecond count: its low 32 bits, read as signed.
int32_t TickCountFromMilliseconds(uint64_t milliseconds);

// Seconds since local midnight, with the clock's fraction.
double TimeOfDaySeconds();

// The value of one 32-bit generator word: its top 24 bits scaled by 2^-24.
float UnitFromRandomWord(uint32_t word);

// A small, good generator (PCG32). Next() gives 24 random bits scaled by 2^-24,
// so values lie in [0, 1) and the largest is 1 - 2^-24. Reseed() mixes new
// entropy into the state; it never replaces the state, so two re-seeds with the
// same time still leave different sequences behind.
class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed = 1);
    float Next();
    void Reseed(uint64_t entropy);

private:
    uint32_t nextWord();
    uint64_t state_;
    uint64_t increment_;
};

// The directory of the running executable, without a trailing separator.
// Throws PlatformError when the path cannot be read.
std::string RunningExecutableDirectory();
