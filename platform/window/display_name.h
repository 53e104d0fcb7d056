// The display SDL's video driver talks to, named the way the user names it,
// for the lines that say it stopped answering.
#pragma once

#include <string>

// "the X server DISPLAY=:1", "the Wayland compositor WAYLAND_DISPLAY=wayland-0",
// or the driver's name for any other; driver "" is the driver SDL runs now.
std::string DisplayNamed(const std::string& driver = "");

// "<what>: <the display> did not answer within 5 s (check ...)", for a wait on
// the window system that outlives its deadline.
std::string DisplayDidNotAnswer(const std::string& what, const std::string& driver = "");

// The path of the Wayland compositor's socket that libwayland connects to:
// WAYLAND_DISPLAY when it is absolute, else in XDG_RUNTIME_DIR (wayland-0
// when unset); "" when there is none to name.
std::string WaylandSocketPath();

// "the connection to the Wayland compositor NAME is broken", NAME as
// WAYLAND_DISPLAY gives it.
std::string WaylandConnectionBroken();
