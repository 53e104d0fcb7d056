// A Wayland connection that failed, as one line: a compositor gone (or one
// that closed the connection) is "lost the display: ..." with the reason, a
// protocol error the compositor raised names the interface and its message.
// Both end the program with status 1, as a lost X server does.
#pragma once

#include <string>

struct wl_display;

namespace wayland {

// Keeps libwayland-client's own messages (it prints the compositor's error
// message on standard error) for the line instead. Once a process, before the
// connection is used; later calls do nothing.
void KeepLibraryMessages();

// What went wrong with the connection, or "" while it is sound. socketName
// is what WAYLAND_DISPLAY named (null: the library's default).
std::string DescribeFailure(wl_display* display, const char* socketName);

// Prints "<program>: lost the display: <reason>" and ends the process with status 1.
[[noreturn]] void EndForLostDisplay(const std::string& reason);

// When the connection has failed, ends the process as above; else nothing.
void EndIfFailed(wl_display* display);

} // namespace wayland
