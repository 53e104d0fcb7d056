// The X11, RandR and XCB calls that the display guard, the window's error
// handling, the window-manager questions, the present's GPU probe and the
// tests' X server session make, loaded at run time from the libraries SDL2
// itself uses, so that none of them adds a link dependency; and the size
// readings they share.
//
// Each call is named once, in the lists below: the member of the table is the
// symbol's own name (x.XOpenDisplay(...)) with the symbol's own type, and the
// one loader looks each up by that name.
//
// Include this header after every other: the X headers define macros (None,
// Bool, Status) that trip over the standard headers.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

// libX11-xcb's one call; its header is not always installed.
extern "C" xcb_connection_t* XGetXCBConnection(Display* display);

// Each list: its library, then its calls.
#define LUMIVANE_XLIB_CALLS(CALL)                                                                                   \
    CALL(XOpenDisplay) CALL(XCloseDisplay) CALL(XConnectionNumber) CALL(XPending) CALL(XSync) CALL(XDefaultScreen) \
    CALL(XScreenCount) CALL(XRootWindow) CALL(XDefaultRootWindow) CALL(XDisplayWidthMM) CALL(XDisplayHeightMM)     \
    CALL(XGetGeometry) CALL(XGetWindowAttributes) CALL(XPutBackEvent) CALL(XCheckIfEvent) CALL(XGetImage)          \
    CALL(XGetErrorText) CALL(XSetErrorHandler) CALL(XSetIOErrorHandler) CALL(XQueryExtension) CALL(XQueryTree)     \
    CALL(XFree) CALL(XWithdrawWindow) CALL(XChangeWindowAttributes) CALL(XReparentWindow) CALL(XMoveResizeWindow)  \
    CALL(XMapRaised)
#define LUMIVANE_XRANDR_CALLS(CALL)                                                                               \
    CALL(XRRQueryVersion) CALL(XRRGetScreenResourcesCurrent) CALL(XRRFreeScreenResources) CALL(XRRGetCrtcInfo)   \
    CALL(XRRFreeCrtcInfo) CALL(XRRSetCrtcConfig) CALL(XRRSetScreenSize) CALL(XRRCreateMode) CALL(XRRAddOutputMode)
#define LUMIVANE_X11_XCB_CALLS(CALL) CALL(XGetXCBConnection)
#define LUMIVANE_XCB_CALLS(CALL)                                                                                  \
    CALL(xcb_get_setup) CALL(xcb_setup_roots_iterator) CALL(xcb_screen_next) CALL(xcb_get_window_attributes)      \
    CALL(xcb_get_window_attributes_reply) CALL(xcb_change_window_attributes_checked) CALL(xcb_request_check)      \
    CALL(xcb_intern_atom) CALL(xcb_intern_atom_reply) CALL(xcb_get_property) CALL(xcb_get_property_reply)         \
    CALL(xcb_get_property_value) CALL(xcb_get_property_value_length)

#define LUMIVANE_X_CALL_MEMBER(name) decltype(&::name) name = nullptr;

// Xlib and RandR: the display guard, the error handlers, the probes.
struct X11Calls {
    LUMIVANE_XLIB_CALLS(LUMIVANE_X_CALL_MEMBER)
    LUMIVANE_XRANDR_CALLS(LUMIVANE_X_CALL_MEMBER)
};

// XCB on Xlib's connection: the window-manager questions.
struct XcbCalls {
    LUMIVANE_X11_XCB_CALLS(LUMIVANE_X_CALL_MEMBER)
    LUMIVANE_XCB_CALLS(LUMIVANE_X_CALL_MEMBER)
};

// The calls, loaded on first use (libX11.so.6 and libXrandr.so.2;
// libX11-xcb.so.1 and libxcb.so.1); null when a library or any of its
// table's calls is missing. The libraries stay loaded.
const X11Calls* LoadX11Calls();
const XcbCalls* LoadXcbCalls();

// A window's root and size, as the server has them now (one XGetGeometry).
bool WindowGeometry(const X11Calls& x, Display* display, Window window, Window& root, int& width, int& height);
// The root window's size: the screen as the server has it now.
bool RootWindowSize(const X11Calls& x, Display* display, Window root, int& width, int& height);

// The number of the screen whose root holds `window`, or -1 when it cannot be
// told.
int ScreenOfWindow(const X11Calls& x, Display* display, Window window);

// The size the first CRTC shows now (0 × 0 when it is off).
bool FirstCrtcSize(const X11Calls& x, Display* display, Window root, int& width, int& height);
