// The clocks of the real runtime: the tick counter and the time of day.
#pragma once

#include <cstdint>
#include <ctime>

// GetTickCount of the real runtime: milliseconds of the coarse monotonic
// clock, truncated to 32 bits and held signed. Every call reads the clock
// afresh; the coarse clock is served from the vDSO, with no system call, and
// moves on once per scheduler tick.
int32_t MonotonicTickCount();
// The tick of a millisecond count: its low 32 bits, read as signed.
int32_t TickCountFromMilliseconds(uint64_t milliseconds);

// Seconds since local midnight, with the clock's fraction.
double TimeOfDaySeconds();
// The same for a given moment of the real-time clock, in the local time zone.
double TimeOfDaySecondsAt(time_t seconds, long nanoseconds);
