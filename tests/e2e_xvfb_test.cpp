// The whole program on a real X server: lumivane-lesson01 starts under a
// private Xvfb, its window appears, the screen shows the sky, the ground and the
// frame rate, and a click ends it with status 0 and the display as it was.
// Twice: on a screen without a 640 × 480 mode the picture is scaled over the
// desktop; with one, the program switches to it and back. xdotool finds the
// window and clicks it. Skipped where Xvfb is not installed.
//
// A failed start under the same server is the start-fault table's business
// (e2e_start_faults_test.cpp), a missing image among its rows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx/image_checks.h"
#include "testkit/asset_dir.h"
#include "testkit/emulator.h"
#include "testkit/image_files.h"
#include "testkit/kept_dir.h"
#include "testkit/process.h"
#include "testkit/process_state.h"
#include "testkit/program_copy.h"
#include "testkit/row_name.h"
#include "testkit/silent_servers.h"
#include "testkit/window_destroyer.h"
#include "testkit/xvfb_required.h"
#include "testkit/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Program = LUMIVANE_BIN_DIR "/lumivane-lesson01";
const std::string Title = "Lumivane: Lesson 01";

struct Rgb {
    int r, g, b;
};

Rgb rgbOf(uint32_t pixel) {
    return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF), static_cast<int>(pixel & 0xFF)};
}

// A rectangle of the screen, right and bottom exclusive.
struct Area {
    int left, top, right, bottom;
};

struct Screen {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    Rgb At(int x, int y) const { return rgbOf(pixels[static_cast<size_t>(y) * width + x]); }
};

// The 640 × 480 picture's rectangle (l, t, r, b) on the screen, inside a
// full-screen window at (x, y) of w × h: scaled to fit, centred.
Area pictureArea(int x, int y, int w, int h, Area picture) {
    const double scale = std::min(w / 640.0, h / 480.0);
    const double left = x + (w - 640.0 * scale) / 2.0;
    const double top = y + (h - 480.0 * scale) / 2.0;
    return {static_cast<int>(left + picture.left * scale), static_cast<int>(top + picture.top * scale),
            static_cast<int>(left + picture.right * scale), static_cast<int>(top + picture.bottom * scale)};
}

// Keeps the screen as a PPM for a look at what a failed check saw, and says
// where (testkit/kept_dir.h).
std::string keepScreenshot(const Screen& screen) {
    const fs::path path = KeptDirectory() / "screen.ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << screen.width << " " << screen.height << "\n255\n";
    for (const uint32_t pixel : screen.pixels) {
        const Rgb c = rgbOf(pixel);
        out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
    }
    return path.string();
}

struct ScreenCase {
    const char* name;
    bool offer640x480;                   // give the server a 640 × 480 mode, so the program takes it
    const char* windowManager = nullptr; // run this window manager first
    const char* screen = "1024x768x24";  // Xvfb's screen
};

// Starts a window manager and waits, at most 10 s, until it holds the root's
// substructure redirect: from then on the program's own check finds it, and
// every window mapped is the manager's to frame. (The first windows a manager
// makes are no such sign: nothing orders them after its hold on the root.)
// Null, with `failure` saying what was seen, when it does not.
std::unique_ptr<e2e::Child> startWindowManager(const char* name, XvfbSession& server,
                                               const e2e::Environment& environment, std::string& failure) {
    if (server.RootRedirected()) {
        failure = "the root is redirected before any window manager started";
        return nullptr;
    }
    auto manager = std::make_unique<e2e::Child>(std::vector<std::string>{name}, environment);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline && manager->Running()) {
        if (server.RootRedirected()) return manager;
        std::this_thread::sleep_for(20ms);
    }
    failure = std::string(name) + " held no redirect on the root in 10 s: " + manager->Err();
    return nullptr;
}

void PrintTo(const ScreenCase& row, std::ostream* out) { *out << row.name; }

class EndToEnd : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(EndToEnd, StartsShowsTheSceneAndEndsOnAClick) {
    const ScreenCase& row = GetParam();
    XvfbSession server(row.screen);
    LUMIVANE_REQUIRE_SERVER(server);
    if (row.offer640x480) {
        ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    }
    ASSERT_TRUE(fs::exists(Program)) << Program << " is not built";

    e2e::Environment environment;
    environment.OnlyX(server.Display());
    const auto xdotool = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> words{"xdotool"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return e2e::Run(words, environment, 10s);
    };
    std::unique_ptr<e2e::Child> windowManager;
    if (row.windowManager != nullptr) {
        std::string failure;
        windowManager = startWindowManager(row.windowManager, server, environment, failure);
        ASSERT_TRUE(windowManager) << failure;
    }

    e2e::Child program(ProgramCommand(Program), environment);
    ASSERT_TRUE(program.Started()) << program.Failure();

    // Its window, found by its title (bounded: a program that never shows one fails).
    std::string window;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (window.empty() && std::chrono::steady_clock::now() < deadline && program.Running()) {
        const e2e::Outcome search = xdotool({"search", "--name", Title});
        ASSERT_TRUE(search.started) << "xdotool: " << search.err;
        if (search.exited && search.status == 0) window = search.out.substr(0, search.out.find('\n'));
        if (window.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "no window titled \"" << Title << "\"; the program wrote: " << program.Err();

    // A second and a half of frames.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(program.Running()) << "the program ended by itself: " << program.Err();
    int shownWidth = 0;
    int shownHeight = 0;
    ASSERT_TRUE(server.ShownSize(shownWidth, shownHeight));
    if (row.offer640x480) {
        EXPECT_EQ(shownWidth, 640);
        EXPECT_EQ(shownHeight, 480);
    } else {
        EXPECT_EQ(shownWidth, 1024);
        EXPECT_EQ(shownHeight, 768);
    }

    // Where the window lies: it covers the screen the display shows.
    const e2e::Outcome geometry = xdotool({"getwindowgeometry", "--shell", window});
    ASSERT_TRUE(geometry.exited && geometry.status == 0) << e2e::describe(geometry);
    int x = -1, y = -1, w = 0, h = 0;
    std::istringstream lines(geometry.out);
    for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "X=%d", &x);
        std::sscanf(line.c_str(), "Y=%d", &y);
        std::sscanf(line.c_str(), "WIDTH=%d", &w);
        std::sscanf(line.c_str(), "HEIGHT=%d", &h);
    }
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, shownWidth);
    EXPECT_EQ(h, shownHeight);

    Screen screen;
    screen.pixels = server.ReadScreen(screen.width, screen.height);
    ASSERT_FALSE(screen.pixels.empty()) << "cannot read the screen";
    ASSERT_GE(screen.width, x + w);
    ASSERT_GE(screen.height, y + h);
    bool pictureOk = true;
    const auto check = [&](bool passed) {
        pictureOk = pictureOk && passed;
        return passed;
    };

    // Not black: most of the picture is lit (the sky above, the ground below).
    const Area picture = pictureArea(x, y, w, h, {0, 0, 640, 480});
    long lit = 0;
    for (int py = picture.top; py < picture.bottom; ++py)
        for (int px = picture.left; px < picture.right; ++px) {
            const Rgb c = screen.At(px, py);
            lit += c.r + c.g + c.b > 60;
        }
    const long area = static_cast<long>(picture.right - picture.left) * (picture.bottom - picture.top);
    EXPECT_TRUE(check(lit * 10 > area * 9)) << lit << " of " << area << " pixels are lit";

    // The sky band, rows 0 to 287 of the picture (below the text), is blue:
    // clouds are white, so on average blue leads.
    const Area sky = pictureArea(x, y, w, h, {0, 24, 640, 280});
    double red = 0, green = 0, blue = 0;
    for (int py = sky.top; py < sky.bottom; ++py)
        for (int px = sky.left; px < sky.right; ++px) {
            const Rgb c = screen.At(px, py);
            red += c.r;
            green += c.g;
            blue += c.b;
        }
    const double skyPixels = static_cast<double>(sky.right - sky.left) * (sky.bottom - sky.top);
    red /= skyPixels;
    green /= skyPixels;
    blue /= skyPixels;
    EXPECT_TRUE(check(blue > red + 40 && blue > green + 20))
        << "the sky's average is (" << red << ", " << green << ", " << blue << ")";

    // The frame rate's yellow (0xFFCC00) in the 75 × 20 rectangle at the top left.
    const Area text = pictureArea(x, y, w, h, {0, 0, 75, 20});
    int yellow = 0;
    for (int py = text.top; py < text.bottom; ++py)
        for (int px = text.left; px < text.right; ++px) {
            const Rgb c = screen.At(px, py);
            yellow += c.r >= 200 && c.g >= 150 && c.b <= 100;
        }
    EXPECT_TRUE(check(yellow >= 20)) << yellow << " yellow pixels in the text's rectangle";
    if (!pictureOk) ADD_FAILURE() << "the screen is in " << keepScreenshot(screen);

    // A click on the window ends the program with status 0. (Not "mousemove
    // --sync": a fresh server's pointer already rests at the screen's centre,
    // and --sync would wait for a motion that never comes. The move and the
    // click go down one connection, so the server takes them in order.)
    const e2e::Outcome click =
        xdotool({"mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2), "click", "1"});
    ASSERT_TRUE(click.exited && click.status == 0) << e2e::describe(click);
    const auto clicked = std::chrono::steady_clock::now();
    const e2e::Outcome ended = program.Wait(10s);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked).count();
    EXPECT_FALSE(ended.timedOut) << "still running 10 s after the click";
    EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
    EXPECT_EQ(ended.err, "");
    // For the record, not a requirement of the test: the machine's speed decides it.
    RecordProperty("ms_from_click_to_exit", static_cast<int>(tookMs));
    std::cout << "[ info     ] " << row.name << ": the program ended " << tookMs << " ms after the click\n";

    // The display as it was before.
    const auto restored = std::chrono::steady_clock::now() + 5s;
    do {
        ASSERT_TRUE(server.ShownSize(shownWidth, shownHeight));
        if (shownWidth == 1024 && shownHeight == 768) break;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < restored);
    EXPECT_EQ(shownWidth, 1024);
    EXPECT_EQ(shownHeight, 768);
}

const ScreenCase Screens[] = {
    {"ScaledDesktop", false},
    {"Real640x480Mode", true},
    // A window manager without EWMH full screen would frame the window, a
    // title bar on top and the picture's bottom off the screen.
    {"ScaledDesktopUnderTwm", false, "twm"},
    {"Real640x480ModeUnderTwm", true, "twm"},
    // 30-bit colour: SDL has no window surface for it, so the default
    // present is the renderer.
    {"ScaledDesktopOf30BitColour", false, nullptr, "1024x768x30"},
};

INSTANTIATE_TEST_SUITE_P(Screens, EndToEnd, ::testing::ValuesIn(Screens), RowName{});


namespace overlap {
std::pair<int, int> settledSize(XvfbSession& server, int width, int height);
bool windowsShown(const e2e::Environment& environment, int count, bool mapped = false);
}

// A private X server of 1024 x 768 that also offers 640 x 480, and the
// environment of a program that finds it and no other window system. Each test
// of a table gets a server of its own. With a second screen (800 x 600), the
// program's DISPLAY names that one, ":N.1"; the 640 x 480 mode and the sizes
// the session reads are the first screen's.
class OnXvfb : public ::testing::Test {
protected:
    OnXvfb() : OnXvfb(false) {}
    explicit OnXvfb(bool secondScreen)
        : secondScreen_(secondScreen),
          server(secondScreen ? XvfbSession(XvfbSession::TwoScreens{"1024x768x24", "800x600x24"})
                              : XvfbSession("1024x768x24")) {}
    void SetUp() override {
        LUMIVANE_REQUIRE_SERVER(server);
        ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
        environment.OnlyX(server.Display() + (secondScreen_ ? ".1" : ""));
    }
    const bool secondScreen_;
    XvfbSession server;
    e2e::Environment environment;
};

template <class Row>
class OnXvfbWith : public OnXvfb, public ::testing::WithParamInterface<Row> {};

// ---- the largest picture the loader takes, in each layout ------------------------------------

// The whole program's peak memory with the largest picture the loader takes as
// its ground, in each layout: 2047 x 2049 at the 4-megapixel limit (one pixel
// under it, and not a power of two, so the triangle filter makes the
// 2048 x 2048 texture from it, the dearest path). It sets up, draws one frame and ends on a SIGTERM that
// waits from the start. The peak must stay within 300 MB; it and the time are
// printed for the record (the time is the machine's business, not a check).
struct LayoutCase {
    const char* name;
    bool bmp;
    BmpLayout bmpLayout;
    TgaLayout tgaLayout;
};
void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.name; }

using LargestPicture = OnXvfbWith<LayoutCase>;

TEST_P(LargestPicture, KeepsTheWholeProgramWithin300MB) {
    const LayoutCase& row = this->GetParam();

    // Four colours in bands of rows, so that even the 1-bit and colour-mapped
    // layouts can hold it, and run-length rows compress as a real picture's would.
    // One short of the square of the limit's side: (s - 1) x (s + 1).
    uint32_t side = 1;
    while (uint64_t{side + 1} * (side + 1) <= MaxImagePixels) ++side;
    TestPicture picture{side - 1, side + 1, {}};
    picture.pixels.resize(size_t{picture.width} * picture.height);
    const uint32_t colours[] = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF404040};
    const int used = row.bmp && row.bmpLayout.bitsPerPixel == 1 ? 2 : 4;
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = colours[(i / picture.width / 64) % used];
    AssetDir assets;
    std::string program;
    ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), program));
    assets.Write("ground.tga", row.bmp ? MakeBmp(picture, row.bmpLayout) : MakeTga(picture, row.tgaLayout));

    e2e::Child child(e2e::WithSignalWaiting(SIGTERM, {program}), environment, {SIGTERM});
    ASSERT_TRUE(child.Started()) << child.Failure();
    const e2e::Outcome ended = child.Wait(60s);
    ASSERT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
    const long peakMB = ended.peakKilobytes / 1024;
    std::cout << "[ info     ] " << row.name << ": peak " << peakMB << " MB, " << ended.took.count()
              << " s from start to end\n";
    RecordProperty("peak_MB", static_cast<int>(peakMB));
#if defined(__SANITIZE_ADDRESS__)
    std::cout << "[ info     ] built with AddressSanitizer: its shadow and redzones are no budget of ours\n";
#else
    EXPECT_LE(peakMB, 300);
#endif
}

const LayoutCase Layouts[] = {
    {"Bmp1Bit", true, {.bitsPerPixel = 1}, {}},
    {"Bmp4Bit", true, {.bitsPerPixel = 4}, {}},
    {"Bmp8Bit", true, {.bitsPerPixel = 8}, {}},
    {"Bmp16Bit555", true, {.bitsPerPixel = 16}, {}},
    {"Bmp16BitFields", true, {.bitsPerPixel = 16, .bitFields = true}, {}},
    {"Bmp24Bit", true, {.bitsPerPixel = 24}, {}},
    {"Bmp32BitV5", true, {.bitsPerPixel = 32, .infoSize = 124, .bitFields = true}, {}},
    {"Tga16Bit", false, {}, {.bitsPerPixel = 16}},
    {"Tga24Bit", false, {}, {.bitsPerPixel = 24}},
    {"Tga32Bit", false, {}, {.bitsPerPixel = 32}},
    {"TgaGrey", false, {}, {.bitsPerPixel = 8, .grey = true}},
    {"TgaMapped", false, {}, {.bitsPerPixel = 8, .colourMapped = true}},
    {"TgaRunLength24Bit", false, {}, {.bitsPerPixel = 24, .runLength = true}},
    {"TgaRunLengthGrey", false, {}, {.bitsPerPixel = 8, .runLength = true, .grey = true}},
    {"TgaRunLengthMapped", false, {}, {.bitsPerPixel = 8, .runLength = true, .colourMapped = true}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, LargestPicture, ::testing::ValuesIn(Layouts), RowName{});

// ---- losing the X server or the window ------------------------------------------------------

// The X server dies under the program (at start, during set-up, while it runs),
// or our window is destroyed from outside. A lost server is one line, "lost
// the display" (or "cannot open a window" when it went before the program
// could connect), and a non-zero status: never a crash, never Xlib's own text.
// The destroyed window is a close request: status 0 and nothing on stderr,
// at whatever moment it goes, unmapped first or not, even the moment the
// server has made it (its CreateNotify, testkit's WindowDestroyer), before
// SDL has set a property on it.
enum class Loss { WindowDestroyed, WindowUnmappedThenDestroyed, ServerKilled, WindowDestroyedAtCreation };
struct LossCase {
    const char* name;
    Loss loss;
    int afterMs;         // after the start (or, with afterWindow, after the window appears)
    bool afterWindow;
    const char* present = nullptr; // LUMIVANE_PRESENT
    int windows = 1;               // at their creation: how many windows are destroyed
    int spared = 0;                // after how many windows made first
};
void PrintTo(const LossCase& row, std::ostream* out) { *out << row.name; }

using LostDisplay = OnXvfbWith<LossCase>;

// Whether process pid ignores signal number, from its SigIgn mask in /proc.
bool ignoresSignal(pid_t pid, int number) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
    return false;
}

TEST_P(LostDisplay, IsOneLineOrANormalEnd) {
    const LossCase& row = GetParam();
    if (row.present != nullptr) environment.Set("LUMIVANE_PRESENT", row.present);
    if (row.loss == Loss::WindowDestroyedAtCreation) {
        WindowDestroyer destroyer(server.Display(), row.windows, row.spared);
        ASSERT_TRUE(destroyer.Started()) << destroyer.Failure();
        // A SIGTERM waits from the start: where SDL made its window again
        // after the one destroyed, the program runs, and the first pump ends
        // it all the same.
        e2e::Child child({Program}, environment, {SIGTERM});
        ASSERT_TRUE(child.Started()) << child.Failure();
        kill(child.Id(), SIGTERM);
        const e2e::Outcome ended = child.Wait(30s);
        EXPECT_GE(destroyer.Destroyed(), 1) << "no window was made";
        EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
        EXPECT_EQ(ended.err, "");
        const auto [w, h] = overlap::settledSize(server, 1024, 768);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 768);
        return;
    }

    e2e::Child program({Program}, environment);
    ASSERT_TRUE(program.Started()) << program.Failure();
    if (row.afterWindow) {
        // Unmapping acts on the shown window, the program's last.
        ASSERT_TRUE(overlap::windowsShown(environment, 1, row.loss == Loss::WindowUnmappedThenDestroyed))
            << program.Err();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(row.afterMs));
    if (row.loss != Loss::ServerKilled) {
        if (row.loss == Loss::WindowUnmappedThenDestroyed) {
            const e2e::Outcome unmapped =
                e2e::Run({"xdotool", "search", "--name", Title, "windowunmap"}, environment, 10s);
            ASSERT_TRUE(unmapped.exited && unmapped.status == 0) << e2e::describe(unmapped);
            std::this_thread::sleep_for(100ms); // a few frames into the unmapped window
        }
        const e2e::Outcome closed = e2e::Run({"xdotool", "search", "--name", Title, "windowclose"}, environment, 10s);
        ASSERT_TRUE(closed.exited && closed.status == 0) << e2e::describe(closed);
        const e2e::Outcome ended = program.Wait(10s);
        EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
        EXPECT_EQ(ended.err, "");
        const auto [w, h] = overlap::settledSize(server, 1024, 768);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 768);
        return;
    }
    if (row.afterWindow) {
        // A write into the dead server's socket must fail, not kill the
        // program silently: the program ignores SIGPIPE itself (a child
        // starts with its default, whatever this test process does).
        EXPECT_TRUE(ignoresSignal(program.Id(), SIGPIPE)) << "a write to a closed display would kill it";
    }
    server.Kill();
    const e2e::Outcome ended = program.Wait(10s);
    EXPECT_TRUE(ended.exited && ended.status != 0) << e2e::describe(ended);
    EXPECT_EQ(e2e::countLines(ended.err), 1) << e2e::describe(ended);
    const bool lost = ended.err.rfind("lumivane-lesson01: lost the display: ", 0) == 0;
    const bool noWindow = ended.err.rfind("lumivane-lesson01: cannot open a window: ", 0) == 0;
    EXPECT_TRUE(lost || (noWindow && !row.afterWindow)) << e2e::describe(ended);
}

const LossCase Losses[] = {
    {"WindowDestroyedFromOutside", Loss::WindowDestroyed, 500, true},
    {"WindowDestroyedAtOnce", Loss::WindowDestroyed, 0, true},
    {"WindowDestroyedAfter130ms", Loss::WindowDestroyed, 130, true},
    {"WindowUnmappedThenDestroyed", Loss::WindowUnmappedThenDestroyed, 300, true},
    {"WindowUnmappedAtOnceThenDestroyed", Loss::WindowUnmappedThenDestroyed, 0, true},
    {"ServerKilledWhileRunning", Loss::ServerKilled, 1000, true},
    {"ServerKilledAtOnce", Loss::ServerKilled, 0, false},
    {"ServerKilledAfter20ms", Loss::ServerKilled, 20, false},
    {"ServerKilledAfter30ms", Loss::ServerKilled, 30, false},
    {"ServerKilledAfter40ms", Loss::ServerKilled, 40, false},
    {"ServerKilledAfter50ms", Loss::ServerKilled, 50, false},
    {"ServerKilledAfter70ms", Loss::ServerKilled, 70, false},
    {"ServerKilledAfter100ms", Loss::ServerKilled, 100, false},
    {"ServerKilledAfter200ms", Loss::ServerKilled, 200, false},
    {"WindowDestroyedAtItsCreation", Loss::WindowDestroyedAtCreation, 0, false},
    {"WindowDestroyedAtItsCreationOnTheRendererPath", Loss::WindowDestroyedAtCreation, 0, false, "renderer"},
    {"EveryWindowDestroyedAtItsCreation", Loss::WindowDestroyedAtCreation, 0, false, nullptr, 100},
    {"EveryWindowDestroyedAtItsCreationOnTheRendererPath", Loss::WindowDestroyedAtCreation, 0, false, "renderer", 100},
    // SDL makes the X window again for a GL renderer: that one destroyed.
    {"GlWindowDestroyedAtItsCreation", Loss::WindowDestroyedAtCreation, 0, false, "renderer", 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Display, LostDisplay, ::testing::ValuesIn(Losses), RowName{});

// The server stops answering the program's own connection (testkit's XProxy)
// while the program runs in a real 640 x 480 mode: the program waits, as for
// a server that is only stopped for a while, but a SIGTERM it cannot take
// ends it, by that signal within about a second, and the display guard,
// whose connection still answers, gives the display back.
TEST_F(OnXvfb, AStopRequestItCannotTakeEndsItByItsSignalAndTheDisplayComesBack) {
    XProxy proxy(server.Display());
    ASSERT_TRUE(proxy.Started()) << proxy.Failure();
    e2e::Environment proxied = environment;
    proxied.OnlyX(proxy.Display());
    e2e::Child program({Program}, proxied);
    ASSERT_TRUE(program.Started()) << program.Failure();
    int w = 0;
    int h = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && program.Running() && server.ShownSize(w, h) &&
           !(w == 640 && h == 480))
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(w == 640 && h == 480) << "the program never took the 640 x 480 mode: " << program.Err();
    std::this_thread::sleep_for(300ms); // into the frame loop
    // The probe's connection is 0, SDL's 1, the guard's 2.
    proxy.SilenceConnection(1);
    std::this_thread::sleep_for(200ms); // the next present waits for an answer
    ASSERT_TRUE(program.Running()) << program.Err();
    kill(program.Id(), SIGTERM);
    const e2e::Outcome ended = program.Wait(20s);
    EXPECT_FALSE(ended.timedOut) << "still running 20 s after the SIGTERM";
    // By the signal, a second after it came during the present's wait; or,
    // where the pump took it just before the present, the shutdown's wait
    // for the silent server meets its deadline: one line.
    const bool bySignal = !ended.exited && ended.signal == SIGTERM && ended.err.empty();
    const bool byDeadline = ended.exited && ended.status == 1 && e2e::countLines(ended.err) == 1 &&
                            ended.err.find(" did not answer within 5 s") != std::string::npos;
    EXPECT_TRUE(bySignal || byDeadline) << e2e::describe(ended);
    const auto [shownWidth, shownHeight] = overlap::settledSize(server, 1024, 768);
    EXPECT_EQ(shownWidth, 1024);
    EXPECT_EQ(shownHeight, 768);
}

// ---- the leak check at exit (the sanitizer build) ------------------------------------------

// Built with the sanitizers, the program checks for leaks as it ends. Run
// directly, nothing preloaded and no sanitizer options in the environment
// (the suppressions are the program's own), on either present path (the
// renderer path loads the GL driver, which SDL unloads when the window goes):
// the program ends on SIGTERM with status 0 and nothing on standard error, and
// its copy with one planted leak of ours (planted_leak.cpp) fails with that
// leak alone, 64 bytes.
struct LeakCase {
    const char* name;
    const char* program; // in the build's bin directory
    const char* present; // LUMIVANE_PRESENT
    bool planted;
};
void PrintTo(const LeakCase& row, std::ostream* out) { *out << row.name; }

using LeakCheck = OnXvfbWith<LeakCase>;

TEST_P(LeakCheck, FailsARunOnALeakOfOursAlone) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
    const LeakCase& row = GetParam();
    const std::string program = std::string(LUMIVANE_BIN_DIR "/") + row.program;
    ASSERT_TRUE(fs::exists(program)) << program << " is not built";
    environment.Set("LUMIVANE_PRESENT", row.present)
        .Unset("LD_PRELOAD")
        .Unset("LSAN_OPTIONS")
        .Unset("ASAN_OPTIONS")
        .Unset("UBSAN_OPTIONS");
    e2e::Child child({program}, environment);
    ASSERT_TRUE(child.Started()) << child.Failure();
    ASSERT_TRUE(overlap::windowsShown(environment, 1, true)) << child.Err();
    // A second and a half of frames: the GL driver's threads at work.
    std::this_thread::sleep_for(1500ms);
    kill(child.Id(), SIGTERM);
    const e2e::Outcome ended = child.Wait(60s);
    ASSERT_TRUE(ended.exited) << e2e::describe(ended);
    if (!row.planted) {
        EXPECT_EQ(ended.status, 0) << e2e::describe(ended);
        EXPECT_EQ(ended.err, "");
        return;
    }
    EXPECT_NE(ended.status, 0) << e2e::describe(ended);
    EXPECT_NE(ended.err.find("planted_leak.cpp"), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find("SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s)."), std::string::npos)
        << ended.err;
}

const LeakCase Leaks[] = {
    {"RendererPath", "lumivane-lesson01", "renderer", false},
    {"SurfacePath", "lumivane-lesson01", "surface", false},
    {"RendererPathPlantedLeak", "lumivane-lesson01-planted-leak", "renderer", true},
    {"SurfacePathPlantedLeak", "lumivane-lesson01-planted-leak", "surface", true},
};

INSTANTIATE_TEST_SUITE_P(Exit, LeakCheck, ::testing::ValuesIn(Leaks), RowName{});

// ---- the desktop changing under the running program ---------------------------------------------

// Where a window lies on the screen (xdotool's shell geometry), or false.
bool windowGeometry(const e2e::Environment& environment, Area& where) {
    const e2e::Outcome search = e2e::Run({"xdotool", "search", "--onlyvisible", "--name", Title}, environment, 10s);
    if (!search.exited || search.status != 0) return false;
    const std::string window = search.out.substr(0, search.out.find('\n'));
    const e2e::Outcome geometry = e2e::Run({"xdotool", "getwindowgeometry", "--shell", window}, environment, 10s);
    if (!geometry.exited || geometry.status != 0) return false;
    int x = -1, y = -1, w = 0, h = 0;
    std::istringstream lines(geometry.out);
    for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "X=%d", &x);
        std::sscanf(line.c_str(), "Y=%d", &y);
        std::sscanf(line.c_str(), "WIDTH=%d", &w);
        std::sscanf(line.c_str(), "HEIGHT=%d", &h);
    }
    where = {x, y, x + w, y + h};
    return true;
}

// Whether the screen shows the 640 x 480 picture letterboxed over `area`:
// black bars where the shapes differ, the sky blue at the picture's top,
// and its bottom row lit (the ground), so nothing of it is off the screen.
bool showsPictureOver(XvfbSession& server, const Area& area, std::string& seen) {
    Screen screen;
    screen.pixels = server.ReadScreen(screen.width, screen.height);
    if (screen.pixels.empty() || screen.width < area.right || screen.height < area.bottom) {
        seen = "cannot read the screen";
        return false;
    }
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    const Area picture = pictureArea(area.left, area.top, w, h, {0, 0, 640, 480});
    long lit = 0;
    long blueLeads = 0;
    const int columns = picture.right - picture.left;
    for (int px = picture.left; px < picture.right; ++px) {
        const Rgb bottom = screen.At(px, picture.bottom - 2);
        lit += bottom.r + bottom.g + bottom.b > 60;
        const Rgb sky = screen.At(px, picture.top + (picture.bottom - picture.top) / 4);
        blueLeads += sky.b > sky.r + 20;
    }
    long barLit = 0;
    for (int py = area.top; py < area.bottom; py += 7) {
        for (int px = area.left; px < picture.left - 1; ++px) {
            const Rgb c = screen.At(px, py);
            barLit += c.r + c.g + c.b > 30;
        }
        for (int px = picture.right + 1; px < area.right; ++px) {
            const Rgb c = screen.At(px, py);
            barLit += c.r + c.g + c.b > 30;
        }
    }
    seen = std::to_string(lit) + " of " + std::to_string(columns) + " bottom pixels lit, blue leads in " +
           std::to_string(blueLeads) + ", " + std::to_string(barLit) + " bar pixels lit";
    return lit * 10 > columns * 9 && blueLeads * 2 > columns && barLit == 0;
}

// Until the program's window covers `area` and the screen shows the picture
// over it, at most 10 s; what was seen last otherwise.
bool coversInTheEnd(XvfbSession& server, const e2e::Environment& environment, const Area& area, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        Area where{};
        if (!windowGeometry(environment, where)) {
            seen = "no visible window";
        } else if (where.left != area.left || where.top != area.top || where.right != area.right ||
                   where.bottom != area.bottom) {
            seen = "the window at (" + std::to_string(where.left) + ", " + std::to_string(where.top) + ") " +
                   std::to_string(where.right - where.left) + " x " + std::to_string(where.bottom - where.top);
        } else if (showsPictureOver(server, area, seen)) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// A SIGTERM to a program that is up and drawing: it ends within 10 s with
// status 0 and nothing on standard error.
void expectEndsOnTerminate(e2e::Child& program) {
    kill(program.Id(), SIGTERM);
    const e2e::Outcome ended = program.Wait(10s);
    EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
    EXPECT_EQ(ended.err, "");
}

// The desktop resized by xrandr while the program runs on the scaled desktop:
// the window follows it and the picture is letterboxed again at the new size,
// on either present path. The server's screen can grow back to its first
// size (1920 x 1080), so the smaller sizes are modes added to it.
struct ResizeCase {
    const char* name;
    int fromWidth, fromHeight;
    int toWidth, toHeight;
    const char* present;
};
void PrintTo(const ResizeCase& row, std::ostream* out) { *out << row.name; }

class DesktopResized : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(DesktopResized, TheWindowFollowsAndThePictureIsLetterboxedAgain) {
    const ResizeCase& row = GetParam();
    XvfbSession server("1920x1080x24");
    LUMIVANE_REQUIRE_SERVER(server);
    e2e::Environment environment;
    environment.OnlyX(server.Display()).Set("LUMIVANE_PRESENT", row.present);
    const auto modeName = [](int w, int h) {
        return w == 1920 && h == 1080 ? std::string("1920x1080") : "test-" + std::to_string(w) + "x" + std::to_string(h);
    };
    const auto setMode = [&](int w, int h) {
        const e2e::Outcome set =
            e2e::Run({"xrandr", "--output", "screen", "--mode", modeName(w, h)}, environment, 10s);
        return set.exited && set.status == 0;
    };
    for (const auto& [w, h] : {std::pair{row.fromWidth, row.fromHeight}, std::pair{row.toWidth, row.toHeight}}) {
        if (!(w == 1920 && h == 1080)) {
            ASSERT_TRUE(server.AddDisplayMode(w, h)) << server.Failure();
        }
    }
    ASSERT_TRUE(setMode(row.fromWidth, row.fromHeight));
    e2e::Child program({Program}, environment);
    ASSERT_TRUE(program.Started()) << program.Failure();
    std::string seen;
    ASSERT_TRUE(coversInTheEnd(server, environment, {0, 0, row.fromWidth, row.fromHeight}, seen))
        << "before the resize: " << seen << "; the program wrote: " << program.Err();
    ASSERT_TRUE(setMode(row.toWidth, row.toHeight));
    EXPECT_TRUE(coversInTheEnd(server, environment, {0, 0, row.toWidth, row.toHeight}, seen))
        << "after the resize: " << seen << "; the program wrote: " << program.Err();
    expectEndsOnTerminate(program);
}

const ResizeCase Resizes[] = {
    {"ShrinkTo1024x768OnTheSurfacePath", 1920, 1080, 1024, 768, "surface"},
    {"ShrinkTo1024x768OnTheRendererPath", 1920, 1080, 1024, 768, "renderer"},
    {"GrowFrom800x600To1920x1080OnTheSurfacePath", 800, 600, 1920, 1080, "surface"},
    {"GrowFrom800x600To1920x1080OnTheRendererPath", 800, 600, 1920, 1080, "renderer"},
    {"To1280x1024BarsAboveAndBelow", 1920, 1080, 1280, 1024, "surface"},
};

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopResized, ::testing::ValuesIn(Resizes), RowName{});

// A window manager that starts after the program (twm, which frames every
// window it finds and offers no full screen of its own): the window leaves
// its hands and covers the screen again, picture whole, on either path and
// in a real mode.
struct LateManagerCase {
    const char* name;
    const char* present;
    bool offer640x480;
};
void PrintTo(const LateManagerCase& row, std::ostream* out) { *out << row.name; }

class LateWindowManager : public ::testing::TestWithParam<LateManagerCase> {};

TEST_P(LateWindowManager, LosesTheWindowToTheScreenAgain) {
    const LateManagerCase& row = GetParam();
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    if (row.offer640x480) {
        ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    }
    e2e::Environment environment;
    environment.OnlyX(server.Display()).Set("LUMIVANE_PRESENT", row.present);
    e2e::Child program({Program}, environment);
    ASSERT_TRUE(program.Started()) << program.Failure();
    const Area screen = row.offer640x480 ? Area{0, 0, 640, 480} : Area{0, 0, 1024, 768};
    std::string seen;
    ASSERT_TRUE(coversInTheEnd(server, environment, screen, seen))
        << "before the manager: " << seen << "; the program wrote: " << program.Err();
    std::string failure;
    const std::unique_ptr<e2e::Child> manager = startWindowManager("twm", server, environment, failure);
    ASSERT_TRUE(manager) << failure;
    EXPECT_TRUE(coversInTheEnd(server, environment, screen, seen))
        << "under the manager: " << seen << "; the program wrote: " << program.Err();
    expectEndsOnTerminate(program);
}

const LateManagerCase LateManagers[] = {
    {"OnTheSurfacePath", "surface", false},
    {"OnTheRendererPath", "renderer", false},
    {"InAReal640x480Mode", "surface", true},
};

INSTANTIATE_TEST_SUITE_P(Desktop, LateWindowManager, ::testing::ValuesIn(LateManagers), RowName{});

// ---- input that comes while the program starts ---------------------------------------------------

// A click the moment the window has taken the display, while set-up still
// loads the images, or a request to end (SIGINT, SIGTERM)
// that is already waiting when the program starts: either is taken by the first
// frame's pump, so the program draws one frame, ends with status 0 and nothing
// on standard error, and the display is as it was.
enum class Early { Click, Terminate, Interrupt };
struct EarlyCase {
    const char* name;
    Early input;
};
void PrintTo(const EarlyCase& row, std::ostream* out) { *out << row.name; }

using EarlyInput = OnXvfbWith<EarlyCase>;

TEST_P(EarlyInput, EndsTheProgramAfterItsFirstFrame) {
    const EarlyCase& row = GetParam();

    if (row.input == Early::Click) {
        // A ground picture large enough that set-up takes a while after the
        // window appears, so that the click and the window's focus both wait
        // for the first pump.
        AssetDir assets;
        std::string copy;
        ASSERT_TRUE(e2e::CopyProgram("lumivane-lesson01", assets.Path(), copy));
        // 2047 x 2049 is within the loader's 4 megapixels and filtered (not
        // copied) into its 2048 x 2048 texture.
        std::string ground(18, '\0');
        ground[2] = 2; // uncompressed true colour
        ground[12] = static_cast<char>(2047 & 0xFF);
        ground[13] = static_cast<char>(2047 >> 8);
        ground[14] = static_cast<char>(2049 & 0xFF);
        ground[15] = static_cast<char>(2049 >> 8);
        ground[16] = 24;
        ground.append(size_t{2047} * 2049 * 3, '\x60');
        assets.Write("ground.tga", ground);
        assets.Write("sky.tga", ground);
        e2e::Child program({copy}, environment);
        ASSERT_TRUE(program.Started()) << program.Failure();
        // The moment the program has taken the display (its window is full
        // screen, set-up goes on with the images), a click inside the window.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        int w = 0;
        int h = 0;
        while (!(server.ShownSize(w, h) && w == 640 && h == 480) && std::chrono::steady_clock::now() < deadline &&
               program.Running()) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(w, 640) << "the program never took the display: " << program.Err();
        const e2e::Outcome click = e2e::Run(
            {"xdotool", "search", "--name", Title, "mousemove", "--window", "%1", "20", "20", "click", "1"},
            environment, 10s);
        ASSERT_TRUE(click.exited && click.status == 0) << e2e::describe(click);
        const e2e::Outcome ended = program.Wait(10s);
        EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
        EXPECT_EQ(ended.err, "");
    } else {
        const int number = row.input == Early::Terminate ? SIGTERM : SIGINT;
        // Waiting, blocked, before main begins.
        e2e::Child program(e2e::WithSignalWaiting(number, {Program}), environment, {SIGINT, SIGTERM});
        ASSERT_TRUE(program.Started()) << program.Failure();
        const e2e::Outcome ended = program.Wait(10s);
        EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
        EXPECT_EQ(ended.err, "");
    }
    const auto [w, h] = overlap::settledSize(server, 1024, 768);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

const EarlyCase EarlyCases[] = {
    {"ClickDuringSetUp", Early::Click},
    {"SigtermBeforeMain", Early::Terminate},
    {"SigintBeforeMain", Early::Interrupt},
};

INSTANTIATE_TEST_SUITE_P(Start, EarlyInput, ::testing::ValuesIn(EarlyCases), RowName{});

// ---- two instances, and a display changed under the program ----------------------------------

namespace overlap {

// Waits until the first CRTC shows width × height, at most five seconds; the
// size it shows in the end.
std::pair<int, int> settledSize(XvfbSession& server, int width, int height) {
    int w = 0;
    int h = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
        if (!server.ShownSize(w, h)) return {-1, -1};
        if (w == width && h == height) break;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return {w, h};
}

// Waits until `count` windows carry the program's title.
// With mapped, only windows that are mapped count: the window found before
// it is shown may be one the program itself replaces (SDL makes the X window
// again for an OpenGL renderer).
bool windowsShown(const e2e::Environment& environment, int count, bool mapped) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> words{"xdotool", "search", "--name", Title};
    if (mapped) words.insert(words.begin() + 2, "--onlyvisible");
    while (std::chrono::steady_clock::now() < deadline) {
        const e2e::Outcome search = e2e::Run(words, environment, 10s);
        if (search.exited && search.status == 0 && e2e::countLines(search.out) >= count) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// One step of a row: an instance starts or ends, or someone else switches the
// display to 800 × 600; then the display must show `width` × `height`.
// UserSwitchesToOwn640x480 takes a mode of the program's size but the user's
// own (another RandR mode): what the display shows then is the user's.
enum class Act { StartFirst, StartSecond, EndFirst, EndSecond, KillFirst, UserSwitches, UserSwitchesToOwn640x480 };
struct Step {
    Act act;
    int width;
    int height;
};
struct OverlapCase {
    const char* name;
    std::vector<Step> steps;
    bool secondScreen = false; // a server of two screens, DISPLAY naming the second
};
void PrintTo(const OverlapCase& row, std::ostream* out) { *out << row.name; }

class Overlap : public OnXvfb, public ::testing::WithParamInterface<OverlapCase> {
protected:
    Overlap() : OnXvfb(GetParam().secondScreen) {}
};

TEST_P(Overlap, EachInstancePutsBackOnlyTheChangeItMade) {
    const OverlapCase& row = GetParam();
    const auto xrandr = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> words{"xrandr"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const e2e::Outcome done = e2e::Run(words, environment, 10s);
        return done.exited && done.status == 0;
    };
    ASSERT_TRUE(xrandr({"--newmode", "user-800x600", "40", "800", "840", "968", "1056", "600", "601", "605", "628"}));
    ASSERT_TRUE(xrandr({"--addmode", "screen", "user-800x600"}));
    ASSERT_TRUE(xrandr({"--newmode", "user-640x480", "25", "640", "664", "760", "800", "480", "491", "493", "525"}));
    ASSERT_TRUE(xrandr({"--addmode", "screen", "user-640x480"}));

    std::unique_ptr<e2e::Child> first;
    std::unique_ptr<e2e::Child> second;
    const auto end = [&](std::unique_ptr<e2e::Child>& instance, int signal) {
        ASSERT_TRUE(instance);
        const pid_t watcher = e2e::DisplayWatcherOf(instance->Id());
        ASSERT_GT(watcher, 0) << "no display guard";
        kill(instance->Id(), signal);
        const e2e::Outcome ended = instance->Wait(10s);
        // Whatever the instance puts back is back once its watcher has gone.
        EXPECT_TRUE(e2e::EndsWithin(watcher, 5s));
        if (signal == SIGTERM) {
            EXPECT_TRUE(ended.exited && ended.status == 0) << e2e::describe(ended);
            EXPECT_EQ(ended.err, "");
        }
        instance.reset();
    };
    int step = 0;
    for (const Step& s : row.steps) {
        SCOPED_TRACE("step " + std::to_string(++step));
        switch (s.act) {
        case Act::StartFirst:
            first = std::make_unique<e2e::Child>(std::vector<std::string>{Program}, environment);
            ASSERT_TRUE(windowsShown(environment, 1));
            break;
        case Act::StartSecond:
            second = std::make_unique<e2e::Child>(std::vector<std::string>{Program}, environment);
            ASSERT_TRUE(windowsShown(environment, 2));
            std::this_thread::sleep_for(500ms); // its set-up and first frames
            ASSERT_TRUE(second->Running()) << second->Err();
            break;
        case Act::EndFirst:
            end(first, SIGTERM);
            break;
        case Act::EndSecond:
            end(second, SIGTERM);
            break;
        case Act::KillFirst:
            end(first, SIGKILL);
            break;
        case Act::UserSwitches:
            ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "user-800x600"}));
            break;
        case Act::UserSwitchesToOwn640x480:
            ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "user-640x480"}));
            break;
        }
        const auto [w, h] = settledSize(server, s.width, s.height);
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
    }
}

const OverlapCase OverlapCases[] = {
    {"FirstEndsFirst",
     {{Act::StartFirst, 640, 480}, {Act::StartSecond, 640, 480}, {Act::EndFirst, 1024, 768},
      {Act::EndSecond, 1024, 768}}},
    {"SecondEndsFirst",
     {{Act::StartFirst, 640, 480}, {Act::StartSecond, 640, 480}, {Act::EndSecond, 640, 480},
      {Act::EndFirst, 1024, 768}}},
    {"FirstKilledWhileSecondRuns",
     {{Act::StartFirst, 640, 480}, {Act::StartSecond, 640, 480}, {Act::KillFirst, 1024, 768},
      {Act::EndSecond, 1024, 768}}},
    {"UserSwitchesThenTheProgramEnds",
     {{Act::StartFirst, 640, 480}, {Act::UserSwitches, 800, 600}, {Act::EndFirst, 800, 600}}},
    {"UserSwitchesThenTheProgramIsKilled",
     {{Act::StartFirst, 640, 480}, {Act::UserSwitches, 800, 600}, {Act::KillFirst, 800, 600}}},
    {"UserSwitchesToAnother640x480ThenTheProgramEnds",
     {{Act::StartFirst, 640, 480}, {Act::UserSwitchesToOwn640x480, 640, 480}, {Act::EndFirst, 640, 480}}},
    {"UserSwitchesToAnother640x480ThenTheProgramIsKilled",
     {{Act::StartFirst, 640, 480}, {Act::UserSwitchesToOwn640x480, 640, 480}, {Act::KillFirst, 640, 480}}},
    // SDL makes the window, and switches the mode, on a screen of its own
    // choosing (the first here), whichever DISPLAY names: the guard watches
    // the screen the window is on.
    {"OnTwoScreensTheProgramEnds", {{Act::StartFirst, 640, 480}, {Act::EndFirst, 1024, 768}}, true},
    {"OnTwoScreensTheProgramIsKilled", {{Act::StartFirst, 640, 480}, {Act::KillFirst, 1024, 768}}, true},
};

INSTANTIATE_TEST_SUITE_P(Instances, Overlap, ::testing::ValuesIn(OverlapCases), RowName{});

} // namespace overlap

} // namespace
