// Points standard error at /dev/null for its life, so that what a library
// prints while it is tried (SDL's window systems and drivers, fontconfig's
// own complaints about a configuration) does not reach the user: a failure is
// reported as one line of ours. Restored on every way out, and by SpeakAgain
// from a crash or lost-display handler that must be heard at once.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

class QuietStandardError {
public:
    QuietStandardError() {
        if (active_ >= 0) return; // already quiet
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0) {
            if (null >= 0) ::close(null);
            if (saved_ >= 0) ::close(saved_);
            saved_ = -1;
            return;
        }
        ::dup2(null, STDERR_FILENO);
        ::close(null);
        active_ = saved_;
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        SpeakAgain();
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

    // Gives standard error back at once, for a line that must be seen (the
    // process is about to end). Async-signal-safe.
    static void SpeakAgain() {
        const int saved = active_;
        if (saved < 0) return;
        ::dup2(saved, STDERR_FILENO);
        active_ = -1;
    }

private:
    int saved_ = -1;
    static inline volatile int active_ = -1; // the saved descriptor while quiet, else -1
};
