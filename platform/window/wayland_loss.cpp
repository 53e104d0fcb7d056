// The Wayland connection's error, read through libwayland-client (the same
// library SDL's Wayland driver has loaded) on SDL's own wl_display.
#include "platform/window/wayland_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "platform/window/present/wayland_failure.h"

void CheckWaylandConnection(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || std::strcmp(driver, "wayland") != 0) return;
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(window, &system) != SDL_TRUE || system.subsystem != SDL_SYSWM_WAYLAND ||
        system.info.wl.display == nullptr)
        return;
    wayland::KeepLibraryMessages();
    wayland::EndIfFailed(system.info.wl.display);
}
