// Pacing to the display where the present cannot wait for the retrace itself
// (the surface path, and renderers whose vsync is only a sleep).
//
// Pictures go out at absolute deadlines, origin + k / rate: the schedule is
// counted from the first picture, never from the last wait, so it does not
// drift. A picture that is late for its deadline waits for the next one, as a
// missed retrace does, rather than going out at once and bunching with the
// picture after it. The clock is injected, so the arithmetic is tested
// without sleeping.
#pragma once

#include <cstdint>

class PaceClock {
public:
    virtual ~PaceClock() = default;
    virtual int64_t NowNanoseconds() = 0;
    // Returns at the moment given, or at once when it has passed.
    virtual void SleepUntil(int64_t nanoseconds) = 0;
};

// The monotonic clock, and an absolute sleep on it.
class MonotonicPaceClock : public PaceClock {
public:
    int64_t NowNanoseconds() override;
    void SleepUntil(int64_t nanoseconds) override;
};

class FramePacer {
public:
    // A display that gives no refresh rate is taken as 60 Hz.
    static constexpr int DefaultRate = 60;

    explicit FramePacer(PaceClock& clock) : clock_(clock) {}

    // The display's refresh rate in hertz (0 or less: the default); a new rate
    // starts a new schedule.
    void SetRate(int hertz);
    int Rate() const { return rate_; }
    // Returns at the next deadline of the schedule; the first call of a
    // schedule returns at once and starts it.
    void Wait();
    // A picture that did not wait: the next Wait starts a new schedule.
    void Forget() { started_ = false; }

private:
    int64_t deadline(int64_t count) const { return origin_ + count * 1'000'000'000 / rate_; }

    PaceClock& clock_;
    int rate_ = DefaultRate;
    bool started_ = false;
    int64_t origin_ = 0;
    int64_t count_ = 0; // the deadline last waited for
};
