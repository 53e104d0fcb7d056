// Running a program as a child process for the tests: posix_spawn with an
// environment of our choosing (environment.h), standard output and error read
// through pipes (or discarded), and a time limit after which the child is
// killed, so that a hang fails the test instead of stalling it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "testkit/environment.h"

namespace e2e {

struct Outcome {
    bool started = false;      // posix_spawn succeeded
    bool timedOut = false;     // the child outlived its limit and was killed
    bool exited = false;       // it ended by exit (not by a signal)
    int status = -1;           // its exit status when it exited
    int signal = 0;            // the signal that ended it otherwise
    std::string out;
    std::string err;
    std::chrono::duration<double> took{}; // from the start to the end, for the record only
    long peakKilobytes = 0;                  // the child's peak resident set (ru_maxrss)
};

int countLines(const std::string& text);
std::string describe(const Outcome& outcome);

// What becomes of a child's standard output and error.
enum class ChildOutput {
    Read,      // through pipes, for Out, Err and the outcome
    Discarded, // to /dev/null: a server that runs as long as the test
};

// A running child. Its standard input is /dev/null. The destructor kills and
// reaps a child still running. blockedSignals start blocked in the child, as
// a parent that blocks them leaves them: one sent early waits until the
// child unblocks it. Whatever this process ignores, the child starts with
// SIGPIPE's default, as from a shell.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const Environment& environment,
          const std::vector<int>& blockedSignals = {}, ChildOutput output = ChildOutput::Read);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& Failure() const { return failure_; }
    pid_t Id() const { return pid_; }

    // True while the child has not ended; collects what it wrote so far.
    bool Running();
    // Waits for the end, reading the pipes, at most `limit`; a child still
    // running then is killed (SIGKILL) and the outcome says so.
    Outcome Wait(std::chrono::milliseconds limit);
    // Asks the child to end (SIGTERM) and waits for it at most `grace`, then
    // kills it (SIGKILL); reaped either way.
    void Stop(std::chrono::milliseconds grace);
    // Kills the child (SIGKILL) and reaps it.
    void Kill();

    // What the child has written so far.
    const std::string& Out() const { return outText_; }
    const std::string& Err() const { return errText_; }

private:
    void reap(int options);
    void drain(int ms);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    long peakKilobytes_ = 0;
    std::string outText_;
    std::string errText_;
    std::string failure_;
    std::chrono::steady_clock::time_point start_;
};

// Runs a program to its end, or kills it after `limit`.
Outcome Run(const std::vector<std::string>& arguments, const Environment& environment,
            std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace e2e
