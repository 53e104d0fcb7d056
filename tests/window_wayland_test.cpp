// The Wayland presenter: where the picture goes and who scales it (a table),
// its buffers and its failure lines against a real compositor, and what
// weston's output shows on both of its renderers: at 640 × 480 exactly the
// device's pixels, on a 16:9 output black bars at the sides, and without the
// compositor's viewporter exactly our own plain scaler's picture. weston runs
// with its X11 backend inside a private Xvfb (testkit/weston_session.h);
// skipped where Xvfb or weston is not installed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <wayland-client.h>

#include "viewporter-client-protocol.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/rgb565.h"
#include "platform/runtime/system_runtime.h"
#include "platform/picture/picture_kernels.h"
#include "platform/window/present/present_path.h"
#include "platform/window/present/wayland_buffers.h"
#include "platform/window/present/wayland_failure.h"
#include "platform/window/present/wayland_geometry.h"
#include "testkit/every_value_picture.h"
#include "testkit/scoped_environment.h"
#include "testkit/row_name.h"
#include "testkit/weston_required.h"

namespace {

using namespace std::chrono_literals;
using wayland::Arrange;
using wayland::Arrangement;

// ---- where the picture goes ---------------------------------------------------------------

TEST(WaylandGeometryTest, ThePictureGoesWhereItKeepsItsShapeScaledOnceByWhoeverCan) {
    struct Case {
        const char* name;
        int windowWidth, windowHeight, scale;
        bool viewporter;
        Arrangement expected;
    };
    const Case cases[] = {
        {"its own size: the buffer as it is, no viewport", 640, 480, 1, true, {{0, 0, 640, 480}, 640, 480, 1, false, false}},
        {"16:9: bars at the sides, the compositor scales", 1024, 576, 1, true, {{128, 0, 768, 576}, 640, 480, 1, true, false}},
        {"1080p", 1920, 1080, 1, true, {{240, 0, 1440, 1080}, 640, 480, 1, true, false}},
        {"5:4: bars above and below", 1280, 1024, 1, true, {{0, 32, 1280, 960}, 640, 480, 1, true, false}},
        // On a scale-2 output the window is 1280 × 720 units, 2560 × 1440 pixels:
        // the viewport takes the 640 × 480 pixels to 1920 × 1440 in one step.
        {"scale 2 with a viewporter: one step, from our pixels", 1280, 720, 2, true,
         {{160, 0, 960, 720}, 640, 480, 1, true, false}},
        {"its own size on a scale-2 output", 640, 480, 2, true, {{0, 0, 640, 480}, 640, 480, 1, false, false}},
        {"no viewporter, its own size: converted only", 640, 480, 1, false, {{0, 0, 640, 480}, 640, 480, 1, false, false}},
        {"no viewporter, 16:9: our scaler into the place", 1024, 576, 1, false,
         {{128, 0, 768, 576}, 768, 576, 1, false, true}},
        {"no viewporter, scale 2: our scaler into the output's pixels", 1280, 720, 2, false,
         {{160, 0, 960, 720}, 1920, 1440, 2, false, true}},
        {"no viewporter, scale 2, half its size: the output's pixels are the picture's", 320, 240, 2, false,
         {{0, 0, 320, 240}, 640, 480, 2, false, false}},
        {"a scale below 1 counts as 1", 1024, 576, 0, false, {{128, 0, 768, 576}, 768, 576, 1, false, true}},
        {"a window without a size yet: nothing", 0, 0, 1, true, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Arrangement got = Arrange(640, 480, row.windowWidth, row.windowHeight, row.scale, row.viewporter);
        EXPECT_TRUE(got == row.expected) << "place " << got.place.x << "," << got.place.y << " " << got.place.width
                                         << "x" << got.place.height << " buffer " << got.bufferWidth << "x"
                                         << got.bufferHeight << " scale " << got.bufferScale << " viewport "
                                         << got.viewport << " ours " << got.ourScale;
        EXPECT_EQ(got.Empty(), row.windowWidth == 0);
    }
}

// On Wayland where the compositor offers what our buffers need, they are the
// surface path, whatever brought the choice there; the renderer stays the
// renderer.
TEST(WaylandChoiceTest, TheSurfacePathOnWaylandIsOurOwnBuffers) {
    struct Case {
        const char* name;
        PresentAsked asked;
        GpuFacts facts;
        PresentPath path;
    };
    const Case cases[] = {
        {"auto, no GPU", PresentAsked::Auto, {.reachable = false, .accelerated = false, .glRenderer = "", .waylandBuffers = true}, PresentPath::Wayland},
        {"auto, llvmpipe", PresentAsked::Auto, {.reachable = true, .accelerated = true, .glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)", .waylandBuffers = true},
         PresentPath::Wayland},
        {"auto, a GPU", PresentAsked::Auto, {.reachable = true, .accelerated = true, .glRenderer = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", .waylandBuffers = true},
         PresentPath::Renderer},
        {"surface by name", PresentAsked::Surface, {.reachable = true, .accelerated = true, .glRenderer = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", .waylandBuffers = true},
         PresentPath::Wayland},
        {"renderer by name", PresentAsked::Renderer, {.reachable = false, .accelerated = false, .glRenderer = "", .waylandBuffers = true}, PresentPath::Renderer},
        {"auto, no GPU, a compositor without our needs", PresentAsked::Auto, {.reachable = false, .accelerated = false, .glRenderer = "", .waylandBuffers = false},
         PresentPath::Surface},
        {"surface by name, a compositor without our needs", PresentAsked::Surface, {.reachable = false, .accelerated = false, .glRenderer = "", .waylandBuffers = false},
         PresentPath::Surface},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChoosePresentPath(row.asked, row.facts), row.path);
    }
}

// ---- against a real compositor ------------------------------------------------------------

// A client connection of the test's own to a compositor, with the globals bound.
struct Client {
    explicit Client(const WestonSession& weston) {
        ScopedEnvironment environment;
        environment.Set("XDG_RUNTIME_DIR", weston.RuntimeDirectory());
        display = wl_display_connect(weston.Socket().c_str());
        if (display == nullptr) return;
        registry = wl_display_get_registry(display);
        static const wl_registry_listener listener{
            [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<Client*>(data);
                if (std::strcmp(interface, "wl_compositor") == 0)
                    self->compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
                if (std::strcmp(interface, "wl_shm") == 0)
                    self->shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
                if (std::strcmp(interface, "wp_viewporter") == 0)
                    self->viewporter = static_cast<wp_viewporter*>(wl_registry_bind(r, name, &wp_viewporter_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display);
    }
    ~Client() {
        if (display == nullptr) return;
        if (viewporter != nullptr) wp_viewporter_destroy(viewporter);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (compositor != nullptr) wl_compositor_destroy(compositor);
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
    }
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wp_viewporter* viewporter = nullptr;
};

TEST(WaylandBuffersTest, ABufferIsHandedOutAgainOnlyAfterTheCompositorReleasesIt) {
    WestonSession weston({640, 480});
    LUMIVANE_REQUIRE_WESTON(weston);
    Client client(weston);
    ASSERT_NE(client.shm, nullptr);
    wl_surface* surface = wl_compositor_create_surface(client.compositor);
    {
        wayland::BufferSet buffers(client.shm);
        // Three at most, each a different one while all are held.
        std::vector<wayland::BufferSet::Buffer*> taken;
        for (int i = 0; i < wayland::BufferSet::MostBuffers; ++i) {
            wayland::BufferSet::Buffer* buffer = buffers.Take(64, 32);
            ASSERT_NE(buffer, nullptr);
            for (const auto* before : taken) EXPECT_NE(before, buffer);
            taken.push_back(buffer);
            wayland::BufferSet::Attached(*buffer);
        }
        EXPECT_EQ(buffers.Take(64, 32), nullptr) << "all three are held";
        EXPECT_EQ(buffers.Busy(), 3);
        // Attached and committed one after another: the compositor lets go of
        // each when the next replaces it.
        for (wayland::BufferSet::Buffer* buffer : taken) {
            wl_surface_attach(surface, buffer->buffer, 0, 0);
            wl_surface_commit(surface);
        }
        // The third is still attached; the first two come back once released.
        const wl_buffer* lastShown = taken.back()->buffer;
        for (int i = 0; i < 50 && buffers.Busy() > 1; ++i) wl_display_roundtrip(client.display);
        EXPECT_EQ(buffers.Busy(), 1);
        wayland::BufferSet::Buffer* again = buffers.Take(64, 32);
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again->buffer, lastShown);
        // Rows 64 × 4 bytes apart, all of the buffer ours to write.
        EXPECT_EQ(buffers.Pitch(), 256);
        std::memset(again->pixels, 0xFF, static_cast<size_t>(buffers.Pitch()) * 32);
        // A new size is a new pool: new buffers, none held.
        wayland::BufferSet::Buffer* larger = buffers.Take(128, 64);
        ASSERT_NE(larger, nullptr);
        EXPECT_EQ(buffers.Count(), 1);
        EXPECT_EQ(buffers.Busy(), 0);
    }
    wl_surface_destroy(surface);
    EXPECT_GE(wl_display_roundtrip(client.display), 0) << "our buffers broke no rule";
}

TEST(WaylandFailureTest, AProtocolErrorIsOneLineNamingTheInterfaceAndTheCompositorsMessage) {
    WestonSession weston({640, 480});
    LUMIVANE_REQUIRE_WESTON(weston);
    wayland::KeepLibraryMessages();
    Client client(weston);
    ASSERT_NE(client.viewporter, nullptr);
    EXPECT_EQ(wayland::DescribeFailure(client.display, "w"), "") << "sound so far";
    // A second viewport on one surface: what SDL's surface must never be given.
    wl_surface* surface = wl_compositor_create_surface(client.compositor);
    wp_viewport* first = wp_viewporter_get_viewport(client.viewporter, surface);
    wp_viewport* second = wp_viewporter_get_viewport(client.viewporter, surface);
    EXPECT_LT(wl_display_roundtrip(client.display), 0);
    wp_viewport_destroy(second);
    wp_viewport_destroy(first);
    wl_surface_destroy(surface);
    const std::string line = wayland::DescribeFailure(client.display, "w");
    EXPECT_EQ(line.rfind("the Wayland compositor w ended the connection for a protocol error of wp_viewporter (error " +
                             std::to_string(WP_VIEWPORTER_ERROR_VIEWPORT_EXISTS) + ": ",
                         0),
              0u)
        << line;
    EXPECT_EQ(line.back(), ')') << line;
    EXPECT_GT(line.size(), 90u) << "the compositor's own words: " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST(WaylandFailureTest, ACompositorGoneIsTheBrokenConnectionWithItsReason) {
    WestonSession weston({640, 480});
    LUMIVANE_REQUIRE_WESTON(weston);
    Client client(weston);
    ASSERT_NE(client.display, nullptr);
    kill(weston.Id(), SIGKILL);
    int result = 0;
    for (int i = 0; i < 100 && result >= 0; ++i) {
        result = wl_display_roundtrip(client.display);
        if (result >= 0) std::this_thread::sleep_for(20ms);
    }
    ASSERT_LT(result, 0);
    const std::string line = wayland::DescribeFailure(client.display, "w");
    EXPECT_EQ(line.rfind("the connection to the Wayland compositor w is broken (", 0), 0u) << line;
}

// ---- what the output shows ------------------------------------------------------------------

// A 640 × 480 picture of every 16-bit value, in rows of 656, then again.
using every_value::Height;
using every_value::picture;
using every_value::Pitch;
using every_value::Width;

// What our plain kernels make of the picture scaled to placeWidth ×
// placeHeight at (x, 0) of a black canvas of canvasWidth × canvasHeight.
std::vector<uint32_t> plainScaledOnBlack(int placeWidth, int placeHeight, int x, int canvasWidth, int canvasHeight) {
    const std::vector<uint16_t> pixels = picture();
    std::vector<uint32_t> converted(Width * Height);
    picture::ConvertPlain(pixels.data(), Width, Height, Pitch, reinterpret_cast<uint8_t*>(converted.data()), Width * 4,
                          picture::Layout32{16, 8, 0, 0});
    std::vector<uint32_t> scaled(static_cast<size_t>(placeWidth) * placeHeight);
    picture::ScaleScratch scratch;
    picture::ScalePlain(reinterpret_cast<const uint8_t*>(converted.data()), Width, Width * 4,
                        reinterpret_cast<uint8_t*>(scaled.data()), placeWidth * 4,
                        picture::LinearTaps(Width, placeWidth), picture::LinearTaps(Height, placeHeight), scratch);
    std::vector<uint32_t> canvas(static_cast<size_t>(canvasWidth) * canvasHeight, 0);
    for (int row = 0; row < placeHeight; ++row)
        for (int column = 0; column < placeWidth; ++column)
            canvas[static_cast<size_t>(row) * canvasWidth + x + column] =
                scaled[static_cast<size_t>(row) * placeWidth + column] & 0xFFFFFFu;
    return canvas;
}

struct Renderer {
    const char* name;
    bool pixman;
};

class WaylandScreenTest : public ::testing::TestWithParam<Renderer> {
protected:
    // The program's window full screen on the compositor, the picture
    // presented as the frame loop does, until the output shows `expected`
    // (0x00RRGGBB words of the output's pixels, width × height at its top
    // left) or 20 s have passed; the number of pixels that still differ.
    // windowedFrames pictures are first presented on the window as it is
    // shown (windowed, its own size), before it enters full screen.
    int shownDiffers(WestonSession& weston, const std::vector<uint32_t>& expected, int width, int height,
                     std::string& first, int windowedFrames = 0) {
        environment_.Unset("DISPLAY");
        environment_.Set("XDG_RUNTIME_DIR", weston.RuntimeDirectory());
        environment_.Set("WAYLAND_DISPLAY", weston.Socket());
        environment_.Set("SDL_VIDEODRIVER", "wayland");
        environment_.Set("LUMIVANE_PIXEL_PATH", "plain");
        environment_.Unset("LUMIVANE_PRESENT");
        SystemRuntime runtime;
        EXPECT_EQ(runtime.Window().Path(), PresentPath::Wayland);
        // The pointer, which enters at the output's corner, is not ours to check.
        SDL_ShowCursor(SDL_DISABLE);
        runtime.ShowWindow();
        const std::vector<uint16_t> pixels = picture();
        for (int frame = 0; frame < windowedFrames; ++frame) {
            runtime.Window().PresentPicture(pixels.data(), Width, Height, Pitch, true);
            runtime.PumpMessages();
        }
        runtime.Window().EnterFullScreen(Width, Height);
        int differ = width * height;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (differ > 0 && std::chrono::steady_clock::now() < deadline) {
            runtime.Window().PresentPicture(pixels.data(), Width, Height, Pitch, true);
            runtime.PumpMessages();
            int screenWidth = 0;
            int screenHeight = 0;
            const std::vector<uint32_t> screen = weston.Server().ReadScreen(screenWidth, screenHeight);
            if (screenWidth < width || screenHeight < height) continue;
            differ = 0;
            first.clear();
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint32_t shown = screen[static_cast<size_t>(y) * screenWidth + x];
                    if (shown == expected[static_cast<size_t>(y) * width + x]) continue;
                    if (differ++ == 0) {
                        char text[96];
                        std::snprintf(text, sizeof text, "(%d, %d): shown %06x, expected %06x", x, y, shown,
                                      expected[static_cast<size_t>(y) * width + x]);
                        first = text;
                    }
                }
            }
        }
        return differ;
    }
    ScopedEnvironment environment_;
};

TEST_P(WaylandScreenTest, AtThePicturesOwnSizeTheOutputShowsEveryPixelWidenedByTheRule) {
    WestonSession weston({Width, Height, GetParam().pixman});
    LUMIVANE_REQUIRE_WESTON(weston);
    const std::vector<uint16_t> pixels = picture();
    std::vector<uint32_t> expected(Width * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) expected[y * Width + x] = rgb565::toArgb(pixels[y * Pitch + x]) & 0xFFFFFFu;
    std::string first;
    EXPECT_EQ(shownDiffers(weston, expected, Width, Height, first), 0) << "first: " << first;
}

TEST_P(WaylandScreenTest, WithoutTheViewporterOurPlainScalersPictureFillsThePlaceBetweenBlackBars) {
    WestonSession weston({1024, 576, GetParam().pixman});
    LUMIVANE_REQUIRE_WESTON(weston);
    environment_.Set("LUMIVANE_WAYLAND_VIEWPORTER", "0");
    // 768 × 576 at x = 128, black on either side.
    const std::vector<uint32_t> expected = plainScaledOnBlack(768, 576, 128, 1024, 576);
    std::string first;
    EXPECT_EQ(shownDiffers(weston, expected, 1024, 576, first), 0) << "first: " << first;
}

// A scale-2 output of 640 × 360 units is 1280 × 720 pixels: the window is
// 640 × 360 units, the picture's place 480 × 360 at x = 80, which is 960 × 720
// pixels at x = 160. Without the viewporter our scaler fills exactly those
// pixels from the device's (one scaling, straight to the output's pixels),
// and the compositor shows the buffer at its scale, pixel for pixel.
TEST_P(WaylandScreenTest, OnAScale2OutputOurScalerWritesTheOutputsOwnPixelsOnce) {
    WestonSession weston({640, 360, GetParam().pixman, 2});
    LUMIVANE_REQUIRE_WESTON(weston);
    environment_.Set("LUMIVANE_WAYLAND_VIEWPORTER", "0");
    const std::vector<uint32_t> expected = plainScaledOnBlack(960, 720, 160, 1280, 720);
    std::string first;
    EXPECT_EQ(shownDiffers(weston, expected, 1280, 720, first), 0) << "first: " << first;
}

// The window shown windowed (312 × 213) gets bars of its size and, without
// the viewporter, picture buffers of its place (284 × 213); full screen on a
// 1024 × 576 output it is a new size, as when an output changes its mode,
// which must make new ones: bars of the output's size and picture buffers of
// the new place's 768 × 576. Old bars would leave most of the output
// uncovered and the picture misplaced; old picture buffers could not hold the
// scaled picture.
TEST_P(WaylandScreenTest, ANewWindowSizeMakesNewBarsAndPictureBuffers) {
    WestonSession weston({1024, 576, GetParam().pixman});
    LUMIVANE_REQUIRE_WESTON(weston);
    environment_.Set("LUMIVANE_WAYLAND_VIEWPORTER", "0");
    const std::vector<uint32_t> expected = plainScaledOnBlack(768, 576, 128, 1024, 576);
    std::string first;
    EXPECT_EQ(shownDiffers(weston, expected, 1024, 576, first, 8), 0) << "first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Renderers, WaylandScreenTest,
                         ::testing::Values(Renderer{"pixman", true}, Renderer{"gl", false}),
                         RowName());

} // namespace
