// Loading the X11, RandR and XCB calls from their one list; the shared size readings.
#include <dlfcn.h>

#include "platform/window/x11/x11_calls.h"

namespace {

// Every call of a table from its libraries, by the names the lists give; the
// libraries are opened for good (RTLD_LOCAL: nothing of them is seen by any
// other lookup).
template <typename Function>
bool loadCall(void* library, const char* name, Function& call) {
    // A null handle must not reach dlsym: glibc takes it as RTLD_DEFAULT and would search the
    // symbols already loaded in the process instead of failing.
    call = library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return call != nullptr;
}


bool loadAll(X11Calls& x) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* randr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
    bool loaded = true;
    void* library = xlib;
// The macro works on the local names library, x and loaded, so library has to be switched before
// each list. loadCall stands left of && so that a failed lookup does not stop the later ones: each
// remaining member is still set, to its symbol or to null.
#define LUMIVANE_LOAD(name) loaded = loadCall(library, #name, x.name) && loaded;
    LUMIVANE_XLIB_CALLS(LUMIVANE_LOAD)
    library = randr;
    LUMIVANE_XRANDR_CALLS(LUMIVANE_LOAD)
    return loaded;
}

bool loadAll(XcbCalls& x) {
    void* bridge = dlopen("libX11-xcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    bool loaded = true;
    void* library = bridge;
    LUMIVANE_X11_XCB_CALLS(LUMIVANE_LOAD)
    library = xcb;
    LUMIVANE_XCB_CALLS(LUMIVANE_LOAD)
#undef LUMIVANE_LOAD
    return loaded;
}

} // namespace

const X11Calls* LoadX11Calls() {
    static X11Calls calls;
    // A local static is initialised once, even when threads arrive together, so a failed load is
    // remembered too and later callers get null without another try.
    static const bool loaded = loadAll(calls);
    return loaded ? &calls : nullptr;
}

const XcbCalls* LoadXcbCalls() {
    static XcbCalls calls;
    static const bool loaded = loadAll(calls);
    return loaded ? &calls : nullptr;
}

bool WindowGeometry(const X11Calls& x, Display* display, Window window, Window& root, int& width, int& height) {
    // XGetGeometry writes through every pointer it is given, so the values nobody wants need a
    // place as well.
    int left = 0;
    int top = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!x.XGetGeometry(display, window, &root, &left, &top, &w, &h, &border, &depth)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool RootWindowSize(const X11Calls& x, Display* display, Window root, int& width, int& height) {
    Window ignored = 0;
    return WindowGeometry(x, display, root, ignored, width, height);
}

int ScreenOfWindow(const X11Calls& x, Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!x.XGetWindowAttributes(display, window, &attributes)) return -1;
    // With two screens, a window whose root is XRootWindow(display, 1) fails the test at 0 and
    // returns 1.
    for (int screen = 0; screen < x.XScreenCount(display); ++screen)
        if (x.XRootWindow(display, screen) == attributes.root) return screen;
    return -1;
}

bool FirstCrtcSize(const X11Calls& x, Display* display, Window root, int& width, int& height) {
    // The Current variant returns what the server already knows and does not make it probe the
    // outputs again, which can be slow.
    XRRScreenResources* resources = x.XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) return false;
    bool read = false;
    // Without a CRTC, crtcs[0] must not be read; width and height then stay untouched and the
    // result is false.
    if (resources->ncrtc > 0) {
        XRRCrtcInfo* crtc = x.XRRGetCrtcInfo(display, resources, resources->crtcs[0]);
        if (crtc != nullptr) {
            width = static_cast<int>(crtc->width);
            height = static_cast<int>(crtc->height);
            read = true;
            x.XRRFreeCrtcInfo(crtc);
        }
    }
    x.XRRFreeScreenResources(resources);
    return read;
}
