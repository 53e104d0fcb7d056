// The window on a real X server (a private Xvfb, no window manager): full
// screen covers the screen, and a real display mode is given back on every
// way out, a killed process included. Skipped where Xvfb is not installed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/runtime/system_runtime.h"
#include "testkit/process.h"
#include "testkit/process_state.h"
#include "testkit/scoped_environment.h"
#include "testkit/xvfb_required.h"
#include "testkit/xvfb_session.h"

namespace {

void useServer(ScopedEnvironment& environment, const XvfbSession& server) {
    environment.Set("DISPLAY", server.Display());
    environment.Set("SDL_VIDEODRIVER", "x11");
    environment.Set("SDL_RENDER_DRIVER", "software");
}

TEST(WindowXvfbTest, FullScreenCoversTheWholeScreenWithBlackBarsWithoutAWindowManager) {
    XvfbSession server("1280x720x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ScopedEnvironment environment;
    useServer(environment, server);

    SystemRuntime runtime;
    runtime.ShowWindow();
    runtime.Window().EnterFullScreen(640, 480);
    // Xvfb lists only its own 1280 × 720: the picture is scaled by 720/480 to
    // 960 × 720, with bars of 160 columns on each side.
    ASSERT_EQ(runtime.Window().FullScreen(), FullScreenKind::ScaledDesktop);
    const std::vector<uint16_t> picture(640 * 480, 0x001F);
    // Two frames: SDL's software renderer shows the first picture after the
    // window's resize only in the rows of its old size (one frame, in a loop
    // that presents all the time); the OpenGL renderers show it whole.
    for (int frame = 0; frame < 2; ++frame) {
        runtime.Window().PresentPicture(picture.data(), 640, 480, 640, true);
        runtime.PumpMessages();
    }

    int width = 0;
    int height = 0;
    const std::vector<uint32_t> screen = server.ReadScreen(width, height);
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 720);
    for (const int y : {0, 360, 719}) {
        for (const int x : {0, 80, 157, 1122, 1200, 1279}) {
            EXPECT_EQ(screen[y * width + x], 0x000000u) << "bar at (" << x << ", " << y << ")";
        }
        for (const int x : {162, 400, 640, 900, 1117}) {
            EXPECT_EQ(screen[y * width + x], 0x0000FFu) << "picture at (" << x << ", " << y << ")";
        }
    }

    // Back to the 312 × 213 window: the screen's corners no longer show it.
    runtime.Window().LeaveFullScreen();
    runtime.PumpMessages();
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(runtime.Window().Handle(), &w, &h);
    EXPECT_EQ(w, 312);
    EXPECT_EQ(h, 213);
}

enum class Ending { Normal, Killed, SecondInterrupt, GroupKilled, SessionHangUp };

struct EndingCase {
    const char* name;
    Ending ending;
};

// What the child reports once it holds the display.
struct ChildReport {
    char kind = 'E';    // R: a real mode, S: the scaled desktop, E: a failure
    pid_t watcher = -1; // the display guard's watcher
};

// The child's side: takes the display in a real mode, says which kind it got,
// waits for the word, then ends as the row says. It never returns.
[[noreturn]] void runChild(Ending ending, int report, int go) {
    // A session and process group of its own, as a program started from a
    // terminal has.
    setsid();
    ChildReport said;
    try {
        SystemRuntime runtime;
        runtime.ShowWindow();
        runtime.Window().EnterFullScreen(640, 480);
        said.kind = runtime.Window().FullScreen() == FullScreenKind::RealMode ? 'R' : 'S';
        said.watcher = runtime.DisplayWatcherId();
        (void)!write(report, &said, sizeof said);
        char word = 0;
        (void)!read(go, &word, 1);
        switch (ending) {
        case Ending::Normal:
            runtime.UnloadWindow();
            break;
        case Ending::Killed:
            raise(SIGKILL);
            break;
        case Ending::SecondInterrupt:
            // Ctrl-C twice at a terminal: to the whole process group, the
            // display guard's watcher included.
            kill(0, SIGINT); // a request to end, for a pump that never comes
            kill(0, SIGINT); // the default way: the process ends here
            break;
        case Ending::GroupKilled:
            // timeout -s KILL, kill -9 -PGID: the whole group at once.
            kill(0, SIGKILL);
            break;
        case Ending::SessionHangUp:
            // A terminal closing: its session's foreground group gets SIGHUP,
            // and then whatever is left gets killed.
            kill(0, SIGHUP);
            break;
        }
    } catch (...) {
        (void)!write(report, &said, sizeof said);
        _exit(3);
    }
    _exit(0);
}

// A child running runChild, and what it reported once it held the display.
struct RunningChild {
    pid_t pid = -1;
    int report = -1; // our end of its report pipe
    int go = -1;     // our end of its word pipe
    ChildReport said;
};

void startChild(Ending ending, RunningChild& started) {
    int report[2];
    int go[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        close(go[1]);
        runChild(ending, report[1], go[0]);
    }
    close(report[1]);
    close(go[0]);
    started.pid = child;
    started.report = report[0];
    started.go = go[1];
    pollfd answer{started.report, POLLIN, 0};
    ASSERT_EQ(poll(&answer, 1, 20000), 1) << "the child did not report";
    ASSERT_EQ(read(started.report, &started.said, sizeof started.said), static_cast<ssize_t>(sizeof started.said));
    EXPECT_EQ(started.said.kind, 'R') << "R: a real mode, S: the scaled desktop, E: a failure";
    ASSERT_GT(started.said.watcher, 0);
}

TEST(WindowXvfbTest, ARealModeIsGivenBackHoweverTheProcessEnds) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    ScopedEnvironment environment;
    useServer(environment, server);

    const EndingCase cases[] = {
        {"the normal end", Ending::Normal},
        {"SIGKILL", Ending::Killed},
        {"a second SIGINT", Ending::SecondInterrupt},
        {"SIGKILL to the whole process group", Ending::GroupKilled},
        {"SIGHUP to the whole session", Ending::SessionHangUp},
    };
    // Orphaned watchers come to us, so that we can see them end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const EndingCase& row : cases) {
        SCOPED_TRACE(row.name);
        RunningChild started;
        ASSERT_NO_FATAL_FAILURE(startChild(row.ending, started));
        const pid_t child = started.pid;
        const ChildReport& said = started.said;
        // Out of the program's group and session.
        EXPECT_NE(getpgid(said.watcher), child);
        EXPECT_NE(getsid(said.watcher), child);
        int width = 0;
        int height = 0;
        ASSERT_TRUE(server.ShownSize(width, height));
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);

        (void)!write(started.go, "g", 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        switch (row.ending) {
        case Ending::Normal:
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        case Ending::Killed:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            break;
        case Ending::SecondInterrupt:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
            break;
        case Ending::GroupKilled:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            break;
        case Ending::SessionHangUp:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
            break;
        }
        close(started.report);
        close(started.go);

        // The watcher restores the mode once it sees the child gone.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            ASSERT_TRUE(server.ShownSize(width, height));
            if (width == 1024 && height == 768) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        // And the watcher ends by itself once the display is back.
        EXPECT_TRUE(e2e::EndsWithin(said.watcher, std::chrono::seconds(5))) << "the watcher outlived the program";
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The watcher never outlives its X connection: the server going away while it
// holds the display's record ends it, though the program is still there.
TEST(WindowXvfbTest, TheWatcherEndsWithTheXServer) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    ScopedEnvironment environment;
    useServer(environment, server);

    RunningChild started;
    ASSERT_NO_FATAL_FAILURE(startChild(Ending::Killed, started));
    const ChildReport& said = started.said;

    server.Kill();
    EXPECT_TRUE(e2e::EndsWithin(said.watcher, std::chrono::seconds(5))) << "the watcher outlived the X server";
    kill(started.pid, SIGKILL);
    waitpid(started.pid, nullptr, 0);
    close(started.report);
    close(started.go);
}

// A killed server's number stays taken while its session lasts: a program of
// that test that connects late finds no server there, not the next session's.
TEST(WindowXvfbTest, AKilledServersNumberStaysTakenUntilItsSessionEnds) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    const int number = std::stoi(server.Display().substr(1));
    server.Kill();
    const XvfbSession next("1024x768x24", number, 1);
    EXPECT_FALSE(next.Started()) << "a new session took " << server.Display() << " while its session lasted";
}

} // namespace
