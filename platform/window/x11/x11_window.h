// Our window as the X server knows it: SDL's own connection and the window's
// XID, which the X11 room's calls take. Without the X headers, whose macros
// trip over the standard ones.
#pragma once

typedef struct _XDisplay Display;

struct XWindowRef {
    Display* display = nullptr; // null: the window is not on X11
    unsigned long window = 0;
    explicit operator bool() const { return display != nullptr && window != 0; }
};
