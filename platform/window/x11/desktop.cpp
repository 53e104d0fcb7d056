// The desktop under our full-screen window: its area now, and taking the
// window out of a late window manager's hands.
#include "platform/window/x11/desktop.h"

#include <ctime>
#include <poll.h>

#include "platform/window/x11/x11_calls.h" // last: the X headers' macros

namespace {

// Returns 0 when the geometry query fails. No real window has that id, so callers test for it
// before using the root.
Window rootOf(const X11Calls& x, XWindowRef window) {
    Window root = 0;
    int width = 0;
    int height = 0;
    if (!WindowGeometry(x, window.display, window.window, root, width, height)) return 0;
    return root;
}

// Asks the server afresh on each call, so a loop can watch the parent change. A failed query gives
// 0, which equals no root and so reads as "not back yet".
Window parentOf(const X11Calls& x, XWindowRef window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!x.XQueryTree(window.display, window.window, &root, &parent, &children, &count)) return 0;
    // Xlib allocates the child list even though only the parent is wanted.
    if (children != nullptr) x.XFree(children);
    return parent;
}

} // namespace

bool ReadXDesktop(XWindowRef window, XDesktopState& state) {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr || !window) return false;
    const Window root = rootOf(*x, window);
    XWindowAttributes attributes{};
    if (root == 0 || !x->XGetWindowAttributes(window.display, root, &attributes)) return false;
    state.rootWidth = attributes.width;
    state.rootHeight = attributes.height;
    // all_event_masks joins the selections of every client, so another client's redirect shows
    // here without our having to request it.
    state.managed = (attributes.all_event_masks & SubstructureRedirectMask) != 0;
    return true;
}

bool XDesktopArea(XWindowRef window, const XArea& around, XArea& area) {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr || !window) return false;
    const Window root = rootOf(*x, window);
    if (root == 0 || !RootWindowSize(*x, window.display, root, area.width, area.height)) return false;
    area.x = 0;
    area.y = 0;
    XRRScreenResources* resources = x->XRRGetScreenResourcesCurrent(window.display, root);
    // Without CRTC data the whole root, already in `area`, stands as the answer.
    if (resources == nullptr) return true;
    // For `around` at x 1920 and 1280 wide, the centre is 2560, inside a CRTC that spans 1920 to
    // 3199.
    const int centreX = around.x + around.width / 2;
    const int centreY = around.y + around.height / 2;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = x->XRRGetCrtcInfo(window.display, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        // Right and bottom edges are exclusive, so of two adjoining CRTCs just one holds the
        // centre. Mode 0 marks a disabled CRTC.
        const bool holds = crtc->mode != 0 && centreX >= crtc->x && centreY >= crtc->y &&
                           centreX < crtc->x + static_cast<int>(crtc->width) &&
                           centreY < crtc->y + static_cast<int>(crtc->height);
        if (holds) area = {crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
        x->XRRFreeCrtcInfo(crtc);
        if (holds) break;
    }
    x->XRRFreeScreenResources(resources);
    return true;
}

void XBypassWindowManager(XWindowRef window, const XArea& area) {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr || !window) return;
    Display* display = window.display;
    const Window root = rootOf(*x, window);
    if (root == 0) return;
    int screen = 0;
    for (int i = 0; i < x->XScreenCount(display); ++i)
        if (x->XRootWindow(display, i) == root) screen = i;
    // Withdrawn, as ICCCM asks: the manager lets the window go and gives it
    // back to the root.
    x->XWithdrawWindow(display, window.window, screen);
    x->XSync(display, False);
    const int socket = x->XConnectionNumber(display);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    // A window that was never framed leaves on the first pass.
    for (;;) {
        if (parentOf(*x, window) == root) break;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 5.900 s to 6.850 s gives 1000 - 50 = 950 ms,
        // so the wait goes on.
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000 >= 1000) break;
        pollfd readable{socket, POLLIN, 0};
        poll(&readable, 1, 10);
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // This must precede the move and the map: the server checks the flag on those requests, and
    // without it a manager would get them and could frame the window again.
    x->XChangeWindowAttributes(display, window.window, CWOverrideRedirect, &attributes);
    // Still framed after the deadline. Positions are relative to the parent, so the window has to
    // be under the root before it is moved to `area`.
    if (parentOf(*x, window) != root) x->XReparentWindow(display, window.window, root, area.x, area.y);
    x->XMoveResizeWindow(display, window.window, area.x, area.y, static_cast<unsigned int>(area.width),
                         static_cast<unsigned int>(area.height));
    x->XMapRaised(display, window.window);
    x->XSync(display, False);
}
