// What a crash (SIGSEGV, SIGBUS, SIGABRT) inside a library means, said in one
// line where it can be explained:
//   - our window has been destroyed from outside (a close request the pump
//     has not yet taken): SDL's X11 driver does not check the calls that
//     fail on a window gone (XGetWindowAttributes) and crashes on what they
//     left unwritten, at any moment of the window's making. That is the
//     close request: status 0 and nothing printed; the display guard gives
//     the display back;
//   - the display's connection is already closed by the other end: the
//     graphics driver dereferenced a reply that never came when the server
//     died under it, or SDL's Wayland driver what a compositor killed while
//     it connected never sent (the connection found by its path,
//     display_socket.h). That is the lost display: "<program>: lost the
//     display: <what the window layer named>" and status 1;
//   - an address-space or a data-segment limit is set: a library that crashes
//     has almost always met a failed allocation it did not check (Mesa's
//     driver does from about 2 GB of address space down, and below about
//     250 MB of data): "<program>: not enough memory: a library crashed under
//     the address-space (data-segment) limit of N MB" and status 1;
//   - anything else is not ours to explain: the handler that was there before
//     (the default, or a sanitizer's) takes the fault again.
// A signal handler can reach no object, so this is process state: the
// handlers from before and the watched socket.
#pragma once

namespace crash_policy {

// Installs the handlers, once for the process; later calls do nothing.
void Install();

// The display connection whose closing explains a crash, and the words after
// "lost the display: " (a string that lives as long as the process). The
// socket stays watched until another is named: a crash while the window
// layer shuts down after the server went is still the lost display.
void WatchDisplaySocket(int socket, const char* lostWhy);

// Whether our window has been destroyed from outside: a crash then is its
// close request, and so is a wait on the window system that outlasts a
// second (window_waits.h). Async-signal-safe.
void SetWindowClosedFromOutside(bool closed);
bool WindowClosedFromOutside();

// The lower of the address-space and the data-segment limit in MB, when
// either is set, and which ("address-space", "data-segment"): under either,
// an allocation a library does not check fails the same way. Async-signal-safe.
bool MemoryLimit(unsigned long long& megabytes, const char*& kind);

} // namespace crash_policy
