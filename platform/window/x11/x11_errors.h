// What becomes of X errors while the window lives on an X server.
//
// Xlib's own handlers print several lines and end the process (a protocol
// error) or print two lines and exit (a lost connection), and SDL's safety net
// in front of them only puts display modes back. Ours:
//   - a lost connection (the server ended, the network went): one line,
//     "<program>: lost the display: ...", and exit status 1 at once; the
//     display guard's watcher sees us gone;
//   - an error about our own window, or any error once that window has been
//     destroyed from outside (xdotool windowclose, a window manager's kill):
//     the window is gone, which the pump turns into a close request, so the
//     program ends normally; every later error about it is expected. That
//     holds from the moment the server makes the window: while SDL makes it
//     (XWindowCreation), before it can be watched, errors are kept until the
//     watch names it;
//   - a GLX request refused under an address-space or data-segment limit:
//     the GL driver could not be mapped and Mesa asked the server for an
//     indirect context instead, which it refused; one line, "<program>: not enough memory:
//     the GL driver did not load ...", and exit status 1;
//   - any other protocol error: one line, "<program>: lost the display: X
//     error ...", and exit status 1;
//   - a crash inside a library once the connection is closed: the crash
//     policy (platform/process/crash_policy.h) is told the connection's
//     socket, and says "lost the display" for it.
// Xlib's handlers are process-wide and take no pointer of ours: the one piece
// of process state here is the slot that names the watched window's record
// (XWindowWatch) for them. Everything else about the window lives in that
// record, which the window owns; one watched window at a time.
#pragma once

#include <csignal>

#include "platform/window/x11/x11_window.h"

// Installs the handlers. Called before SDL's video starts and again once its
// X11 driver runs (which sets an error handler of its own); harmless when X11
// cannot be loaded.
void WatchXErrors();

// Around SDL's making of our window, and of the X window SDL makes again for
// a GL renderer: an error no watch takes is kept, not reported, until
// XWindowWatch::Watch names the window; one about that window means it is
// gone, and every error kept came of that. Those left when the last creation
// ends are reported as any X error is.
class XWindowCreation {
public:
    XWindowCreation();
    ~XWindowCreation();
    XWindowCreation(const XWindowCreation&) = delete;
    XWindowCreation& operator=(const XWindowCreation&) = delete;
};

// Our window on its X connection, as the handlers and the show and hide waits
// need it. While it watches a window, the handlers find it through their slot.
class XWindowWatch {
public:
    XWindowWatch() = default;
    ~XWindowWatch(); // leaves the handlers' slot when it holds it
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;

    // Our window on that connection (SDL's Display* and the window's XID), once
    // it exists, and again whenever SDL makes the X window anew; nothing for a
    // window not on X11.
    void Watch(XWindowRef window);
    // Just before SDL destroys our window. SDL hides a window before destroying
    // it and, where it takes the window for mapped, waits with no time limit for
    // the server's UnmapNotify. It asks with XGetWindowAttributes and never looks
    // at the call's status, so a window destroyed from outside reads as whatever
    // the stack held, often "mapped" (its property handler even marks the window
    // shown again that way), and no UnmapNotify ever comes for a window that no
    // longer exists. So when the server says our window is gone or unmapped, one
    // UnmapNotify for it is put at the front of the queue for that wait to take.
    // A window still mapped here sends its own when it is withdrawn or destroyed,
    // and nothing takes events from the queue between here and the wait; an
    // UnmapNotify nobody waits for is dropped, its window being unknown by then.
    void AnswerHideWait();
    // Around SDL_ShowWindow, which waits the same way for a MapNotify. Before:
    // unless our window is mapped already, one MapNotify for it goes to the front
    // of the queue, so that SDL's wait ends at once, the window there or not
    // (SDL cannot tell, for the same unread status). After: where one was put,
    // the server's own MapNotify is waited for here instead, at most two seconds,
    // and no longer once the window is destroyed; a DestroyNotify seen then is a
    // window gone from outside.
    bool AnswerShowWait();
    void AwaitMapped(bool answered);
    // Waits for the server to answer every request made so far, so that the
    // errors they cause reach our handler now: SDL puts Xlib's own handler back
    // when its video ends, and our destroyed window's last errors must not meet
    // that one.
    void Settle();
    // True once for a window destroyed from outside.
    bool TakeGone();
    // Whether it has gone and that is not yet taken.
    bool Gone() const { return gone_ != 0; }
    // Whether it has gone at some time, taken or not: nothing more is asked
    // of SDL about it but its destruction. SDL keeps what failed calls left
    // unwritten about a window destroyed before it was watched, and its full
    // screen crashes on that.
    bool Dead() const { return dead_ != 0; }

    // For the handlers: whether an X error is about this window (its own
    // resource, or any error once it is gone), which then marks it gone.
    bool TakesError(unsigned long resource);
    // Whether a refused request on this connection is GLX's.
    bool IsGlxRequest(Display* display, int requestCode) const;

private:
    XWindowRef window_;
    volatile std::sig_atomic_t gone_ = 0; // destroyed from outside, not yet taken
    volatile std::sig_atomic_t dead_ = 0; // destroyed from outside at some time
    Display* glxAskedOf_ = nullptr;       // the connection glxRequest_ was asked on
    int glxRequest_ = -1;                 // the GLX extension's major opcode there
};
