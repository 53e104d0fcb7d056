// Waits on the window system, watched by a timer's signal.
#include "platform/process/window_waits.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/process/crash_policy.h"
#include "platform/process/display_socket.h"
#include "platform/process/quiet_standard_error.h"
#include "platform/process/stop_signals.h"

namespace window_waits {

Verdict Judge(const WaitFacts& facts) {
    if (facts.connectionClosed) return Verdict::LostDisplay;
    const bool mayTake = facts.running || facts.requestAtStart == 0;
    if (facts.request != 0 && mayTake && facts.requestSeen >= 0 && facts.now - facts.requestSeen >= StopGraceNanoseconds)
        return Verdict::EndBySignal;
    if (!facts.running && facts.windowClosed && facts.now - facts.started >= StopGraceNanoseconds)
        return Verdict::WindowClosed;
    if (!facts.running && facts.now - facts.started >= DeadlineNanoseconds) return Verdict::PastDeadline;
    return Verdict::KeepWaiting;
}

namespace {

// The watch is a timer of the waiting thread's own, whose signal interrupts
// that thread every 50 ms while it waits (the calls it waits in poll again
// on EINTR, as libxcb and libwayland do): no thread of ours beside the
// program's. The handler can reach no object and may run while the waiting
// thread holds any lock, the allocator's too: it reads only what is set
// before the timer runs, and writes only lines made when the wait began.
constexpr long TickNanoseconds = 50'000'000;
constexpr size_t LineSize = 512;

struct Line {
    char text[LineSize] = {};
    volatile size_t length = 0;
    void Set(const std::string& words) {
        std::string line = std::string(program_invocation_short_name) + ": " + words;
        if (line.size() > LineSize - 1) line.resize(LineSize - 1);
        line += '\n';
        std::memcpy(text, line.data(), line.size());
        length = line.size();
    }
};

int tickSignal() { return SIGRTMIN + 7; }

// Set by the waiting thread with the timer stopped; read by the handler.
volatile std::sig_atomic_t depth = 0;
volatile std::sig_atomic_t phase = static_cast<int>(Phase::Starting);
volatile std::sig_atomic_t watchedSocket = -1;
Line pastDeadlineLine;
Line lostLine;
Line pathLostLine; // for the connection found by its path
WaitFacts facts; // the outermost wait's; written by the handler while it runs

timer_t timer{};
bool timerMade = false;
pid_t timerThread = 0;

int64_t nowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

[[noreturn]] void endWith(const Line& line) {
    QuietStandardError::SpeakAgain();
    (void)!write(STDERR_FILENO, line.text, line.length);
    _exit(1);
}

bool closedByPeer(int socket) {
    if (socket < 0) return false;
    pollfd polled{socket, POLLIN | POLLRDHUP, 0};
    if (poll(&polled, 1, 0) <= 0) return false;
    return (polled.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

void onTick(int) {
    if (depth == 0) return;
    const int savedErrno = errno;
    facts.now = nowNanoseconds();
    facts.request = StopSignals::PendingSignal();
    if (facts.request == 0) facts.requestSeen = -1;
    else if (facts.requestSeen < 0) facts.requestSeen = facts.now;
    facts.connectionClosed = closedByPeer(watchedSocket) || display_socket::PathConnectionClosed();
    facts.windowClosed = crash_policy::WindowClosedFromOutside();
    switch (Judge(facts)) {
    case Verdict::KeepWaiting: break;
    case Verdict::LostDisplay: endWith(closedByPeer(watchedSocket) ? lostLine : pathLostLine);
    case Verdict::WindowClosed: _exit(0);
    case Verdict::PastDeadline: endWith(pastDeadlineLine);
    case Verdict::EndBySignal: {
        // As if the handler had never been there: the signal's default
        // action ends the process.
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
    errno = savedErrno;
}

void setTimer(long nanoseconds) {
    itimerspec every{};
    every.it_value.tv_nsec = nanoseconds;
    every.it_interval.tv_nsec = nanoseconds;
    timer_settime(timer, 0, &every, nullptr);
}

// The timer, for the calling thread: made on its first wait.
bool timerForThisThread() {
    const auto self = static_cast<pid_t>(syscall(SYS_gettid));
    if (timerMade && timerThread == self) return true;
    if (timerMade) timer_delete(timer);
    timerMade = false;
    static bool handlerInstalled = false;
    if (!handlerInstalled) {
        struct sigaction action {};
        action.sa_handler = &onTick;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(tickSignal(), &action, nullptr) != 0) return false;
        handlerInstalled = true;
    }
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = tickSignal();
    event._sigev_un._tid = self;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
    timerMade = true;
    timerThread = self;
    return true;
}

// The tick's signal held back while the handler's inputs change.
class TickHeld {
public:
    TickHeld() {
        sigset_t tick;
        sigemptyset(&tick);
        sigaddset(&tick, tickSignal());
        pthread_sigmask(SIG_BLOCK, &tick, &previous_);
    }
    ~TickHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    TickHeld(const TickHeld&) = delete;
    TickHeld& operator=(const TickHeld&) = delete;

private:
    sigset_t previous_{};
};

} // namespace

void SetPhase(Phase next) { phase = static_cast<int>(next); }

void WatchPath(const std::string& path, const std::string& lostWhy) {
    const TickHeld held;
    display_socket::WatchPath("", "");
    pathLostLine.Set("lost the display: " + lostWhy);
    display_socket::WatchPath(path, lostWhy);
}

void WatchSocket(int socket, const std::string& lostWhy) {
    const TickHeld held;
    watchedSocket = -1;
    lostLine.Set("lost the display: " + lostWhy);
    watchedSocket = socket;
}

Wait::Wait(const std::string& pastDeadline) {
    if (depth > 0) {
        depth = depth + 1;
        return;
    }
    {
        const TickHeld held;
        pastDeadlineLine.Set(pastDeadline);
        facts = WaitFacts{};
        facts.started = nowNanoseconds();
        facts.running = phase == static_cast<int>(Phase::Running);
        facts.requestAtStart = StopSignals::PendingSignal();
        depth = 1;
    }
    if (timerForThisThread()) setTimer(TickNanoseconds);
}

Wait::~Wait() {
    depth = depth - 1;
    if (depth > 0) return;
    if (timerMade) setTimer(0);
}

} // namespace window_waits
