// The real runtime's window and messages, on SDL's offscreen video driver (no
// display needed): the window's life, clicks, close requests, signals, and the
// failure without a display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/system_runtime.h"
#include "testkit/scoped_environment.h"

namespace {

// Each test here builds a SystemRuntime on SDL's offscreen driver, gives it something to react to
// and checks what its window, its click handler or its error reports. The click tests turn Push
// values into SDL events with push, which only queues them; the handler set by ConnectClick is
// expected to run during PumpMessages, so counts are read after a pump. The signal test follows
// the same path with raise in place of push. The last test stands outside the fixture because it
// needs an environment without a usable display.
class WindowRuntimeTest : public ::testing::Test {
protected:
    WindowRuntimeTest() {
        // SDL reads these variables when its video and renderer start, so they are set in the
        // fixture's constructor, which runs before the test body builds a runtime.
        environment_.Set("SDL_VIDEODRIVER", "offscreen");
        environment_.Set("SDL_RENDER_DRIVER", "software");
    }

    // As a member of the fixture it outlives the runtimes, which are locals of the test bodies.
    ScopedEnvironment environment_;
};

// ---- the window's life -------------------------------------------------------------

TEST_F(WindowRuntimeTest, CreatesTheWindowHiddenShowsItAndUnloadsIt) {
    SystemRuntime runtime;
    SDL_Window* window = runtime.Window().Handle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(runtime.WindowHandle(), &runtime.Window());
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Lumivane: Lesson 01");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 312);
    EXPECT_EQ(height, 213);
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_SKIP_TASKBAR);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);

    runtime.ShowWindow();
    // The flags are read again because the earlier value is a snapshot from before the window was
    // shown.
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);

    // The id is taken while the window exists: after the unload the old pointer may not be used,
    // but SDL can still be asked whether the id names a window.
    const Uint32 id = runtime.Window().Id();
    runtime.UnloadWindow();
    EXPECT_FALSE(runtime.Window().Exists());
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    runtime.UnloadWindow(); // a second unload finds nothing to do
    runtime.PumpMessages(); // and the pump still works without a window

    runtime.EndProgram(ProgramEnd::Normal);
    EXPECT_EQ(runtime.Ended(), ProgramEnd::Normal);
}

// ---- clicks and close requests ------------------------------------------------------

enum class Push { Press, Release, RightPress, RightRelease, PressElsewhere, ReleaseElsewhere, ReleaseOutside,
                  Quit, Close, CloseElsewhere, Key };

void push(Push what, Uint32 window) {
    SDL_Event event{};
    const auto mouse = [&](Uint32 type, Uint32 id, Uint8 button, int x, int y) {
        event.type = type;
        event.button.windowID = id;
        event.button.button = button;
        // The state has to agree with the event type, so it is derived from it instead of being
        // passed in.
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    };
    // An id that differs from the window's own, so that a runtime which ignored the id would raise
    // a click and fail the row.
    const Uint32 other = window + 100;
    switch (what) {
    case Push::Press: mouse(SDL_MOUSEBUTTONDOWN, window, SDL_BUTTON_LEFT, 100, 50); break;
    case Push::Release: mouse(SDL_MOUSEBUTTONUP, window, SDL_BUTTON_LEFT, 100, 50); break;
    case Push::RightPress: mouse(SDL_MOUSEBUTTONDOWN, window, SDL_BUTTON_RIGHT, 100, 50); break;
    case Push::RightRelease: mouse(SDL_MOUSEBUTTONUP, window, SDL_BUTTON_RIGHT, 100, 50); break;
    case Push::PressElsewhere: mouse(SDL_MOUSEBUTTONDOWN, other, SDL_BUTTON_LEFT, 100, 50); break;
    case Push::ReleaseElsewhere: mouse(SDL_MOUSEBUTTONUP, other, SDL_BUTTON_LEFT, 100, 50); break;
    // The window id still matches, so only the position can rule this release out: x = 400 lies
    // beyond the last column, 311.
    case Push::ReleaseOutside: mouse(SDL_MOUSEBUTTONUP, window, SDL_BUTTON_LEFT, 400, 50); break; // 312 wide
    case Push::Quit: event.type = SDL_QUIT; break;
    case Push::Close:
    case Push::CloseElsewhere:
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = what == Push::Close ? window : other;
        break;
    case Push::Key:
        event.type = SDL_KEYDOWN;
        event.key.windowID = window;
        event.key.keysym.sym = SDLK_ESCAPE;
        break;
    }
    SDL_PushEvent(&event);
}

// Both lists are indexed by pump and must be equally long. For example, pumps {{Press}, {Release}}
// with clicks {0, 1} means that the first pump raises nothing and the second raises the click.
struct ClickCase {
    const char* name;
    std::vector<std::vector<Push>> pumps; // the events pushed before each pump
    std::vector<int> clicks;              // the clicks each pump raises
};

TEST_F(WindowRuntimeTest, EachPumpRaisesAtMostOneClickForAPressAndReleaseOrACloseRequest) {
    using enum Push;
    const ClickCase cases[] = {
        {"a press and its release", {{Press, Release}}, {1}},
        {"three clicks in one pump act as one", {{Press, Release, Press, Release, Press, Release}}, {1}},
        {"the press in one pump, the release in the next", {{Press}, {Release}}, {0, 1}},
        {"a click in each of two pumps", {{Press, Release}, {Press, Release}}, {1, 1}},
        {"nothing pending", {{}}, {0}},
        {"a release without a press", {{Release}}, {0}},
        {"a second release after the click", {{Press, Release}, {Release}}, {1, 0}},
        {"a release outside, then one inside", {{Press, ReleaseOutside}, {Release}}, {0, 0}},
        {"the right button", {{RightPress, RightRelease}}, {0}},
        {"a press on another window", {{PressElsewhere, Release}}, {0}},
        {"a release on another window", {{Press, ReleaseElsewhere}}, {0}},
        {"a release outside the window", {{Press, ReleaseOutside}}, {0}},
        {"a quit event", {{Quit}}, {1}},
        {"a close request for the window", {{Close}}, {1}},
        {"a close request for another window", {{CloseElsewhere}}, {0}},
        {"a quit, a close and a click together", {{Quit, Close, Press, Release}}, {1}},
        {"a key is not handled", {{Key}}, {0}},
    };
    for (const ClickCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new runtime for each row, so that a press remembered from one row cannot complete a
        // click in the next.
        SystemRuntime runtime;
        runtime.ShowWindow();
        int clicks = 0;
        runtime.ConnectClick([&] { ++clicks; });
        const Uint32 window = runtime.Window().Id();
        runtime.PumpMessages(); // whatever showing the window queued
        clicks = 0;
        for (size_t pump = 0; pump < row.pumps.size(); ++pump) {
            for (const Push what : row.pumps[pump]) push(what, window);
            runtime.PumpMessages();
            EXPECT_EQ(clicks, row.clicks[pump]) << "pump " << pump + 1;
            // Clearing the count makes each expectation stand for one pump, not a running total: a
            // click followed by a lone release reads 1, then 0.
            clicks = 0;
        }
    }
}

// frmMain's loop in small: frames run until Click clears the flag.
struct LoopCase {
    const char* name;
    Push end;
    int frames; // the frame during which it arrives
};

TEST_F(WindowRuntimeTest, AQuitEventEndsTheLoopLikeAClick) {
    const LoopCase cases[] = {
        {"a click during set-up", Push::Release, 1},
        {"a click during frame 3", Push::Release, 3},
        {"a quit event during set-up", Push::Quit, 1},
        {"a quit event during frame 3", Push::Quit, 3},
    };
    for (const LoopCase& row : cases) {
        SCOPED_TRACE(row.name);
        SystemRuntime runtime;
        bool running = true;
        runtime.ConnectClick([&] { running = false; });
        runtime.ShowWindow();
        const Uint32 window = runtime.Window().Id();
        const auto arrive = [&] {
            // A release alone raises no click, so the press is queued first and both reach the
            // same pump.
            if (row.end == Push::Release) push(Push::Press, window);
            push(row.end, window);
        };
        // The event waits in the queue until the first pump. The flag is therefore still true when
        // the loop starts, and one frame runs before it ends.
        if (row.frames == 1) arrive(); // before the first frame: during set-up
        int frames = 0;
        // The limit of 10 keeps a lost event from hanging the test; the count then ends at 10 and
        // matches no row.
        while (running && frames < 10) {
            ++frames;
            // The second condition keeps a set-up row from sending its event twice. For a row of
            // 3, frames 1 and 2 pump nothing that ends the loop, and frame 3 clears the flag.
            if (frames == row.frames && row.frames > 1) arrive();
            runtime.PumpMessages();
        }
        EXPECT_EQ(frames, row.frames);
    }
}

// ---- SIGINT and SIGTERM ------------------------------------------------------------------

void noteSignal(int) {}

TEST_F(WindowRuntimeTest, ASignalBecomesOneClickAtTheNextPumpAndTheOldHandlerComesBack) {
    for (const int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(number));
        struct sigaction before {};
        before.sa_handler = &noteSignal;
        sigemptyset(&before.sa_mask);
        struct sigaction saved {};
        // Installed before the runtime is built, so that there is a known handler to give back;
        // the test program's own action is kept in saved.
        sigaction(number, &before, &saved);
        {
            // The inner block destroys the runtime before the handler is looked at again.
            SystemRuntime runtime;
            int clicks = 0;
            runtime.ConnectClick([&] { ++clicks; });
            runtime.PumpMessages();
            ASSERT_EQ(clicks, 0);

            // raise returns only after the handler has run, so the zero count below shows that the
            // click waits for the pump.
            raise(number);
            EXPECT_EQ(clicks, 0) << "the handler itself raises nothing";
            runtime.PumpMessages();
            EXPECT_EQ(clicks, 1);
            runtime.PumpMessages();
            EXPECT_EQ(clicks, 1) << "one click per signal";

            // One-shot: a second signal would end the process the default way.
            struct sigaction now {};
            // With a null new action, sigaction only reports the current one and changes nothing.
            sigaction(number, nullptr, &now);
            EXPECT_EQ(now.sa_handler, SIG_DFL);
        }
        struct sigaction after {};
        sigaction(number, nullptr, &after);
        EXPECT_EQ(after.sa_handler, &noteSignal);
        // Puts the test program's own action back before the next signal or test.
        sigaction(number, &saved, nullptr);
    }
}

// ---- no display -----------------------------------------------------------------------------

TEST(WindowNoDisplayTest, FailsWithOneLineNamingSdlsReason) {
    // Without a display SDL would fall back to its offscreen driver, which
    // shows nothing: that must fail too, unless that driver is asked for.
    struct NoDisplayCase {
        const char* name;
        const char* driver; // SDL_VIDEODRIVER, or null for none
    };
    const NoDisplayCase cases[] = {
        {"no driver chosen", nullptr},
        {"the X11 driver chosen", "x11"},
    };
    const std::string prefix = "cannot open a window: ";
    for (const NoDisplayCase& row : cases) {
        SCOPED_TRACE(row.name);
        ScopedEnvironment environment;
        // All three go, because a Wayland client can find a default socket through XDG_RUNTIME_DIR
        // even when WAYLAND_DISPLAY is not set.
        environment.Unset("DISPLAY");
        environment.Unset("WAYLAND_DISPLAY");
        environment.Unset("XDG_RUNTIME_DIR");
        if (row.driver != nullptr) {
            environment.Set("SDL_VIDEODRIVER", row.driver);
        } else {
            environment.Unset("SDL_VIDEODRIVER");
        }
        try {
            SystemRuntime runtime;
            ADD_FAILURE() << "a runtime started without a display";
        } catch (const PlatformError& error) {
            const std::string description = error.Description();
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the text begins with the prefix.
            EXPECT_EQ(description.rfind(prefix, 0), 0u) << description;
            EXPECT_GT(description.size(), prefix.size()) << "SDL's reason is missing";
            EXPECT_EQ(description.find('\n'), std::string::npos) << description;
        }
        // SDL is left as it was: a later runtime starts normally.
        environment.Set("SDL_VIDEODRIVER", "offscreen");
        EXPECT_NO_THROW(SystemRuntime{});
    }
}

} // namespace
