// The X11 and RandR calls that the display guard, the window's error handling
// and the tests' X server session make, loaded at run time from the libraries
// SDL2 itself uses, so that none of them adds a link dependency; and the two
// size readings they share.
//
// Include this header after every other: the X headers define macros (None,
// Bool, Status) that trip over the standard headers.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

struct X11Calls {
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XConnectionNumber) connectionNumber = nullptr;
    decltype(&::XPending) pending = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XDefaultScreen) defaultScreen = nullptr;
    decltype(&::XScreenCount) screenCount = nullptr;
    decltype(&::XRootWindow) rootWindow = nullptr;
    decltype(&::XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&::XDisplayWidthMM) displayWidthMM = nullptr;
    decltype(&::XDisplayHeightMM) displayHeightMM = nullptr;
    decltype(&::XGetGeometry) getGeometry = nullptr;
    decltype(&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&::XPutBackEvent) putBackEvent = nullptr;
    decltype(&::XCheckIfEvent) checkIfEvent = nullptr;
    decltype(&::XGetImage) getImage = nullptr;
    decltype(&::XGetErrorText) getErrorText = nullptr;
    decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&::XSetIOErrorHandler) setIOErrorHandler = nullptr;
    decltype(&::XQueryExtension) queryExtension = nullptr;
    decltype(&::XRRQueryVersion) queryVersion = nullptr;
    decltype(&::XRRGetScreenResourcesCurrent) getScreenResourcesCurrent = nullptr;
    decltype(&::XRRFreeScreenResources) freeScreenResources = nullptr;
    decltype(&::XRRGetCrtcInfo) getCrtcInfo = nullptr;
    decltype(&::XRRFreeCrtcInfo) freeCrtcInfo = nullptr;
    decltype(&::XRRSetCrtcConfig) setCrtcConfig = nullptr;
    decltype(&::XRRSetScreenSize) setScreenSize = nullptr;
    decltype(&::XRRCreateMode) createMode = nullptr;
    decltype(&::XRRAddOutputMode) addOutputMode = nullptr;
};

// The calls, loaded on first use (libX11.so.6 and libXrandr.so.2); null when
// either library or any call is missing. The libraries stay loaded.
const X11Calls* LoadX11Calls();

// The root window's size: the screen as the server has it now.
bool RootWindowSize(const X11Calls& x, Display* display, Window root, int& width, int& height);

// The number of the screen whose root holds `window`, or -1 when it cannot be
// told.
int ScreenOfWindow(const X11Calls& x, Display* display, Window window);

// The size the first CRTC shows now (0 × 0 when it is off).
bool FirstCrtcSize(const X11Calls& x, Display* display, Window root, int& width, int& height);
