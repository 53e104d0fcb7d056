// Whether a window manager runs and what it offers, asked on SDL's own X
// connection through XCB; the X libraries are loaded as SDL's X11 driver uses
// them (no link dependency).
#include "platform/window/x11/window_manager.h"

#include <cstdlib>
#include <cstring>

#include "platform/window/x11/x11_calls.h" // last: the X headers' macros

namespace {

// An atom by name into `atom` (0 when the server has none of that name);
// false when the server did not answer.
bool atomNamed(const XcbCalls& x, xcb_connection_t* connection, const char* name, xcb_atom_t& atom) {
    xcb_intern_atom_reply_t* reply =
        x.xcb_intern_atom_reply(connection, x.xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) return false;
    atom = reply->atom;
    free(reply);
    return true;
}

// SDL's own X connection as XCB sees it, with the calls; null on another
// window system or without XCB.
xcb_connection_t* xcbConnection(XWindowRef window, const XcbCalls*& x) {
    if (!window) return nullptr;
    x = LoadXcbCalls();
    return x == nullptr ? nullptr : x->XGetXCBConnection(window.display);
}

} // namespace

bool WindowManagerRuns(XWindowRef window) {
    const XcbCalls* x = nullptr;
    xcb_connection_t* connection = xcbConnection(window, x);
    if (connection == nullptr) return true;
    // Every root of the display: a window manager may hold any screen's.
    bool held = false;
    for (xcb_screen_iterator_t it = x->xcb_setup_roots_iterator(x->xcb_get_setup(connection)); it.rem > 0 && !held; x->xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        xcb_get_window_attributes_reply_t* attributes =
            x->xcb_get_window_attributes_reply(connection, x->xcb_get_window_attributes(connection, root), nullptr);
        if (attributes == nullptr) return true;
        const uint32_t ours = attributes->your_event_mask;
        free(attributes);
        // Only one client may redirect the root's substructure: if we may, no
        // window manager does, and we give it straight back.
        const uint32_t asking = ours | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* refused = x->xcb_request_check(connection, x->xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &asking));
        if (refused != nullptr) {
            held = true;
            free(refused);
        } else {
            xcb_generic_error_t* failed = x->xcb_request_check(connection, x->xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &ours));
            free(failed);
        }
    }
    return held;
}

int XScreenOf(XWindowRef window) {
    const X11Calls* x = LoadX11Calls();
    if (!window || x == nullptr) return -1;
    return ScreenOfWindow(*x, window.display, window.window);
}

bool WindowManagerDoesFullScreen(XWindowRef window) {
    const XcbCalls* x = nullptr;
    xcb_connection_t* connection = xcbConnection(window, x);
    if (connection == nullptr) return true;
    // The root of the window's screen, the first when it cannot be told.
    xcb_screen_iterator_t it = x->xcb_setup_roots_iterator(x->xcb_get_setup(connection));
    for (int screen = XScreenOf(window); screen > 0 && it.rem > 1; --screen) x->xcb_screen_next(&it);
    if (it.rem <= 0) return true;
    // A server that does not answer is no reason to change the window; not
    // interned yet means nobody has ever announced it.
    xcb_atom_t supported = 0;
    xcb_atom_t fullScreen = 0;
    if (!atomNamed(*x, connection, "_NET_SUPPORTED", supported) ||
        !atomNamed(*x, connection, "_NET_WM_STATE_FULLSCREEN", fullScreen))
        return true;
    if (supported == 0 || fullScreen == 0) return false;
    // The list is short (a few hundred atoms at most); 4096 words bound it.
    xcb_get_property_reply_t* property = x->xcb_get_property_reply(
        connection, x->xcb_get_property(connection, 0, it.data->root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (property == nullptr) return true;
    bool found = false;
    if (property->format == 32 && property->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(x->xcb_get_property_value(property));
        const int count = x->xcb_get_property_value_length(property) / 4;
        for (int i = 0; i < count && !found; ++i) found = atoms[i] == fullScreen;
    }
    free(property);
    return found;
}
