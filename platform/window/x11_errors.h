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
//     program ends normally; every later error about it is expected;
//   - a GLX request refused under an address-space limit: the GL driver
//     could not be mapped and Mesa asked the server for an indirect context
//     instead, which it refused; one line, "<program>: not enough memory:
//     the GL driver did not load ...", and exit status 1;
//   - any other protocol error: one line, "<program>: lost the display: X
//     error ...", and exit status 1;
//   - a crash (SIGSEGV, SIGBUS) inside a library while the connection is
//     already closed: the GL driver dereferences a reply that never came when
//     the server dies under it. That is the lost display too: one line and
//     status 1. A crash with the connection alive goes on to the handler that
//     was there before (the default, or a sanitizer's), except under an
//     address-space limit: there a library's crash is a failed allocation
//     it did not check, one line "not enough memory: ..." and status 1.
// The handlers are process-wide, as Xlib's are; one window at a time.
#pragma once

// Installs the handlers. Called before SDL's video starts and again once its
// X11 driver runs (which sets an error handler of its own); harmless when X11
// cannot be loaded.
void WatchXErrors();
// Our window on that connection (SDL's Display* and the window's XID), once
// it exists; (nullptr, 0) when it is destroyed by us.
void WatchXWindow(void* display, unsigned long window);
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
void AnswerXHideWait();
// Around SDL_ShowWindow, which waits the same way for a MapNotify. Before:
// unless our window is mapped already, one MapNotify for it goes to the front
// of the queue, so that SDL's wait ends at once, the window there or not
// (SDL cannot tell, for the same unread status). After: where one was put,
// the server's own MapNotify is waited for here instead, at most two seconds,
// and no longer once the window is destroyed; a DestroyNotify seen then is a
// window gone from outside.
bool AnswerXShowWait();
void AwaitXWindowMapped(bool answered);
// Waits for the server to answer every request made so far, so that the errors
// they cause reach our handler now: SDL puts Xlib's own handler back when its
// video ends, and our destroyed window's last errors must not meet that one.
void SettleXErrors();
// True once for a window destroyed from outside.
bool TakeXWindowGone();
