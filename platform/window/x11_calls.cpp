// Loading the X11 and RandR calls; the shared size readings.
#include <dlfcn.h>

#include "platform/window/x11_calls.h"

namespace {

// Returns false when the library lacks the symbol. Function is deduced from the field passed in,
// so the cast takes the type that the X header declares for that call.
template <typename Function>
bool load(void* library, const char* name, Function& call) {
    call = reinterpret_cast<Function>(dlsym(library, name));
    return call != nullptr;
}

// The && chain stops at the first call not found and leaves the fields after it null, so x may be
// used only when this returns true.
bool loadAll(X11Calls& x) {
    // Neither handle is closed, because the pointers stored in x are valid only while their
    // library stays mapped. RTLD_LOCAL keeps the libraries' symbols out of later lookups by other
    // libraries.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* randr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr || randr == nullptr) return false;
    return load(x11, "XOpenDisplay", x.openDisplay) && load(x11, "XCloseDisplay", x.closeDisplay) &&
           load(x11, "XConnectionNumber", x.connectionNumber) && load(x11, "XPending", x.pending) &&
           load(x11, "XSync", x.sync) && load(x11, "XDefaultScreen", x.defaultScreen) &&
           load(x11, "XScreenCount", x.screenCount) &&
           load(x11, "XRootWindow", x.rootWindow) && load(x11, "XDefaultRootWindow", x.defaultRootWindow) &&
           load(x11, "XDisplayWidthMM", x.displayWidthMM) && load(x11, "XDisplayHeightMM", x.displayHeightMM) &&
           load(x11, "XGetGeometry", x.getGeometry) &&
           load(x11, "XGetWindowAttributes", x.getWindowAttributes) && load(x11, "XPutBackEvent", x.putBackEvent) &&
           load(x11, "XCheckIfEvent", x.checkIfEvent) && load(x11, "XGetImage", x.getImage) &&
           load(x11, "XGetErrorText", x.getErrorText) && load(x11, "XSetErrorHandler", x.setErrorHandler) &&
           load(x11, "XSetIOErrorHandler", x.setIOErrorHandler) &&
           load(x11, "XQueryExtension", x.queryExtension) &&
           load(randr, "XRRQueryVersion", x.queryVersion) &&
           load(randr, "XRRGetScreenResourcesCurrent", x.getScreenResourcesCurrent) &&
           load(randr, "XRRFreeScreenResources", x.freeScreenResources) &&
           load(randr, "XRRGetCrtcInfo", x.getCrtcInfo) && load(randr, "XRRFreeCrtcInfo", x.freeCrtcInfo) &&
           load(randr, "XRRSetCrtcConfig", x.setCrtcConfig) && load(randr, "XRRSetScreenSize", x.setScreenSize) &&
           load(randr, "XRRCreateMode", x.createMode) && load(randr, "XRRAddOutputMode", x.addOutputMode);
}

} // namespace

const X11Calls* LoadX11Calls() {
    static X11Calls calls;
    // Initialised once, even with several threads calling. A failure is kept as well: later calls
    // return null without trying the libraries again.
    static const bool loaded = loadAll(calls);
    return loaded ? &calls : nullptr;
}

// Asks the server on each call, where Xlib's own display width and height are remembered from the
// connection. On failure width and height keep their old values.
bool RootWindowSize(const X11Calls& x, Display* display, Window root, int& width, int& height) {
    Window ignored = 0;
    int left = 0;
    int top = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!x.getGeometry(display, root, &ignored, &left, &top, &w, &h, &border, &depth)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

int ScreenOfWindow(const X11Calls& x, Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!x.getWindowAttributes(display, window, &attributes)) return -1;
    // A window knows its root but not its screen number, so the roots are compared in turn: with
    // two screens, a window under the second root gives 1.
    for (int screen = 0; screen < x.screenCount(display); ++screen)
        if (x.rootWindow(display, screen) == attributes.root) return screen;
    return -1;
}

// True with 0 × 0 is an answer, a CRTC that is off; false means nothing was read, and width and
// height are untouched.
bool FirstCrtcSize(const X11Calls& x, Display* display, Window root, int& width, int& height) {
    XRRScreenResources* resources = x.getScreenResourcesCurrent(display, root);
    if (resources == nullptr) return false;
    bool read = false;
    // With no CRTC there is no crtcs[0] to read.
    if (resources->ncrtc > 0) {
        XRRCrtcInfo* crtc = x.getCrtcInfo(display, resources, resources->crtcs[0]);
        if (crtc != nullptr) {
            width = static_cast<int>(crtc->width);
            height = static_cast<int>(crtc->height);
            read = true;
            x.freeCrtcInfo(crtc);
        }
    }
    // Freed on the paths where the CRTC could not be read too, and only after getCrtcInfo has used
    // it.
    x.freeScreenResources(resources);
    return read;
}
