// Presenting into the SDL2 window and taking the display, on SDL's offscreen
// video driver with the software renderer, whose pictures can be read back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/simd/pixel_path.h"
#include "platform/window/sdl_window.h"
#include "platform/runtime/system_runtime.h"
#include "testkit/hand_worked_pixels.h"
#include "testkit/scoped_environment.h"

namespace {

// Runs a real window under SDL and judges it by the pixels, flags and events that can be read back
// afterwards. WindowPresentTest repeats its tests on two present paths, and readWindow brings both
// to the same packed ARGB words so that one set of expectations serves them.
// WindowChangedPresentTest stays on the surface path and compares a picture sent as changes with
// the same picture drawn whole. Both fixtures put their settings into the environment before they
// create the runtime, and reach the window through it. A test that spoils the window does so
// through SDL directly, so that the window object is not told.
constexpr uint32_t Black = 0xFF000000u;

using testkit::PixelCase;
using testkit::Pixels;

// One list of display modes as a driver might report it, and whether 640 x 480 should be found in
// it.
struct ModeCase {
    const char* name;
    std::vector<ModeSize> modes;
    bool offered;
};

TEST(WindowModeTest, ARealModeNeedsAListedModeOfExactlyTheSize) {
    const ModeCase cases[] = {
        {"the desktop and 640 x 480", {{1920, 1080}, {1024, 768}, {640, 480}}, true},
        {"only the desktop", {{1024, 768}}, false},
        {"a mode of no size (offscreen driver)", {{0, 0}}, false},
        {"the width and the height in different modes", {{640, 400}, {800, 480}}, false},
        {"no modes at all", {}, false},
    };
    for (const ModeCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The size asked for is the same in each row. A larger mode is no substitute, and 640 x
        // 400 beside 800 x 480 must fail although both numbers occur, so width and height have to
        // match within one entry.
        EXPECT_EQ(OffersExactMode(row.modes, 640, 480), row.offered);
    }
}

// Each test runs on both present paths: SDL's software renderer, and our own
// conversion and scale into the window surface.
class WindowPresentTest : public ::testing::TestWithParam<PresentPath> {
protected:
    // The variables come before emplace because SDL chooses its video driver when it is
    // initialised; set afterwards they would have no effect on this runtime. The runtime is held
    // in an optional so that its construction can wait until then.
    WindowPresentTest() {
        environment_.Set("SDL_VIDEODRIVER", "offscreen");
        environment_.Set("SDL_RENDER_DRIVER", "software");
        environment_.Set("LUMIVANE_PRESENT", PresentPathName(GetParam()));
        runtime_.emplace();
        runtime_->ShowWindow();
    }

    SdlWindow& window() { return runtime_->Window(); }

    // The whole window as it was last drawn, as ARGB words.
    std::vector<uint32_t> readWindow(int& width, int& height) {
        // Makes sure that the path asked for is the one in use. Without it a fall back to the
        // other path could pass the tests under the wrong name.
        EXPECT_EQ(window().Path(), GetParam());
        if (GetParam() == PresentPath::Surface) {
            SDL_Surface* surface = SDL_GetWindowSurface(window().Handle());
            width = surface->w;
            height = surface->h;
            // The result has no padding: a row is width words, so callers index it as y * width +
            // x. The surface may have its own pixel format and pitch, which the conversion takes
            // from the surface itself.
            std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
            EXPECT_EQ(SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                                        SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4),
                      0)
                << SDL_GetError();
            return pixels;
        }
        SDL_Renderer* renderer = window().Renderer();
        // The letterbox viewport would limit the read to the picture.
        SDL_RenderSetLogicalSize(renderer, 0, 0);
        SDL_GetRendererOutputSize(renderer, &width, &height);
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4), 0)
            << SDL_GetError();
        return pixels;
    }

    // Declared before runtime_, so it is destroyed after it: the runtime shuts down while its
    // settings are still in place.
    ScopedEnvironment environment_;
    std::optional<SystemRuntime> runtime_;
};

TEST_P(WindowPresentTest, APictureOfTheWindowsSizeArrivesPixelForPixel) {
    // 312 × 213 in rows of 320; the 8 spare pixels of each row are red and must not show.
    constexpr UINT Width = 312;
    constexpr UINT Height = 213;
    constexpr UINT Pitch = 320;
    // 0xF800 is full red in RGB565. The loops below overwrite only the first 312 pixels of each
    // row, so red is left in the last 8, and a present that took the width for the pitch would
    // bring it into view.
    std::vector<uint16_t> picture(Pitch * Height, 0xF800);
    std::vector<uint32_t> expected(Width * Height);
    constexpr size_t Kinds = std::size(Pixels);
    for (UINT y = 0; y < Height; ++y) {
        for (UINT x = 0; x < Width; ++x) {
            // Tiles 7 pixels wide and 5 high, each band of tiles starting 3 kinds further on. At
            // (15, 11) the index is 15 / 7 + 11 / 5 * 3 = 2 + 6 = 8, then wrapped to the number of
            // kinds. A shift by a row or a column therefore shows at the tile edges.
            const PixelCase& kind = Pixels[(x / 7 + y / 5 * 3) % Kinds];
            picture[y * Pitch + x] = kind.pixel;
            expected[y * Width + x] = kind.argb;
        }
    }
    window().PresentPicture(picture.data(), Width, Height, Pitch, false);

    int width = 0;
    int height = 0;
    const std::vector<uint32_t> shown = readWindow(width, height);
    // These must stop the test, not just fail it: the loop below runs over shown and indexes
    // expected with the same i, which is in range only if both hold 312 x 213 pixels.
    ASSERT_EQ(width, 312);
    ASSERT_EQ(height, 213);
    // Stops after five differences. A picture displaced by one row could otherwise report up to
    // 66456 pixels, one failure each.
    int wrong = 0;
    for (size_t i = 0; i < shown.size() && wrong < 5; ++i) {
        if (shown[i] != expected[i]) {
            ++wrong;
            ADD_FAILURE() << "pixel (" << i % Width << ", " << i / Width << "): shown " << std::hex << shown[i]
                          << ", expected " << expected[i];
        }
    }
}

TEST_P(WindowPresentTest, AWiderWindowShowsThePictureInItsShapeBetweenBlackBars) {
    // 640 × 480 into 312 × 213: scaled by 213/480 to 284 × 213, leaving bars of
    // 14 columns on each side. A column of slack on each edge for rounding.
    // A white picture first fills the whole window: the bars must be cleared.
    const std::vector<uint16_t> white(312 * 213, 0xFFFF);
    window().PresentPicture(white.data(), 312, 213, 312, false);
    std::vector<uint16_t> picture(640 * 480, 0x07E0);
    window().PresentPicture(picture.data(), 640, 480, 640, false);
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> shown = readWindow(width, height);
    ASSERT_EQ(width, 312);
    ASSERT_EQ(height, 213);
    // The picture covers columns 14 to 297 and the bars 0 to 13 and 298 to 311. The samples
    // nearest the edges are 12 and 299 in the bars and 16 and 295 in the picture, so a rounding
    // difference of one column is not an error. The rows are the top, the middle and the bottom,
    // since the bars must run the full height.
    for (const int y : {0, 106, 212}) {
        for (const int x : {0, 6, 12, 299, 305, 311}) {
            EXPECT_EQ(shown[y * width + x], Black) << "bar at (" << x << ", " << y << ")";
        }
        for (const int x : {16, 100, 156, 200, 295}) {
            EXPECT_EQ(shown[y * width + x], 0xFF00FF00u) << "picture at (" << x << ", " << y << ")";
        }
    }
}

TEST_P(WindowPresentTest, AfterTheScreenIsLostTheNextPictureBringsItsBarsBack) {
    // The bars are drawn once for a surface and picture size, and the surface
    // sends only what changed since the last picture; what scribbles over
    // the window (an expose, a mode change) is undone by the next picture,
    // even the same picture, only once the window is told the screen was lost.
    std::vector<uint16_t> picture(640 * 480, 0x07E0);
    window().PresentPicture(picture.data(), 640, 480, 640, false);
    // Paints everything white without going through the window object, which has no record of it.
    // White differs from both the green picture and the black bars, so what is left of it shows
    // whether something was redrawn.
    const auto scribble = [&] {
        if (GetParam() == PresentPath::Surface) {
            SDL_Surface* surface = SDL_GetWindowSurface(window().Handle());
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
        } else {
            SDL_SetRenderDrawColor(window().Renderer(), 255, 255, 255, 255);
            SDL_RenderClear(window().Renderer());
            SDL_RenderSetLogicalSize(window().Renderer(), 640, 480); // as readWindow found it
        }
    };
    // Untold comes first, to show that the surface really leaves the scribble alone; only then
    // does the second round prove that ScreenLost is what brings the picture back. Each round
    // scribbles afresh, so it does not depend on what the one before left.
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "told" : "not told");
        scribble();
        if (lost) window().ScreenLost();
        window().PresentPicture(picture.data(), 640, 480, 640, false);
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> shown = readWindow(width, height);
        ASSERT_EQ(width, 312);
        // The renderer draws its whole window every time; the surface only
        // when it owes its bars, and else the picture's changes (none here).
        const bool redrawn = lost || GetParam() == PresentPath::Renderer;
        // Column 156 lies in the middle of the picture, 3 in the left bar and 308 in the right
        // one. On the surface path in the untold round all three stay white.
        EXPECT_EQ(shown[106 * width + 156], redrawn ? 0xFF00FF00u : 0xFFFFFFFFu) << "the picture";
        EXPECT_EQ(shown[106 * width + 3], redrawn ? Black : 0xFFFFFFFFu) << "the left bar";
        EXPECT_EQ(shown[106 * width + 308], redrawn ? Black : 0xFFFFFFFFu) << "the right bar";
    }
}

TEST_P(WindowPresentTest, APresentThatWaitsIsToldOfWhatThePumpMustHandleAndTheQueueIsLeftForIt) {
    // Showing the window may have queued events of its own. They are taken out here, so that the
    // first check finds an empty queue and the clicks counted later come from the rows alone.
    runtime_->PumpMessages();
    int clicks = 0;
    runtime_->ConnectClick([&] { ++clicks; });
    struct Case {
        const char* name;
        Uint32 type;
        Uint8 windowEvent;
        bool handled;
    };
    // The last field is what SomethingToHandle must answer while the event is queued. An exposed
    // window is a window event like the close request but must give false, so the type alone
    // cannot decide it.
    const Case cases[] = {
        {"a quit", SDL_QUIT, 0, true},
        {"a close request", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, true},
        {"a button pressed", SDL_MOUSEBUTTONDOWN, 0, true},
        {"a button released", SDL_MOUSEBUTTONUP, 0, true},
        {"the window exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, false},
        {"an event the pump does not handle", SDL_USEREVENT, 0, false},
    };
    EXPECT_FALSE(window().SomethingToHandle()) << "nothing queued";
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SDL_Event event{};
        event.type = row.type;
        // SDL_Event is a union, so the order matters: the window fields are written first and the
        // button fields over them. For the button rows windowEvent is 0, which leaves nothing
        // behind in the bytes they share.
        event.window.windowID = window().Id();
        event.window.event = row.windowEvent;
        if (row.type == SDL_MOUSEBUTTONDOWN || row.type == SDL_MOUSEBUTTONUP) {
            event.button.windowID = window().Id();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = 100;
            event.button.y = 100;
        }
        // SDL_PushEvent returns 1 only when the event was queued, 0 when a filter dropped it and a
        // negative number on failure, so the comparison with 1 covers both ways of losing it.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        EXPECT_EQ(window().SomethingToHandle(), row.handled);
        // With no array and SDL_PEEKEVENT the call counts the matching events and removes none. A
        // count of 0 would mean that SomethingToHandle had swallowed the event before the pump
        // could act on it.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, row.type, row.type), 1) << "left in the queue";
        runtime_->PumpMessages();
        // Clears whatever the pump left, such as the user event, so that the next row again has
        // exactly one event to find.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // The press and the release are separate rows with a pump for each, so the press has to be
    // remembered from one PumpMessages call to the next to make one click.
    EXPECT_EQ(clicks, 3) << "the quit, the close request and the press with its release";
    EXPECT_FALSE(window().SomethingToHandle());
}

TEST_P(WindowPresentTest, AClickOnABlackBarIsAClickOnTheWindow) {
    std::vector<uint16_t> picture(640 * 480, 0x07E0);
    window().PresentPicture(picture.data(), 640, 480, 640, false);
    int clicks = 0;
    runtime_->ConnectClick([&] { ++clicks; });
    runtime_->PumpMessages();
    // Drops any click that events from before this point may have raised, so that the first count
    // belongs to the first call of click.
    clicks = 0;
    // Sends a press and a release at one place, pumps once for both and returns how many clicks
    // that raised, setting the counter back to 0 for the next call.
    const auto click = [&](int x, int y) {
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = window().Id();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = x; // the window's pixels; SDL turns them into the picture's
            event.button.y = y;
            SDL_PushEvent(&event);
        }
        runtime_->PumpMessages();
        const int raised = clicks;
        clicks = 0;
        return raised;
    };
    // On the renderer path SDL converts these to picture coordinates: x = 5 becomes about (5 - 14)
    // * 480 / 213 = -20, and 308 about 662, both outside 0 to 639. They must still count, while
    // 330, about 712, lies past the window's right edge at about 671. A test against the picture's
    // own bounds would lose the bars.
    EXPECT_EQ(click(5, 100), 1) << "left bar";
    EXPECT_EQ(click(156, 106), 1) << "the picture";
    EXPECT_EQ(click(308, 200), 1) << "right bar";
    EXPECT_EQ(click(330, 100), 0) << "beyond the window";
}

TEST_P(WindowPresentTest, FullScreenTakesTheDesktopWhenNoModeOfTheSizeIsListedAndGivesItBack) {
    // The offscreen driver lists no 640 × 480 mode: the desktop (1024 × 768) is
    // taken and the picture scaled by 1.6 to fill it.
    window().EnterFullScreen(640, 480);
    EXPECT_EQ(window().FullScreen(), FullScreenKind::ScaledDesktop);
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the bit of SDL_WINDOW_FULLSCREEN. The masked flags
    // are compared with the whole constant, because a result that is merely not zero would also
    // accept full screen with a mode change.
    EXPECT_EQ(SDL_GetWindowFlags(window().Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
    std::vector<uint16_t> picture(640 * 480, 0x001F);
    window().PresentPicture(picture.data(), 640, 480, 640, true);
    EXPECT_TRUE(window().RetraceWaits());
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> shown = readWindow(width, height);
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);
    // The four corners and the centre of 1024 x 768, as indexes into the packed pixels: 384 * 1024
    // + 512 is the centre. The picture has the display's shape, so even the corners are blue and
    // no bar is allowed.
    for (const int i : {0, 1023, 384 * 1024 + 512, 767 * 1024, 767 * 1024 + 1023}) {
        EXPECT_EQ(shown[i], 0xFF0000FFu) << "pixel " << i;
    }

    window().LeaveFullScreen();
    EXPECT_EQ(window().FullScreen(), FullScreenKind::Windowed);
    EXPECT_EQ(SDL_GetWindowFlags(window().Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    SDL_GetWindowSize(window().Handle(), &width, &height);
    EXPECT_EQ(width, 312);
    EXPECT_EQ(height, 213);
}

TEST_P(WindowPresentTest, UnloadingAFullScreenWindowGivesTheDisplayBackFirst) {
    window().EnterFullScreen(640, 480);
    runtime_->UnloadWindow();
    // The window object still answers after the unload; it is the SDL window that is gone. It must
    // report itself windowed, not keep the full screen state it had when it was unloaded.
    EXPECT_EQ(window().FullScreen(), FullScreenKind::Windowed);
    EXPECT_FALSE(window().Exists());
    window().LeaveFullScreen(); // what a device still holding the window does later: nothing
}

// One call that must be refused. The text in says only has to occur somewhere in the error's
// description, so the wording around it is free to change.
struct RefusalCase {
    const char* name;
    std::function<void(SdlWindow&)> call;
    std::string says;
};

TEST_P(WindowPresentTest, RefusesWhatIsNotAPictureOrADisplaySize) {
    // Large enough that each row given these pixels would stay inside them even if it were
    // accepted: 20000 x 1 needs 20000 of the 307200, and a pitch of 639 ends at 479 * 639 + 640 =
    // 306721. A missing refusal then shows as a plain failure.
    static const std::vector<uint16_t> picture(640 * 480);
    const uint16_t* pixels = picture.data();
    const RefusalCase cases[] = {
        {"no pixels", [](SdlWindow& w) { w.PresentPicture(nullptr, 640, 480, 640, false); }, "has no pixels"},
        {"no width", [=](SdlWindow& w) { w.PresentPicture(pixels, 0, 480, 640, false); },
         "0 x 480 is not a picture size"},
        {"no height", [=](SdlWindow& w) { w.PresentPicture(pixels, 640, 0, 640, false); },
         "640 x 0 is not a picture size"},
        {"too wide", [=](SdlWindow& w) { w.PresentPicture(pixels, 20000, 1, 20000, false); },
         "20000 x 1 is not a picture size"},
        {"a pitch shorter than a row", [=](SdlWindow& w) { w.PresentPicture(pixels, 640, 480, 639, false); },
         "the pitch 639 is shorter than a row of 640 pixels"},
        {"full screen of no size", [](SdlWindow& w) { w.EnterFullScreen(0, 480); }, "0 x 480 is not a display size"},
        {"full screen too large", [](SdlWindow& w) { w.EnterFullScreen(640, 70000); },
         "640 x 70000 is not a display size"},
    };
    for (const RefusalCase& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            row.call(window());
            // Reached only when the call returned without throwing. An exception of a type other
            // than PlatformError is not caught here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), D3DERR_INVALIDCALL);
            EXPECT_NE(error.Description().find(row.says), std::string::npos) << error.Description();
        }
    }
    EXPECT_EQ(window().FullScreen(), FullScreenKind::Windowed);
}

TEST_P(WindowPresentTest, AnUnloadedWindowRefusesPresentsAndFullScreen) {
    const std::vector<uint16_t> picture(640 * 480);
    runtime_->UnloadWindow();
    // Both calls go to the same unloaded window, and their arguments are ones that other tests see
    // accepted, so the unloading is the only reason left to refuse. The second round also shows
    // that one refusal does not change the next.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "full screen");
        try {
            if (present) {
                window().PresentPicture(picture.data(), 640, 480, 640, true);
            } else {
                window().EnterFullScreen(640, 480);
            }
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), D3DERR_INVALIDCALL);
            EXPECT_NE(error.Description().find("the window has been unloaded"), std::string::npos)
                << error.Description();
        }
    }
}

// The surface sends only the boxes that changed since the last picture. After
// every picture of a run of them, what the window shows is what drawing that
// picture whole shows: for a picture of the window's size, a larger one
// scaled down and a smaller one scaled up (each box grown by the filter's
// reach), on every pixel path's kernels.
class WindowChangedPresentTest : public ::testing::Test {
protected:
    // Called once for each pixel path. The old runtime goes first, so that it shuts down under the
    // settings it was made with and the new one starts after the variables have changed. On the
    // first call there is nothing to reset.
    void start(simd::PixelPath path) {
        runtime_.reset();
        environment_.Set("SDL_VIDEODRIVER", "offscreen");
        environment_.Set("LUMIVANE_PRESENT", "surface");
        environment_.Set("LUMIVANE_PIXEL_PATH", simd::pixelPathName(path));
        runtime_.emplace();
        runtime_->ShowWindow();
    }
    SdlWindow& window() { return runtime_->Window(); }
    std::vector<uint32_t> shown() {
        // Fetched anew on each call and not kept, since SDL may replace a window's surface, for
        // instance when the window is resized.
        SDL_Surface* surface = SDL_GetWindowSurface(window().Handle());
        std::vector<uint32_t> pixels(static_cast<size_t>(surface->w) * surface->h);
        EXPECT_EQ(SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                                    SDL_PIXELFORMAT_ARGB8888, pixels.data(), surface->w * 4),
                  0);
        return pixels;
    }
    // Presents the picture as it comes, then whole, and compares the two.
    void expectAsWhole(const std::vector<uint16_t>& picture, int width, int height, int pitch) {
        window().PresentPicture(picture.data(), width, height, pitch, false);
        // A copy taken before the second present draws over the same surface. That second present
        // also leaves the window fully drawn, so an error in one step is not carried into the
        // next. Both sides use the same kernels: this finds missing or misplaced changes, not
        // wrong colours.
        const std::vector<uint32_t> changed = shown();
        window().ScreenLost();
        window().PresentPicture(picture.data(), width, height, pitch, false);
        EXPECT_EQ(changed, shown());
    }
    ScopedEnvironment environment_;
    std::optional<SystemRuntime> runtime_;
};

TEST_F(WindowChangedPresentTest, EveryPictureShowsWhatDrawingItWholeShows) {
    struct Size {
        int width, height;
    };
    for (const simd::PixelPath path : simd::runnablePixelPaths()) {
        start(path);
        for (const Size size : {Size{312, 213}, Size{640, 480}, Size{100, 70}}) {
            // The 8 extra pixels in each row hold values of the pattern too, and change does not
            // reach them, so a box computed with the width in place of the pitch lands on the
            // wrong pixels.
            const int w = size.width, h = size.height, pitch = w + 8;
            SCOPED_TRACE(std::string(simd::pixelPathName(path)) + ", " + std::to_string(w) + " x " +
                         std::to_string(h));
            std::vector<uint16_t> picture(static_cast<size_t>(pitch) * h);
            // 40503 is odd, so any 65536 consecutive indexes give different 16-bit values: 0,
            // 40503, 15470 and so on. Neighbours differ widely, and a box drawn one pixel off or
            // filtered too narrowly does not go unnoticed.
            for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i * 40503u);
            // The right and bottom bounds are exclusive. The exclusive-or changes each pixel it
            // touches, but a second time restores it: 0x0000 becomes 0xA5A5 and then 0x0000 again.
            // Where two boxes of one picture overlap, the pixels are thus back at what the window
            // already shows.
            const auto change = [&](int x0, int y0, int x1, int y1) {
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) picture[static_cast<size_t>(y) * pitch + x] ^= 0xA5A5;
            };
            expectAsWhole(picture, w, h, pitch);
            const struct {
                const char* name;
                int x0, y0, x1, y1;
            } edits[] = {
                {"the top-left pixel", 0, 0, 1, 1},
                {"the top-right pixel", w - 1, 0, w, 1},
                {"the bottom-left pixel", 0, h - 1, 1, h},
                {"the bottom-right pixel", w - 1, h - 1, w, h},
                {"the top row", 0, 0, w, 1},
                {"the bottom row", 0, h - 1, w, h},
                {"the left column", 0, 0, 1, h},
                {"the right column", w - 1, 0, w, h},
                {"a box on the right edge", w - 5, h / 3, w, h / 2},
                {"a box on the bottom edge", w / 4, h - 3, w / 2, h},
                {"a box inside", w / 3, h / 3, w / 2, h / 2},
                {"everything", 0, 0, w, h},
                {"nothing", 0, 0, 0, 0},
            };
            // The edits build on one another and are not undone, so each is compared against the
            // picture the previous one left. The last has an empty box and presents the same
            // picture again, where there is no change to send.
            for (const auto& edit : edits) {
                SCOPED_TRACE(edit.name);
                change(edit.x0, edit.y0, edit.x1, edit.y1);
                expectAsWhole(picture, w, h, pitch);
            }
            // Boxes picked at random, several a picture (seeded: the same run everywhere).
            std::mt19937 random(28);
            for (int run = 0; run < 12; ++run) {
                SCOPED_TRACE("random run " + std::to_string(run));
                // One to twelve boxes, drawn once when the loop starts. Each side is 1 to 9 pixels
                // long and cut at the picture's edge: with w = 312, x0 = 310 and a draw of 5 the
                // box would end at 316 and is cut to 312, leaving 2 columns.
                for (uint32_t boxes = 1 + random() % 12; boxes > 0; --boxes) {
                    const int x0 = static_cast<int>(random() % static_cast<uint32_t>(w));
                    const int y0 = static_cast<int>(random() % static_cast<uint32_t>(h));
                    change(x0, y0, std::min(w, x0 + 1 + static_cast<int>(random() % 9)),
                           std::min(h, y0 + 1 + static_cast<int>(random() % 9)));
                }
                expectAsWhole(picture, w, h, pitch);
            }
        }
    }
}

TEST_F(WindowChangedPresentTest, AnExposeBringsTheWholePictureBack) {
    start(simd::runnablePixelPaths().back());
    const std::vector<uint16_t> picture(640 * 480, 0x07E0);
    window().PresentPicture(picture.data(), 640, 480, 640, false);
    const std::vector<uint32_t> whole = shown();
    SDL_Surface* surface = SDL_GetWindowSurface(window().Handle());
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    window().PresentPicture(picture.data(), 640, 480, 640, false);
    // Shows that the white fill survives a present of the same picture. Without this step the last
    // comparison would hold even if each present redrew everything, and would say nothing about
    // the expose.
    EXPECT_NE(shown(), whole) << "nothing changed: nothing drawn";
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window().Id();
    event.window.event = SDL_WINDOWEVENT_EXPOSED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    // The expose takes effect through the pump, so it has to run between the event and the next
    // present. Nothing here calls ScreenLost directly.
    runtime_->PumpMessages();
    window().PresentPicture(picture.data(), 640, 480, 640, false);
    EXPECT_EQ(shown(), whole);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowPresentTest, ::testing::Values(PresentPath::Renderer, PresentPath::Surface),
                         [](const ::testing::TestParamInfo<PresentPath>& path) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores. It is the same text that the
                             // fixture puts into LUMIVANE_PRESENT.
                             return std::string(PresentPathName(path.param));
                         });

} // namespace
