// The real runtime: SDL2 video and frmMain's window, the system's clocks, a
// generator seeded from the time, and the end of the program.
//
// The display is given back on every way out:
//   - the normal end and a failed set-up: frmMain's shutdown releases the
//     device (which leaves full screen) and unloads the window;
//   - an unhandled failure in the frame loop: the start-up code catches it and
//     destroys frmMain and then this runtime, whose destructor destroys the
//     window and shuts SDL down;
//   - a close request of the window system (SDL_QUIT, a window close): it
//     raises Click, so the loop ends normally;
//   - SIGINT and SIGTERM: the handler only sets a flag, which the next
//     PumpMessages turns into a Click, and the loop ends normally (see
//     StopSignals; the program installs it first thing, so that a request
//     during start-up is kept too). A second signal ends the process at once
//     the default way, and so do SIGKILL and crashes;
//   - for those, and for any end that skips our code, the display guard's
//     watcher process puts a changed mode back (x11/display_guard.h). A real
//     mode is only ever set while the guard holds the original one.
//
// One SystemRuntime at a time: SDL's video is process-wide.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/window/sdl_window.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/random_generator.h"
#include "platform/process/stop_signals.h"
#include "platform/window/x11/display_guard.h"

class SystemRuntime : public Runtime {
public:
    // Starts SDL video and creates the window, hidden. Without a display it
    // throws PlatformError "cannot open a window: <SDL's reason>".
    SystemRuntime();
    ~SystemRuntime() override;
    SystemRuntime(const SystemRuntime&) = delete;
    SystemRuntime& operator=(const SystemRuntime&) = delete;

    void ShowWindow() override;
    HWND WindowHandle() override;
    void PumpMessages() override;
    void UnloadWindow() override;
    void EndProgram(ProgramEnd how) override;

    int32_t GetTickCount() override;
    float NextRandom() override;
    void ReseedRandom() override;

    std::string ExecutableDirectory() override;
    D3DADAPTER_DESCRIPTION DisplayAdapter() override;

    // ---- for the start-up code and the tests ---------------------------------------
    // How the program ended, once EndProgram has run.
    std::optional<ProgramEnd> Ended() const { return ended_; }
    SdlWindow& Window() { return window_; }
    // The display guard's watcher process, or -1 when there is none.
    pid_t DisplayWatcherId() const { return guard_.WatcherId(); }

private:
    // SDL video for the life of the runtime.
    class Video {
    public:
        Video();
        ~Video();
        Video(const Video&) = delete;
        Video& operator=(const Video&) = delete;

    private:
        static bool worthTrying(const std::string& driver);
    };

    // In this order: the guard's watcher is forked before SDL starts, and the
    // window is destroyed before SDL ends.
    DisplayGuard guard_;
    Video video_;
    StopSignals signals_;
    SdlWindow window_;
    RandomGenerator random_;
    uint64_t reseeds_ = 0;
    bool leftButtonDown_ = false;
    std::optional<ProgramEnd> ended_;
};
