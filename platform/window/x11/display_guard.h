// The guard that gives an X display its configuration back however the
// program ends.
//
// An X server keeps a display mode that a client set after the client is gone:
// SDL2 puts the old mode back when the window is destroyed or video shuts down,
// but a crash, SIGKILL, a second Ctrl-C or any bare exit leaves the screen at
// 640 × 480. Nothing inside the dying process can be relied on then, so the
// guard is a small watcher process, forked when the runtime starts (before SDL
// starts, while the process has one thread and no X connection). It waits on
// a socket to us and does nothing else:
//   - Arm: the watcher opens its own X connection and records the current
//     RandR configuration (every CRTC's mode, position, rotation and outputs,
//     and the screen size), then answers. We switch the mode only after it has.
//   - Disarm: the mode is back; the watcher forgets the record.
//   - End of file on the socket (we closed it, exited or were killed): if it
//     still holds a record and the display still shows the mode we set, it
//     puts the recorded configuration back; then it exits. A display that
//     someone changed again after us (another instance, the user) is left.
// The watcher leaves our process group and session as soon as it is forked,
// so that a Ctrl-C, a signal to the whole group or a closing terminal does not
// take it down with us; while it holds an X connection it ends as soon as the
// server goes away. X11 and
// RandR are loaded at run time from the libraries SDL2 itself uses, so the
// guard adds no link dependency; without them Arm fails and the window takes
// the scaled desktop path instead of a real mode. The screen watched is the
// one the window is on, which Arm names (SDL, not DISPLAY, chooses it).
#pragma once

#include <cstddef>
#include <sys/types.h>

class DisplayGuard {
public:
    // Starts the watcher when the process may talk to an X server (DISPLAY is
    // set); otherwise the guard stays inactive and Arm always fails.
    DisplayGuard();
    // Closes the socket (an armed watcher restores the display) and reaps the
    // watcher, waiting for it a bounded time.
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

    // Has the watcher record the display's present configuration before we
    // switch it to a mode of width × height. True when it holds the record;
    // then, and only then, may the mode be changed. mode is the RandR mode
    // we are about to set, or 0 when unknown: "still ours" then means a CRTC
    // shows exactly that mode, so that a user's own mode of the same size is
    // theirs; an id that names no mode of that size is ignored, and the size
    // alone decides. screen is the X screen whose mode is changed (the one
    // the window is on, which SDL may choose whatever DISPLAY names); -1, or
    // a screen the display does not have, means the default screen.
    bool Arm(int width, int height, unsigned long mode = 0, int screen = -1);
    // The display is back as recorded; the watcher drops the record.
    void Disarm();
    // Before we give the display back ourselves: true while it still shows
    // the mode we set. When it does not (someone changed it since), the
    // watcher keeps the configuration it shows now, and RestoreKept puts that
    // back once our own leaving has run over it.
    bool StillOurs();
    void RestoreKept();

    bool Active() const { return socket_ >= 0; }
    pid_t WatcherId() const { return watcher_; }

private:
    // Sends a request and waits a bounded time for the watcher's yes or no.
    bool ask(const void* request, size_t size);
    void stop();

    pid_t watcher_ = -1;
    int socket_ = -1;
};
