// The program on Wayland, end to end: weston with its X11 backend inside a
// private Xvfb gives a compositor with a seat (its headless backend has none),
// whose 1024 × 576 output the Xvfb shows. On that 16:9 output the 4:3 picture
// has bars at the sides; a click ends the program with status 0; a compositor
// killed under it is one line, "lost the display", and status 1, also when it
// dies while the program connects or makes its window; a compositor that
// never answers (stopped, or a socket that takes the connection and says
// nothing) is one line within the deadline, and a SIGTERM ends the program
// by its signal while it waits. Skipped where Xvfb or weston is not installed.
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

#include "testkit/asset_dir.h"
#include "testkit/emulator.h"
#include "testkit/process.h"
#include "testkit/process_state.h"
#include "testkit/row_name.h"
#include "testkit/silent_servers.h"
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

// Built with the sanitizers, as on X11 (e2e_xvfb_test.cpp's LeakCheck): run
// directly with no sanitizer options in the environment, on either present
// path, the program ended by SIGTERM has status 0 and says nothing (what
// SDL's Wayland driver and libdecor keep to the end is suppressed by the
// program itself), and the copy with one planted leak of ours fails with that
// leak alone.
TEST_F(OnWeston, TheLeakCheckFailsARunOnALeakOfOursAlone) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
    const struct {
        const char* program;
        const char* present;
        bool planted;
    } rows[] = {{"lumivane-lesson01", "renderer", false},
                {"lumivane-lesson01", "surface", false},
                {"lumivane-lesson01-planted-leak", "renderer", true},
                {"lumivane-lesson01-planted-leak", "surface", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.program) + " on the " + row.present + " path");
        e2e::Environment environment = program_;
        environment.Set("LUMIVANE_PRESENT", row.present)
            .Unset("LD_PRELOAD")
            .Unset("LSAN_OPTIONS")
            .Unset("ASAN_OPTIONS")
            .Unset("UBSAN_OPTIONS");
        e2e::Child program({std::string(LUMIVANE_BIN_DIR "/") + row.program}, environment);
        ASSERT_TRUE(program.Started()) << program.Failure();
        std::vector<uint32_t> screen;
        ASSERT_TRUE(pictureShown(program, screen)) << "no picture on the output; the program wrote: " << program.Err();
        kill(program.Id(), SIGTERM);
        const e2e::Outcome ended = program.Wait(60s);
        ASSERT_TRUE(ended.exited) << e2e::describe(ended);
        if (!row.planted) {
            EXPECT_EQ(ended.status, 0) << e2e::describe(ended);
            EXPECT_EQ(ended.err, "");
            continue;
        }
        EXPECT_NE(ended.status, 0) << e2e::describe(ended);
        EXPECT_NE(ended.err.find("planted_leak.cpp"), std::string::npos) << ended.err;
        EXPECT_NE(ended.err.find("SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s)."), std::string::npos)
            << ended.err;
    }
}

// Weston killed a few milliseconds after the program starts, while SDL's
// Wayland driver connects, makes the window and waits for its first
// configure: one line, the lost display or no window, and status 1; never a
// spin, never a crash without a word.
class CompositorKilledAtStart : public OnWeston, public ::testing::WithParamInterface<int> {};

TEST_P(CompositorKilledAtStart, IsOneLineAndStatus1) {
    e2e::Child program(ProgramCommand(Program), program_);
    ASSERT_TRUE(program.Started()) << program.Failure();
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    kill(weston_->Id(), SIGKILL);
    const e2e::Outcome ended = program.Wait(30s);
    EXPECT_FALSE(ended.timedOut) << "still running 30 s after the compositor went";
    EXPECT_TRUE(ended.exited && ended.status == 1) << e2e::describe(ended);
    EXPECT_EQ(e2e::countLines(ended.err), 1) << e2e::describe(ended);
    const bool lost = ended.err.rfind("lumivane-lesson01: lost the display: ", 0) == 0;
    const bool noWindow = ended.err.rfind("lumivane-lesson01: cannot open a window: ", 0) == 0;
    EXPECT_TRUE(lost || noWindow) << e2e::describe(ended);
}

INSTANTIATE_TEST_SUITE_P(Start, CompositorKilledAtStart, ::testing::Values(0, 5, 10, 15, 20, 25, 30, 35, 40),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return "After" + std::to_string(row.param) + "ms";
                         });

// Weston stopped (SIGSTOP) before the program starts: one line naming it
// within the deadline, and a SIGTERM during the wait ends the program by it.
TEST_F(OnWeston, AStoppedCompositorIsOneLineWithinTheDeadline) {
    ASSERT_EQ(kill(weston_->Id(), SIGSTOP), 0);
    const e2e::Outcome ended = e2e::Run(ProgramCommand(Program), program_, 30s);
    // A weston that ended by itself at its start would make any line right.
    const char state = e2e::ProcessState(weston_->Id());
    kill(weston_->Id(), SIGCONT);
    ASSERT_EQ(state, 'T') << "weston is not stopped but in state '" << state << "': " << weston_->Err();
    EXPECT_TRUE(ended.exited && ended.status == 1) << e2e::describe(ended);
    EXPECT_EQ(e2e::countLines(ended.err), 1) << e2e::describe(ended);
    EXPECT_EQ(ended.err.rfind("lumivane-lesson01: cannot open a window: the Wayland compositor WAYLAND_DISPLAY=" +
                                  socket_ + " did not answer",
                              0),
              0u)
        << e2e::describe(ended);
}

TEST_F(OnWeston, ASigtermWhileTheCompositorIsStoppedEndsTheProgramByIt) {
    ASSERT_EQ(kill(weston_->Id(), SIGSTOP), 0);
    e2e::Child program(ProgramCommand(Program), program_);
    ASSERT_TRUE(program.Started()) << program.Failure();
    std::this_thread::sleep_for(500ms); // well into the wait
    kill(program.Id(), SIGTERM);
    const e2e::Outcome ended = program.Wait(30s);
    kill(weston_->Id(), SIGCONT);
    EXPECT_TRUE(!ended.exited && ended.signal == SIGTERM) << e2e::describe(ended);
    EXPECT_EQ(ended.err, "");
}

// A WAYLAND_DISPLAY that names a socket which takes the connection and never
// answers (testkit's SilentSocket), by name in XDG_RUNTIME_DIR or by absolute
// path, with SDL's driver chosen by name or found by SDL: one line naming it
// within the deadline, or, for a SIGTERM during the wait, the end by it.
struct SilentCompositorCase {
    const char* name;
    bool absolute;
    bool driverByName;
    bool terminate = false;
};
void PrintTo(const SilentCompositorCase& row, std::ostream* out) { *out << row.name; }

class SilentCompositor : public ::testing::TestWithParam<SilentCompositorCase> {};

TEST_P(SilentCompositor, IsOneLineWithinTheDeadline) {
    const SilentCompositorCase& row = GetParam();
    AssetDir runtime; // a private directory for the socket
    const std::string path = runtime.File("silent-0").string();
    SilentSocket silent(path);
    ASSERT_TRUE(silent.Listening()) << "cannot listen at " << path;
    const std::string named = row.absolute ? path : "silent-0";
    e2e::Environment environment;
    environment.Unset("DISPLAY").Set("XDG_RUNTIME_DIR", runtime.Path()).Set("WAYLAND_DISPLAY", named);
    if (row.driverByName) environment.Set("SDL_VIDEODRIVER", "wayland");
    else environment.Unset("SDL_VIDEODRIVER");
    e2e::Child program(ProgramCommand(Program), environment);
    ASSERT_TRUE(program.Started()) << program.Failure();
    if (row.terminate) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (silent.Connections() == 0 && std::chrono::steady_clock::now() < deadline && program.Running())
            std::this_thread::sleep_for(10ms);
        kill(program.Id(), SIGTERM);
    }
    const e2e::Outcome ended = program.Wait(30s);
    EXPECT_FALSE(ended.timedOut) << "still running after 30 s";
    EXPECT_GE(silent.Connections(), 1) << "the program never connected";
    if (row.terminate) {
        EXPECT_TRUE(!ended.exited && ended.signal == SIGTERM) << e2e::describe(ended);
        EXPECT_EQ(ended.err, "");
        return;
    }
    EXPECT_TRUE(ended.exited && ended.status == 1) << e2e::describe(ended);
    EXPECT_EQ(e2e::countLines(ended.err), 1) << e2e::describe(ended);
    EXPECT_EQ(ended.err.rfind("lumivane-lesson01: cannot open a window: the Wayland compositor WAYLAND_DISPLAY=" +
                                  named + " did not answer",
                              0),
              0u)
        << e2e::describe(ended);
}

const SilentCompositorCase SilentCompositors[] = {
    {"ByName", false, true},
    {"ByNameDriverFoundBySdl", false, false},
    {"ByAbsolutePath", true, true},
    {"ByAbsolutePathDriverFoundBySdl", true, false},
    {"SigtermWhileWaiting", false, true, true},
    {"SigtermWhileWaitingDriverFoundBySdl", true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Connect, SilentCompositor, ::testing::ValuesIn(SilentCompositors), RowName{});

} // namespace
