// The program on Wayland through our own buffers, end to end, on both of
// weston's renderers (its own pixman one and GL): weston with its X11 backend inside a private Xvfb
// (testkit/weston_session.h) gives a compositor with a seat, whose output the
// Xvfb shows. On a 16:9 output the 4:3 picture has black bars at the sides; a
// click ends the program with status 0; a compositor killed under it, at any
// of several moments, is one line, "lost the display", and status 1; while
// the output sleeps no frame is asked for, the program takes no CPU, and a
// stop signal still ends it at once. Skipped where Xvfb or weston is not
// installed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testkit/emulator.h"
#include "testkit/process.h"
#include "testkit/row_name.h"
#include "testkit/weston_required.h"

namespace {

using namespace std::chrono_literals;

const std::string Program = LUMIVANE_BIN_DIR "/lumivane-lesson01";
constexpr int OutputWidth = 1024;
constexpr int OutputHeight = 576;

// The CPU time a process has taken so far, in clock ticks (user and system).
long cpuTicks(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    if (name == std::string::npos) return -1;
    std::istringstream fields(text.substr(name + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

struct Renderer {
    const char* name;
    bool pixman;
};

class WaylandPresent : public ::testing::TestWithParam<Renderer> {
protected:
    // The program's environment on this compositor (what SDL's Wayland driver
    // leaves at its end the instrumented program suppresses itself).
    e2e::Environment programOn(const WestonSession& weston) { return weston.Client(); }

    // Waits until the output shows the picture full screen (a sky-blue pixel
    // in its middle column, black at its left edge, where weston's background
    // shows before), at most 20 s.
    static bool pictureShown(WestonSession& weston, e2e::Child& program, std::vector<uint32_t>& screen) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        const int expectedWidth = weston.Given().width + 64;
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            int width = 0;
            int height = 0;
            screen = weston.Server().ReadScreen(width, height);
            if (width == expectedWidth && height == weston.Given().height + 64) {
                const uint32_t sky = screen[60 * width + weston.Given().width / 2];
                const uint32_t edge = screen[300 * width + 4] & 0xFFFFFFu;
                if ((sky & 0xFF) > 0x80 && (sky & 0xFF) > ((sky >> 16) & 0xFF) && edge == 0) return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Waits at most 30 s for the program to go a whole second without
    // taking any CPU; true when it did.
    static bool goesQuiet(e2e::Child& program) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        long before = cpuTicks(program.Id());
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            std::this_thread::sleep_for(1s);
            const long now = cpuTicks(program.Id());
            if (now == before) return true;
            before = now;
        }
        return false;
    }
};

TEST_P(WaylandPresent, The4To3PictureHasBlackBarsAtTheSidesAndAClickEndsIt) {
    WestonSession weston({OutputWidth, OutputHeight, GetParam().pixman});
    LUMIVANE_REQUIRE_WESTON(weston);
    e2e::Child program(ProgramCommand(Program), programOn(weston));
    ASSERT_TRUE(program.Started()) << program.Failure();
    std::vector<uint32_t> screen;
    ASSERT_TRUE(pictureShown(weston, program, screen)) << "no picture on the output; the program wrote: " << program.Err();
    const int stride = OutputWidth + 64;
    // 640 × 480 on 1024 × 576: 768 × 576 at x = 128, never stretched to the width.
    // (The pointer enters at the top left corner: rows below it.)
    for (const int y : {30, 200, 300, 500, 575}) {
        for (const int x : {0, 4, 64, 120, 127, 896, 904, 960, 1019, 1023}) {
            EXPECT_EQ(screen[y * stride + x] & 0xFFFFFFu, 0u) << "bar at (" << x << ", " << y << ")";
        }
        int lit = 0;
        for (int x = 136; x < 888; ++x) lit += (screen[y * stride + x] & 0xFFFFFFu) != 0;
        EXPECT_GT(lit, 700) << "the picture's row " << y;
    }
    const e2e::Outcome click = e2e::Run(
        {"xdotool", "mousemove", std::to_string(OutputWidth / 2), std::to_string(OutputHeight / 2), "click", "1"},
        e2e::Environment().OnlyX(weston.Server().Display()), 10s);
    ASSERT_TRUE(click.exited && click.status == 0) << e2e::describe(click);
    const e2e::Outcome ended = program.Wait(10s);
    EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
    EXPECT_EQ(ended.err, "");
}

// When the compositor dies under the program.
enum class Moment { AtTheFirstPicture, AfterASecondOfFrames, WhileTheOutputSleeps };
struct KillRow {
    const char* name;
    Moment moment;
};

class WaylandPresentKilled : public WaylandPresent {};

TEST_P(WaylandPresentKilled, ACompositorKilledUnderItIsOneLineAndStatus1AtAnyOfSeveralMoments) {
    const KillRow rows[] = {
        {"at the first picture", Moment::AtTheFirstPicture},
        {"after a second of frames", Moment::AfterASecondOfFrames},
        {"while the output sleeps and the program waits for a frame", Moment::WhileTheOutputSleeps},
    };
    for (const KillRow& row : rows) {
        SCOPED_TRACE(row.name);
        const bool sleeps = row.moment == Moment::WhileTheOutputSleeps;
        WestonSession weston({OutputWidth, OutputHeight, GetParam().pixman, 1, sleeps ? 1 : 0});
        LUMIVANE_REQUIRE_WESTON(weston);
        e2e::Child program(ProgramCommand(Program), programOn(weston));
        ASSERT_TRUE(program.Started()) << program.Failure();
        std::vector<uint32_t> screen;
        ASSERT_TRUE(pictureShown(weston, program, screen)) << "no picture; the program wrote: " << program.Err();
        if (row.moment == Moment::AfterASecondOfFrames) std::this_thread::sleep_for(1s);
        if (sleeps) {
            ASSERT_TRUE(goesQuiet(program)) << "the program kept drawing while the output slept";
        }
        kill(weston.Id(), SIGKILL);
        const e2e::Outcome ended = program.Wait(10s);
        EXPECT_TRUE(ended.exited && ended.status == 1) << e2e::describe(ended);
        EXPECT_EQ(e2e::countLines(ended.err), 1) << e2e::describe(ended);
        EXPECT_EQ(ended.err.rfind("lumivane-lesson01: lost the display: ", 0), 0u) << e2e::describe(ended);
    }
}

// While the output sleeps (weston idle after a second without input), no
// frame callback comes: the program waits for one without taking any CPU,
// and a stop signal still ends it at once, normally.
TEST_P(WaylandPresent, WhileTheOutputSleepsTheProgramTakesNoCpuAndAStopSignalEndsIt) {
    for (const int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(stop));
        WestonSession weston({OutputWidth, OutputHeight, GetParam().pixman, 1, 1});
        LUMIVANE_REQUIRE_WESTON(weston);
        e2e::Child program(ProgramCommand(Program), programOn(weston));
        ASSERT_TRUE(program.Started()) << program.Failure();
        std::vector<uint32_t> screen;
        ASSERT_TRUE(pictureShown(weston, program, screen)) << "no picture; the program wrote: " << program.Err();
        ASSERT_TRUE(goesQuiet(program)) << "the program kept drawing while the output slept";
        kill(program.Id(), stop);
        const e2e::Outcome ended = program.Wait(5s);
        EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
        EXPECT_EQ(ended.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, WaylandPresent, ::testing::Values(Renderer{"pixman", true}, Renderer{"gl", false}),
                         RowName());
INSTANTIATE_TEST_SUITE_P(Renderers, WaylandPresentKilled,
                         ::testing::Values(Renderer{"pixman", true}, Renderer{"gl", false}),
                         RowName());

} // namespace
