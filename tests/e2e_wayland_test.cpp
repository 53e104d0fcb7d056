// The program on Wayland, end to end: weston with its X11 backend inside a
// private Xvfb gives a compositor with a seat (its headless backend has none),
// whose 1024 × 576 output the Xvfb shows. On that 16:9 output the 4:3 picture
// has bars at the sides; a click ends the program with status 0; a compositor
// killed under it is one line, "lost the display", and status 1. Skipped where
// Xvfb or weston is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testkit/emulator.h"
#include "testkit/process.h"
#include "testkit/xvfb_required.h"
#include "testkit/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string Program = LUMIVANE_BIN_DIR "/lumivane-lesson01";
constexpr int OutputWidth = 1024;
constexpr int OutputHeight = 576;

class OnWeston : public ::testing::Test {
protected:
    void SetUp() override {
        LUMIVANE_REQUIRE_SERVER(server_);
        char pattern[] = "/tmp/lumivane-wayland-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr); // 0700, as a runtime directory must be
        runtime_ = pattern;
        socket_ = "lumivane-" + std::to_string(getpid());
        e2e::Environment compositor;
        compositor.OnlyX(server_.Display()).Set("XDG_RUNTIME_DIR", runtime_);
        weston_.emplace(std::vector<std::string>{"weston", "--backend=x11-backend.so",
                                                 "--width=" + std::to_string(OutputWidth),
                                                 "--height=" + std::to_string(OutputHeight), "--socket=" + socket_,
                                                 "--idle-time=0"},
                        compositor);
        if (!weston_->Started()) GTEST_SKIP() << weston_->Failure();
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!fs::exists(runtime_ + "/" + socket_) && std::chrono::steady_clock::now() < deadline &&
               weston_->Running())
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(fs::exists(runtime_ + "/" + socket_)) << "weston made no socket: " << weston_->Err();
        // The program reaches the compositor alone: no X display.
        program_.Unset("DISPLAY")
            .Set("XDG_RUNTIME_DIR", runtime_)
            .Set("WAYLAND_DISPLAY", socket_)
            .Set("SDL_VIDEODRIVER", "wayland");
        // Under the sanitizer suite: SDL's Wayland driver leaks at its end
        // what its X11 driver does not (lsan_wayland.supp).
        if (std::getenv("LSAN_OPTIONS") != nullptr)
            program_.Set("LSAN_OPTIONS", "suppressions=" LUMIVANE_SOURCE_DIR "/tests/lsan_wayland.supp:print_suppressions=0");
    }
    void TearDown() override {
        weston_.reset();
        if (!runtime_.empty()) fs::remove_all(runtime_);
    }

    // Waits until the output shows the picture full screen (a sky-blue pixel
    // in its middle column, black at its left edge, where weston's background
    // shows before), at most 20 s.
    bool pictureShown(e2e::Child& program, std::vector<uint32_t>& screen) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline && program.Running()) {
            int width = 0;
            int height = 0;
            screen = server_.ReadScreen(width, height);
            if (width == 1280 && height == 720) {
                const uint32_t sky = screen[60 * width + OutputWidth / 2];
                // And black at the output's left edge: the window is full screen.
                const uint32_t edge = screen[300 * width + 4] & 0xFFFFFFu;
                if ((sky & 0xFF) > 0x80 && (sky & 0xFF) > ((sky >> 16) & 0xFF) && edge == 0) return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    XvfbSession server_{"1280x720x24"};
    std::string runtime_;
    std::string socket_;
    std::optional<e2e::Child> weston_;
    e2e::Environment program_;
};

TEST_F(OnWeston, The4To3PictureHasBarsAtTheSidesAndAClickEndsIt) {
    e2e::Child program(ProgramCommand(Program), program_);
    ASSERT_TRUE(program.Started()) << program.Failure();
    std::vector<uint32_t> screen;
    ASSERT_TRUE(pictureShown(program, screen)) << "no picture on the output; the program wrote: " << program.Err();
    // 640 × 480 on 1024 × 576: 768 × 576 at x = 128, never stretched to the width.
    for (const int y : {200, 300, 500}) {
        for (const int x : {4, 64, 120, 904, 960, 1019}) {
            EXPECT_EQ(screen[y * 1280 + x] & 0xFFFFFFu, 0u) << "bar at (" << x << ", " << y << ")";
        }
        int lit = 0;
        for (int x = 136; x < 888; ++x) lit += (screen[y * 1280 + x] & 0xFFFFFFu) != 0;
        EXPECT_GT(lit, 700) << "the picture's row " << y;
    }
    const e2e::Outcome click = e2e::Run(
        {"xdotool", "mousemove", std::to_string(OutputWidth / 2), std::to_string(OutputHeight / 2), "click", "1"},
        e2e::Environment().OnlyX(server_.Display()), 10s);
    ASSERT_TRUE(click.exited && click.status == 0) << e2e::describe(click);
    const e2e::Outcome ended = program.Wait(10s);
    EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
    EXPECT_EQ(ended.err, "");
}

TEST_F(OnWeston, ACompositorKilledUnderItIsOneLineAndStatus1) {
    e2e::Child program(ProgramCommand(Program), program_);
    ASSERT_TRUE(program.Started()) << program.Failure();
    std::vector<uint32_t> screen;
    ASSERT_TRUE(pictureShown(program, screen)) << "no picture on the output; the program wrote: " << program.Err();
    kill(weston_->Id(), SIGKILL);
    const e2e::Outcome ended = program.Wait(10s);
    EXPECT_TRUE(ended.exited && ended.status == 1) << e2e::describe(ended);
    EXPECT_EQ(e2e::countLines(ended.err), 1) << e2e::describe(ended);
    EXPECT_EQ(ended.err.rfind("lumivane-lesson01: lost the display: ", 0), 0u) << e2e::describe(ended);
}

} // namespace
