// The real runtime: SDL2 video, the window's messages, the system's clocks.
#include "platform/runtime/system_runtime.h"

#include <SDL.h>

#include <bit>
#include <chrono>
#include <cstdlib>

#include "platform/process/crash_policy.h"
#include "platform/process/quiet_standard_error.h"
#include "platform/process/window_waits.h"
#include "platform/runtime/executable_directory.h"
#include "platform/window/display_name.h"
#include "platform/window/wayland_loss.h"
#include "platform/window/x11/x11_errors.h"
#include "platform/window/x11/x11_probe.h"

namespace {

uint64_t timeSeed() {
    // The wall clock in nanoseconds: a different run draws different particles.
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

} // namespace

// ---- SDL video ------------------------------------------------------------------------

bool SystemRuntime::Video::worthTrying(const std::string& driver) {
    // The offscreen and dummy drivers show nothing: SDL falls back to them when
    // no display is there, and a window nobody can see would wait for a click
    // forever. They are used only when asked for by name.
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") return false;
    // Without a runtime directory or a socket path the Wayland client library
    // cannot connect, and it would say so on standard error.
    if (driver == "wayland") {
        const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
        const char* socket = std::getenv("WAYLAND_DISPLAY");
        const bool hasDirectory = runtimeDirectory != nullptr && *runtimeDirectory != '\0';
        const bool hasPath = socket != nullptr && socket[0] == '/';
        return hasDirectory || hasPath;
    }
    return true;
}

SystemRuntime::Video::Video() {
    // Our own handlers turn SIGINT and SIGTERM into a click; SDL's would turn
    // them into SDL_QUIT and then get in the way of ours.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A real full-screen mode would otherwise minimise when it loses focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // On X11, SDL drops a button press that comes within a few milliseconds of
    // the window gaining focus; a click made while the program sets up comes
    // exactly then (both wait in the queue for the first pump).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

    // A variable that is set, even empty, wins over SDL_SetHint: an empty one
    // would let SDL fall back to a driver that shows nothing. Empty means unset.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen == '\0') {
        unsetenv("SDL_VIDEODRIVER");
        chosen = nullptr;
    }
    // The libraries behind the drivers (Wayland's client, Xlib) say why they
    // fail on standard error themselves; our one line says it instead.
    QuietStandardError quiet;
    if (SDL_Init(0) != 0) throw PlatformError(E_FAIL, "cannot open a window: " + SdlReason());
    // The X server may go while SDL's X11 driver starts: that is our one line
    // too, not Xlib's (x11/x11_errors.h). The driver puts its own protocol
    // error handler in place, so ours are installed again once it runs. A
    // library's crash is explained where it can be (crash_policy.h).
    crash_policy::Install();
    WatchXErrors();

    // Why each window system failed, by the variable that names it, so that
    // the one line says what to check.
    std::string reasons;
    const auto because = [&reasons](const std::string& reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
    const auto start = [&](const std::string& driver, bool byName) {
        const char* display = std::getenv("DISPLAY");
        const std::string x = display != nullptr ? display : "";
        if (driver == "x11") {
            if (x.empty()) {
                because("no X server (DISPLAY is not set)");
                return false;
            }
            // Xlib's connect has no time limit; ours does.
            const std::string unanswered = ProbeXServer(x);
            if (!unanswered.empty()) {
                because(unanswered);
                return false;
            }
        }
        // A compositor that dies while SDL's Wayland driver connects leaves
        // it spinning or crashing on the broken connection: that connection
        // is watched by its path (display_socket.h) as the lost display.
        if (driver == "wayland") window_waits::WatchPath(WaylandSocketPath(), WaylandConnectionBroken());
        // SDL's driver connects again, with no time limit: a server that
        // answered the probe may stop answering SDL (window_waits.h).
        {
            const window_waits::Wait wait(DisplayDidNotAnswer("cannot open a window", driver));
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        }
        if (driver == "x11") {
            because("cannot connect to the X server DISPLAY=" + x + ": " + SdlReason());
        } else if (driver == "wayland") {
            because("no Wayland compositor (check WAYLAND_DISPLAY and XDG_RUNTIME_DIR): " + SdlReason());
        } else if (byName) {
            because(SdlReason());
        }
        return false; // other drivers SDL tries by itself (KMSDRM) fail for reasons of their own
    };
    bool started = false;
    if (chosen != nullptr) {
        // A driver chosen by name (a test's offscreen driver, say) is taken as given.
        started = start(chosen, true);
    } else {
        // SDL's own order, without the drivers that show nothing.
        for (int i = 0; i < SDL_GetNumVideoDrivers() && !started; ++i) {
            const std::string driver = SDL_GetVideoDriver(i);
            if (!worthTrying(driver)) {
                if (driver == "wayland") because("no Wayland compositor (WAYLAND_DISPLAY and XDG_RUNTIME_DIR are not set)");
                continue;
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
            started = start(driver, false);
        }
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    if (!started && reasons.empty()) reasons = "no window system answered (check DISPLAY and WAYLAND_DISPLAY)";
    if (!started) {
        SDL_Quit();
        throw PlatformError(E_FAIL, "cannot open a window: " + reasons);
    }
    // A lost X server or an X error is one line of ours, and our window
    // destroyed from outside a close request.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string(driver) == "x11") WatchXErrors();
    // No keyboard input is handled: keep key, text and motion events out of
    // the queue, and no input method window.
    SDL_StopTextInput();
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_MOUSEMOTION}) {
        SDL_EventState(type, SDL_IGNORE);
    }
}

SystemRuntime::Video::~Video() {
    const window_waits::Wait wait(DisplayDidNotAnswer("lost the display"));
    SDL_Quit();
}

// ---- the runtime ------------------------------------------------------------------------

SystemRuntime::SystemRuntime() : window_(&guard_), random_(timeSeed()) {}

// The shutdown's waits on the display have their deadline again, however the
// frame loop ended.
SystemRuntime::~SystemRuntime() { window_waits::SetPhase(window_waits::Phase::Stopping); }

void SystemRuntime::ShowWindow() { window_.Show(); }

HWND SystemRuntime::WindowHandle() { return &window_; }

void SystemRuntime::PumpMessages() {
    // A request to end, or our window destroyed from outside: both end the
    // loop as a click does.
    // From the first pump on, the frame loop runs: its waits on the display
    // have no deadline, and a stop request it cannot take ends it by the signal.
    window_waits::SetPhase(window_waits::Phase::Running);
    bool click = StopSignals::TakeRequest();
    if (window_.TakeGoneFromOutside()) click = true;
    const uint32_t ours = window_.Exists() ? window_.Id() : 0;
    // One collection from the window system, then exactly the events that are
    // queued now: the pump always returns at once.
    {
        const window_waits::Wait wait(window_.LostDisplayDeadline());
        // The desktop resized, or a window manager come, since the last look.
        window_.FollowDesktop();
        SDL_PumpEvents();
    }
    // A compositor gone is a lost display, not the quit event SDL makes of it.
    if (window_.Exists()) CheckWaylandConnection(window_.Handle());
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (event.type) {
        case SDL_QUIT: // the session ends, or the last window was asked to close
            click = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != ours) break;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) click = true;
            // The window system may have lost what the window showed: the next
            // picture is drawn whole.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) window_.ScreenLost();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.windowID == ours && ours != 0 && event.button.button == SDL_BUTTON_LEFT) {
                leftButtonDown_ = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID == ours && ours != 0 && event.button.button == SDL_BUTTON_LEFT) {
                // A press on the window and its release over it: a release
                // outside still reaches us while SDL holds the mouse.
                if (leftButtonDown_ && window_.Covers(event.button.x, event.button.y)) click = true;
                leftButtonDown_ = false;
            }
            break;
        default: // nothing else is handled
            break;
        }
    }
    // Several clicks in one pump act as one.
    if (click) RaiseClick();
}

void SystemRuntime::UnloadWindow() {
    window_waits::SetPhase(window_waits::Phase::Stopping);
    window_.Destroy();
    leftButtonDown_ = false;
}

void SystemRuntime::EndProgram(ProgramEnd how) { ended_ = how; }

int32_t SystemRuntime::GetTickCount() { return MonotonicTickCount(); }

float SystemRuntime::NextRandom() { return random_.Next(); }

void SystemRuntime::ReseedRandom() {
    // The time's bits plus a count of re-seeds, as the headless runtime does:
    // two re-seeds within one tick of the clock still bring different entropy.
    ++reseeds_;
    random_.Reseed(std::bit_cast<uint64_t>(TimeOfDaySeconds()) + reseeds_);
}

// The program appends its images' names to this directory: beside the
// executable in a build tree, the installed data directory otherwise.
std::string SystemRuntime::ExecutableDirectory() { return ProgramImageDirectory(); }

D3DADAPTER_DESCRIPTION SystemRuntime::DisplayAdapter() { return D3DADAPTER_DESCRIPTION{}; }
