// The display's name for the lines that say it stopped answering.
#include "platform/window/display_name.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/process/window_waits.h"

namespace {

// An empty variable counts as unset, so the result is empty only when otherwise is.
std::string variable(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

// SDL returns null while no video driver is initialised; that becomes "", which DisplayNamed words
// as SDL's video driver.
std::string currentDriver(const std::string& driver) {
    if (!driver.empty()) return driver;
    const char* running = SDL_GetCurrentVideoDriver();
    return running != nullptr ? running : "";
}

} // namespace

std::string DisplayNamed(const std::string& driver) {
    const std::string named = currentDriver(driver);
    if (named == "x11") return "the X server DISPLAY=" + variable("DISPLAY", "");
    if (named == "wayland") return "the Wayland compositor WAYLAND_DISPLAY=" + variable("WAYLAND_DISPLAY", "wayland-0");
    return "the window system (SDL's " + (named.empty() ? std::string("video") : named) + " driver)";
}

std::string DisplayDidNotAnswer(const std::string& what, const std::string& driver) {
    // Resolved here as well as in DisplayNamed, because the hint depends on the driver too;
    // drivers other than these two get no hint.
    const std::string named = currentDriver(driver);
    const std::string check = named == "x11"       ? " (check DISPLAY and XAUTHORITY)"
                              : named == "wayland" ? " (check WAYLAND_DISPLAY and XDG_RUNTIME_DIR)"
                                                   : "";
    // Integer division drops any fraction of a second: 5'500'000'000 ns would read as 5 s.
    return what + ": " + DisplayNamed(named) + " did not answer within " +
           std::to_string(window_waits::DeadlineNanoseconds / 1'000'000'000) + " s" + check;
}

std::string WaylandSocketPath() {
    const std::string name = variable("WAYLAND_DISPLAY", "wayland-0");
    // The fallback keeps name from being empty, so name[0] is a real character.
    if (name[0] == '/') return name;
    const std::string directory = variable("XDG_RUNTIME_DIR", "");
    // A relative name has no path without a directory; /run/user/1000 and wayland-0 give
    // /run/user/1000/wayland-0.
    return directory.empty() ? "" : directory + "/" + name;
}

std::string WaylandConnectionBroken() {
    return "the connection to the Wayland compositor " + variable("WAYLAND_DISPLAY", "wayland-0") + " is broken";
}
