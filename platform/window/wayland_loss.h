// A Wayland compositor that goes away while we run ends the program as a lost
// X server does: one line, "lost the display: ...", and status 1. SDL itself
// turns the broken connection into a quit event, which would read as a click
// and end the program with status 0 and not a word.
#pragma once

struct SDL_Window;

// After SDL has collected events: when the window's Wayland connection has
// failed, prints the line and ends the process. Nothing on other window systems.
void CheckWaylandConnection(SDL_Window* window);
