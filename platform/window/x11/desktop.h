// The desktop under our full-screen window, as it changes while the program
// runs: SDL 2 reads the screen's size and the window manager once, and
// neither an xrandr that resizes the desktop nor a window manager that
// starts after us reaches it.
//   - The area the window covers: the CRTC under the window's centre, or the
//     whole root where none is; it follows the screen's size as it is now.
//   - A window manager that takes the root after the window went full screen
//     frames it like any other window (twm puts its title bar on top and the
//     picture's bottom off the screen): the window is taken out of its hands,
//     override-redirect, and covers the screen itself again, as on a bare
//     server.
#pragma once

#include "platform/window/x11/x11_window.h"

struct XArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const XArea&) const = default;
};

// The root's size now, and whether some client holds its substructure
// redirect (a window manager); read from the root's own record, so the
// question takes nothing from a manager that is just starting. False where
// it cannot be told.
struct XDesktopState {
    int rootWidth = 0;
    int rootHeight = 0;
    bool managed = false;
    bool operator==(const XDesktopState&) const = default;
};
bool ReadXDesktop(XWindowRef window, XDesktopState& state);

// The area a full-screen window covers now: the CRTC that holds the centre of
// `around`, else the whole root.
bool XDesktopArea(XWindowRef window, const XArea& around, XArea& area);

// Takes the window out of a window manager's hands and puts it over `area`:
// withdrawn (the manager gives it back to the root; after a second, we take
// it back ourselves), made override-redirect, placed and mapped on top.
void XBypassWindowManager(XWindowRef window, const XArea& area);
