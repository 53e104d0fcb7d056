// Waits on the window system, watched so that none can hang the program.
//
// Every call that may block on the display server (SDL's video start, making
// and showing the window, a present, the pump, giving the display back) runs
// inside a Wait. Xlib, xcb and libwayland wait for an answer without a limit,
// and SDL loops on a compositor whose connection is already broken; nothing
// on the waiting thread can end that. A timer of that thread's own (no thread
// of ours: the program has one) interrupts it every 50 ms while it waits,
// and its handler ends the program when:
//   - the display's connection (WatchSocket, WatchPath) has been closed by
//     the other end: the lost display, one line and status 1;
//   - a stop request (SIGINT, SIGTERM) is still not taken a second after the
//     watcher saw it, where the program could not take it: one that came
//     during the wait, or any while the frame loop runs. The program then
//     ends by that signal, as if no handler had been there, and the display
//     guard gives the display back as after SIGKILL. A request that was
//     already waiting when a wait of the start or the shutdown began is left
//     for the pump, as always, and one the pump took has started the
//     shutdown: those waits' deadline bounds them (a slow shutdown, under a
//     sanitizer say, is no reason to end by the signal);
//   - our window has been destroyed from outside (crash_policy.h) and a wait
//     outside the frame loop lasts a second: SDL waits for ever for the
//     MapNotify or UnmapNotify of a window it read, from a failed call, as
//     mapped. The window's close request is what happened: status 0 and
//     nothing printed;
//   - the wait has lasted its deadline (5 s), outside the frame loop: one
//     line, the wait's own, and status 1. In the frame loop the server may
//     just be stopped for a while (SIGSTOP, a debugger): there the program
//     waits, and a stop request still ends it.
// A wait inside a wait is part of it. Waits come from one thread, the
// window's.
#pragma once

#include <cstdint>
#include <string>

namespace window_waits {

constexpr int64_t DeadlineNanoseconds = 5'000'000'000;
constexpr int64_t StopGraceNanoseconds = 1'000'000'000;

// Where the program is: the start (until the first pump), the frame loop, or
// the shutdown (from when the window is given back).
enum class Phase { Starting, Running, Stopping };
void SetPhase(Phase phase);

// The display's connection, and the words after "lost the display: " when it
// breaks during a wait; -1 for none.
void WatchSocket(int socket, const std::string& lostWhy);
// The same for a connection known by the path it goes to (display_socket.h):
// a Wayland compositor's socket, while SDL's driver connects and after.
void WatchPath(const std::string& path, const std::string& lostWhy);

class Wait {
public:
    // pastDeadline: the line's words after "<program>: ", for a wait that
    // outlives its deadline.
    explicit Wait(const std::string& pastDeadline);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
};

// ---- the rule, apart from the thread and the clock -----------------------------------------

struct WaitFacts {
    int64_t now = 0;            // nanoseconds, monotonic
    int64_t started = 0;        // when the outermost wait began
    bool running = false;       // the frame loop's wait: no deadline, every request counts
    int requestAtStart = 0;     // the stop signal waiting when the wait began, or 0
    int request = 0;            // the stop signal waiting now, or 0
    int64_t requestSeen = -1;   // when the watcher first saw `request` during this wait
    bool connectionClosed = false;
    bool windowClosed = false;  // our window destroyed from outside
};
enum class Verdict { KeepWaiting, LostDisplay, EndBySignal, WindowClosed, PastDeadline };
Verdict Judge(const WaitFacts& facts);

} // namespace window_waits
