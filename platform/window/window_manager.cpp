// Whether a window manager runs, asked on SDL's own X connection through XCB,
// and the notice a window destroyed from outside never gets; the X libraries
// are loaded as SDL's X11 driver uses them (no link dependency).
#include "platform/window/window_manager.h"

#include <SDL.h>

#include <cstring>
#include <dlfcn.h>
#include <xcb/xcb.h>

#include "platform/window/x11_calls.h" // last: the X headers' macros
#include <SDL_syswm.h>

namespace {

struct XcbCalls {
    xcb_connection_t* (*connectionOf)(Display*) = nullptr;
    const xcb_setup_t* (*getSetup)(xcb_connection_t*) = nullptr;
    xcb_screen_iterator_t (*roots)(const xcb_setup_t*) = nullptr;
    void (*nextScreen)(xcb_screen_iterator_t*) = nullptr;
    xcb_get_window_attributes_cookie_t (*getAttributes)(xcb_connection_t*, xcb_window_t) = nullptr;
    xcb_get_window_attributes_reply_t* (*attributesReply)(xcb_connection_t*, xcb_get_window_attributes_cookie_t,
                                                          xcb_generic_error_t**) = nullptr;
    xcb_void_cookie_t (*changeAttributes)(xcb_connection_t*, xcb_window_t, uint32_t, const void*) = nullptr;
    xcb_generic_error_t* (*check)(xcb_connection_t*, xcb_void_cookie_t) = nullptr;
    xcb_intern_atom_cookie_t (*internAtom)(xcb_connection_t*, uint8_t, uint16_t, const char*) = nullptr;
    xcb_intern_atom_reply_t* (*atomReply)(xcb_connection_t*, xcb_intern_atom_cookie_t, xcb_generic_error_t**) = nullptr;
    xcb_get_property_cookie_t (*getProperty)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_atom_t, xcb_atom_t, uint32_t,
                                             uint32_t) = nullptr;
    xcb_get_property_reply_t* (*propertyReply)(xcb_connection_t*, xcb_get_property_cookie_t,
                                               xcb_generic_error_t**) = nullptr;
    void* (*propertyValue)(const xcb_get_property_reply_t*) = nullptr;
    int (*propertyLength)(const xcb_get_property_reply_t*) = nullptr;
};

template <typename Function>
bool load(void* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(dlsym(library, name));
    return into != nullptr;
}

const XcbCalls* xcbCalls() {
    static const XcbCalls* const calls = []() -> const XcbCalls* {
        static XcbCalls c;
        void* bridge = dlopen("libX11-xcb.so.1", RTLD_LAZY);
        void* xcb = dlopen("libxcb.so.1", RTLD_LAZY);
        if (bridge == nullptr || xcb == nullptr) return nullptr;
        const bool loaded = load(bridge, "XGetXCBConnection", c.connectionOf) && load(xcb, "xcb_get_setup", c.getSetup) &&
                            load(xcb, "xcb_setup_roots_iterator", c.roots) && load(xcb, "xcb_screen_next", c.nextScreen) &&
                            load(xcb, "xcb_get_window_attributes", c.getAttributes) &&
                            load(xcb, "xcb_get_window_attributes_reply", c.attributesReply) &&
                            load(xcb, "xcb_change_window_attributes_checked", c.changeAttributes) &&
                            load(xcb, "xcb_request_check", c.check) && load(xcb, "xcb_intern_atom", c.internAtom) &&
                            load(xcb, "xcb_intern_atom_reply", c.atomReply) &&
                            load(xcb, "xcb_get_property", c.getProperty) &&
                            load(xcb, "xcb_get_property_reply", c.propertyReply) &&
                            load(xcb, "xcb_get_property_value", c.propertyValue) &&
                            load(xcb, "xcb_get_property_value_length", c.propertyLength);
        return loaded ? &c : nullptr;
    }();
    return calls;
}

// An atom by name into `atom` (0 when the server has none of that name);
// false when the server did not answer.
bool atomNamed(const XcbCalls& x, xcb_connection_t* connection, const char* name, xcb_atom_t& atom) {
    xcb_intern_atom_reply_t* reply =
        x.atomReply(connection, x.internAtom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) return false;
    atom = reply->atom;
    free(reply);
    return true;
}

// SDL's own X connection as XCB sees it, with the calls; null on another
// window system or without XCB.
xcb_connection_t* sdlConnection(SDL_Window* window, const XcbCalls*& x) {
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(window, &system) != SDL_TRUE || system.subsystem != SDL_SYSWM_X11) return nullptr;
    x = xcbCalls();
    return x == nullptr ? nullptr : x->connectionOf(system.info.x11.display);
}

} // namespace

bool WindowManagerRuns(SDL_Window* window) {
    const XcbCalls* x = nullptr;
    xcb_connection_t* connection = sdlConnection(window, x);
    if (connection == nullptr) return true;
    // Every root of the display: a window manager may hold any screen's.
    bool held = false;
    for (xcb_screen_iterator_t it = x->roots(x->getSetup(connection)); it.rem > 0 && !held; x->nextScreen(&it)) {
        const xcb_window_t root = it.data->root;
        xcb_get_window_attributes_reply_t* attributes =
            x->attributesReply(connection, x->getAttributes(connection, root), nullptr);
        if (attributes == nullptr) return true;
        const uint32_t ours = attributes->your_event_mask;
        free(attributes);
        // Only one client may redirect the root's substructure: if we may, no
        // window manager does, and we give it straight back.
        const uint32_t asking = ours | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* refused = x->check(connection, x->changeAttributes(connection, root, XCB_CW_EVENT_MASK, &asking));
        if (refused != nullptr) {
            held = true;
            free(refused);
        } else {
            xcb_generic_error_t* failed = x->check(connection, x->changeAttributes(connection, root, XCB_CW_EVENT_MASK, &ours));
            free(failed);
        }
    }
    return held;
}

int XScreenOf(SDL_Window* window) {
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(window, &system) != SDL_TRUE || system.subsystem != SDL_SYSWM_X11) return -1;
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr) return -1;
    return ScreenOfWindow(*x, system.info.x11.display, system.info.x11.window);
}

bool WindowManagerDoesFullScreen(SDL_Window* window) {
    const XcbCalls* x = nullptr;
    xcb_connection_t* connection = sdlConnection(window, x);
    if (connection == nullptr) return true;
    // The root of the window's screen, the first when it cannot be told.
    xcb_screen_iterator_t it = x->roots(x->getSetup(connection));
    for (int screen = XScreenOf(window); screen > 0 && it.rem > 1; --screen) x->nextScreen(&it);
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
    xcb_get_property_reply_t* property = x->propertyReply(
        connection, x->getProperty(connection, 0, it.data->root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (property == nullptr) return true;
    bool found = false;
    if (property->format == 32 && property->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(x->propertyValue(property));
        const int count = x->propertyLength(property) / 4;
        for (int i = 0; i < count && !found; ++i) found = atoms[i] == fullScreen;
    }
    free(property);
    return found;
}
