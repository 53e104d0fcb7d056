// The display's connection before the window system's library hands it out,
// for the handlers that must tell whether the other end has closed it
// (crash_policy.h, window_waits.h). While SDL's Wayland driver connects, its
// wl_display is nowhere to be asked, and a compositor that dies then leaves
// SDL spinning on the broken connection or crashing on what never came. The
// path of the compositor's socket is known, though, and a Unix socket keeps
// its peer's address after the peer is gone: the connection is the process's
// descriptor whose peer is that path.
#pragma once

#include <string>

namespace display_socket {

// The socket path the display's connection goes to, and the words after
// "lost the display: " when it breaks; an empty path for none.
void WatchPath(const std::string& path, const std::string& lostWhy);

// Whether a descriptor of this process connected to the watched path has
// been closed by the other end. Async-signal-safe.
bool PathConnectionClosed();
// The words given with the path (a string that lives as long as the process).
const char* LostWhy();

} // namespace display_socket
