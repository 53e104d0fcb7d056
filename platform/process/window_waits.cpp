// Waits on the window system, watched by a thread of their own.
#include "platform/process/window_waits.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/process/quiet_standard_error.h"
#include "platform/process/stop_signals.h"

namespace window_waits {

Verdict Judge(const WaitFacts& facts) {
    if (facts.connectionClosed) return Verdict::LostDisplay;
    const bool mayTake = facts.running || facts.requestAtStart == 0;
    if (facts.request != 0 && mayTake && facts.requestSeen >= 0 && facts.now - facts.requestSeen >= StopGraceNanoseconds)
        return Verdict::EndBySignal;
    if (!facts.running && facts.now - facts.started >= DeadlineNanoseconds) return Verdict::PastDeadline;
    return Verdict::KeepWaiting;
}

namespace {

constexpr auto Tick = std::chrono::milliseconds(50);

int64_t nowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The lines are made when the wait begins, so that the watcher, which may
// end the process while another thread holds any lock (the allocator's too),
// only writes bytes that are ready.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    bool threadStarted = false;
    int depth = 0;
    Phase phase = Phase::Starting;
    WaitFacts facts;
    std::string pastDeadlineLine;
    int socket = -1;
    std::string lostLine;
};

// Never destroyed: the watcher may still look at it while the process exits.
Watch& watch() {
    static Watch* const state = new Watch;
    return *state;
}

std::string lineOf(const std::string& words) { return std::string(program_invocation_short_name) + ": " + words + "\n"; }

[[noreturn]] void endWith(const std::string& line) {
    QuietStandardError::SpeakAgain();
    (void)!write(STDERR_FILENO, line.data(), line.size());
    _exit(1);
}

bool closedByPeer(int socket) {
    if (socket < 0) return false;
    pollfd polled{socket, POLLIN | POLLRDHUP, 0};
    if (poll(&polled, 1, 0) <= 0) return false;
    return (polled.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

void watcher() {
    // Signals are for the program's own threads: the stop request's handler
    // runs there, never here.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Watch& w = watch();
    std::unique_lock<std::mutex> hold(w.mutex);
    for (;;) {
        if (w.depth == 0) {
            w.changed.wait(hold);
            continue;
        }
        w.changed.wait_for(hold, Tick);
        if (w.depth == 0) continue;
        WaitFacts& facts = w.facts;
        facts.now = nowNanoseconds();
        // A request already taken is still owed during the shutdown: the
        // program is ending by it, and a wait there must not outlast it.
        facts.request = StopSignals::PendingSignal();
        if (facts.request == 0 && w.phase == Phase::Stopping) facts.request = StopSignals::TakenSignal();
        if (facts.request == 0) facts.requestSeen = -1;
        else if (facts.requestSeen < 0) facts.requestSeen = facts.now;
        facts.connectionClosed = closedByPeer(w.socket);
        switch (Judge(facts)) {
        case Verdict::KeepWaiting: break;
        case Verdict::LostDisplay: endWith(w.lostLine);
        case Verdict::PastDeadline: endWith(w.pastDeadlineLine);
        case Verdict::EndBySignal: {
            // As if the handler had never been there; the default action of
            // a stop signal ends the whole process, from this thread too.
            const int number = facts.request;
            std::signal(number, SIG_DFL);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, number);
            pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            raise(number);
            _exit(128 + number); // not reached
        }
        }
    }
}

} // namespace

void SetPhase(Phase phase) {
    std::lock_guard<std::mutex> hold(watch().mutex);
    watch().phase = phase;
}

void WatchSocket(int socket, const std::string& lostWhy) {
    std::lock_guard<std::mutex> hold(watch().mutex);
    watch().socket = socket;
    watch().lostLine = lineOf("lost the display: " + lostWhy);
}

Wait::Wait(const std::string& pastDeadline) {
    Watch& w = watch();
    std::lock_guard<std::mutex> hold(w.mutex);
    if (w.depth++ > 0) return;
    if (!w.threadStarted) {
        w.threadStarted = true;
        std::thread(watcher).detach();
    }
    w.facts = WaitFacts{};
    w.facts.started = nowNanoseconds();
    w.facts.running = w.phase == Phase::Running;
    w.facts.requestAtStart = StopSignals::PendingSignal();
    w.pastDeadlineLine = lineOf(pastDeadline);
    w.changed.notify_all();
}

Wait::~Wait() {
    Watch& w = watch();
    std::lock_guard<std::mutex> hold(w.mutex);
    if (--w.depth == 0) w.changed.notify_all();
}

} // namespace window_waits
