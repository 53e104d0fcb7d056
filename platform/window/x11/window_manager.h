// Whether a window manager runs on our window's display, which SDL does not ask.
//
// Full screen asks the window manager (SDL sends _NET_WM_STATE) and SDL then
// waits, up to a tenth of a second in sleeps of 10 ms, for the window to
// change. On a bare X server nobody answers, and the window, which we have
// already put over the whole desktop ourselves, would not change anyway: that
// wait is most of the time to the first picture there, so it is skipped.
#pragma once

#include "platform/window/x11/x11_window.h"

// True when some client holds the root window's substructure redirect (the
// one thing every window manager does), and wherever it cannot be told (a
// window not on X11, no XCB): then SDL is asked as usual.
bool WindowManagerRuns(XWindowRef window);

// Whether the window manager says it makes windows full screen: the root's
// _NET_SUPPORTED lists _NET_WM_STATE_FULLSCREEN. A manager without it (twm)
// frames and places a full-screen window like any other, a title bar on top
// and the picture's bottom off the screen. True where it cannot be told
// (a window not on X11, no XCB); ask only when a window manager runs.
bool WindowManagerDoesFullScreen(XWindowRef window);

// The X screen our window was made on (SDL chooses it, not DISPLAY's screen
// number), or -1 where it cannot be told.
int XScreenOf(XWindowRef window);

