// The Wayland connection's error, read through libwayland-client as SDL's
// Wayland driver has it loaded (no link dependency).
#include "platform/window/wayland_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "platform/process/failure_line.h"
#include "platform/process/quiet_standard_error.h"

void CheckWaylandConnection(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || std::strcmp(driver, "wayland") != 0) return;
    using GetError = int (*)(struct wl_display*);
    static const GetError getError = [] {
        void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<GetError>(dlsym(library, "wl_display_get_error")) : nullptr;
    }();
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (getError == nullptr || SDL_GetWindowWMInfo(window, &system) != SDL_TRUE ||
        system.subsystem != SDL_SYSWM_WAYLAND || system.info.wl.display == nullptr)
        return;
    const int error = getError(system.info.wl.display);
    if (error == 0) return;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    QuietStandardError::SpeakAgain();
    ReportFailureLine(program_invocation_short_name, std::string("lost the display: the connection to the Wayland compositor ") +
                                                         (name != nullptr ? name : "wayland-0") + " is broken (" +
                                                         std::strerror(error) + ")");
    _exit(1);
}
