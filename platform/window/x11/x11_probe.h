// What we ask an X server before we rely on it: whether the one DISPLAY names
// answers at all, asked once with a deadline before SDL's X11 driver connects
// to it without one; and whether it offers a GPU's direct rendering.
//
// XOpenDisplay has no time limit: a stopped server, a socket that accepts and
// never replies, or an XAUTHORITY that is a FIFO (it blocks) or /dev/zero (it
// reads for ever) keep it waiting for good. So a child process connects
// first, and we wait for it at most the deadline. A stop request (SIGINT,
// SIGTERM) that arrives during the wait ends the program at once by that
// signal, as if no handler had been there; one already waiting before is
// left for the first frame's pump, as always.
#pragma once

#include <string>

#include "platform/window/x11/x11_window.h"

constexpr int XServerDeadlineMilliseconds = 5000;

// Empty when the server answered; otherwise why not, naming the display.
std::string ProbeXServer(const std::string& display, int deadlineMilliseconds = XServerDeadlineMilliseconds);

// Whether the server of our window offers direct rendering (DRI3 or DRI2),
// asked on SDL's own connection: without it a GL can only be a software one.
// True where it cannot be told, so that the renderer decides.
bool XServerOffersDirectRendering(XWindowRef window);
