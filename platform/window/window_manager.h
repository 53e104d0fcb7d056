// Two things about our window that SDL asks the X server badly: whether a
// window manager runs on its display, and a window destroyed from outside.
//
// Full screen asks the window manager (SDL sends _NET_WM_STATE) and SDL then
// waits, up to a tenth of a second in sleeps of 10 ms, for the window to
// change. On a bare X server nobody answers, and the window, which we have
// already put over the whole desktop ourselves, would not change anyway: that
// wait is most of the time to the first picture there, so it is skipped.
#pragma once

struct SDL_Window;

// True on X11 when some client holds the root window's substructure redirect
// (the one thing every window manager does), and wherever it cannot be told
// (another window system, no XCB): then SDL is asked as usual.
bool WindowManagerRuns(SDL_Window* window);

// Before SDL_DestroyWindow. SDL hides a shown window first and, on X11, waits
// for its UnmapNotify whenever it reads the window as mapped; for a window
// already destroyed from outside that reading fails and its record is
// whatever was on the stack, and the wait would never end. Such a window gets
// the notice it would have had, queued where SDL looks for it.
void PrepareForDestroy(SDL_Window* window);
