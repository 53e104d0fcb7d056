// What the screen of a real X server (a private 24-bit Xvfb, no window
// manager, no GPU) shows on each present path: in a real 640 × 480 mode
// exactly the device's pixels, each widened by the project's one rule; on a
// 1280 × 1024 screen without that mode, bars above and below and, on the
// surface path, exactly the plain scaler's picture. Skipped where Xvfb is not
// installed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rgb565.h"
#include "platform/runtime/system_runtime.h"
#include "platform/picture/picture_kernels.h"
#include "testkit/scoped_environment.h"
#include "testkit/xvfb_required.h"
#include "testkit/xvfb_session.h"

namespace {

// A 640 × 480 picture of every 16-bit value, in rows of 656, then again.
constexpr int Width = 640;
constexpr int Height = 480;
constexpr int Pitch = 656;
std::vector<uint16_t> picture() {
    std::vector<uint16_t> pixels(Pitch * Height, 0xF81F);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) pixels[y * Pitch + x] = static_cast<uint16_t>((y * Width + x) * 40503u);
    return pixels;
}

// Presents a few frames, as the program's loop does (SDL shows a picture
// drawn right after the window's resize only once it has seen the resize).
void present(SystemRuntime& runtime, const std::vector<uint16_t>& pixels) {
    for (int frame = 0; frame < 3; ++frame) {
        runtime.Window().PresentPicture(pixels.data(), Width, Height, Pitch, false);
        runtime.PumpMessages();
    }
}

class WindowXvfbPresentTest : public ::testing::TestWithParam<PresentPath> {
protected:
    void use(const XvfbSession& server) {
        environment_.Set("DISPLAY", server.Display());
        environment_.Set("SDL_VIDEODRIVER", "x11");
        environment_.Set("LUMIVANE_PRESENT", PresentPathName(GetParam()));
    }
    // Takes the display for the picture, presents it and reads the screen
    // back while the window still holds it.
    std::vector<uint32_t> shownOn(XvfbSession& server, FullScreenKind kind, const std::vector<uint16_t>& pixels,
                                  int& width, int& height) {
        use(server);
        SystemRuntime runtime;
        EXPECT_EQ(runtime.Window().Path(), GetParam());
        runtime.ShowWindow();
        runtime.Window().EnterFullScreen(640, 480);
        EXPECT_EQ(runtime.Window().FullScreen(), kind);
        present(runtime, pixels);
        return server.ReadScreen(width, height);
    }
    ScopedEnvironment environment_;
};

TEST_P(WindowXvfbPresentTest, ARealModeShowsEveryPixelWidenedByTheRule) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    const std::vector<uint16_t> pixels = picture();
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> screen = shownOn(server, FullScreenKind::RealMode, pixels, width, height);
    ASSERT_GE(width, Width);
    ASSERT_GE(height, Height);
    int wrong = 0;
    for (int y = 0; y < Height && wrong < 5; ++y) {
        for (int x = 0; x < Width && wrong < 5; ++x) {
            const uint16_t pixel = pixels[y * Pitch + x];
            const uint32_t expected = rgb565::toArgb(pixel) & 0xFFFFFFu;
            if (screen[y * width + x] != expected) {
                ++wrong;
                ADD_FAILURE() << "(" << x << ", " << y << ") of " << std::hex << pixel << ": shown "
                              << screen[y * width + x] << ", expected " << expected;
            }
        }
    }
}

TEST_P(WindowXvfbPresentTest, AScaledScreenHasBarsAboveAndBelowAndThePlainScalersPicture) {
    XvfbSession server("1280x1024x24");
    LUMIVANE_REQUIRE_SERVER(server);
    const std::vector<uint16_t> pixels = picture();
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> screen = shownOn(server, FullScreenKind::ScaledDesktop, pixels, width, height);
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 1024);
    // 640 × 480 scaled by 2 to 1280 × 960: bars of 32 rows above and below.
    for (const int y : {0, 16, 31, 992, 1008, 1023}) {
        for (const int x : {0, 640, 1279}) EXPECT_EQ(screen[y * width + x], 0u) << "bar at (" << x << ", " << y << ")";
    }
    if (GetParam() != PresentPath::Surface) return; // the renderer filters its own way
    // The plain kernels: convert, then scale into 1280 × 960.
    std::vector<uint32_t> converted(Width * Height);
    picture::ConvertPlain(pixels.data(), Width, Height, Pitch, reinterpret_cast<uint8_t*>(converted.data()), Width * 4,
                          picture::Layout32{16, 8, 0, 0});
    std::vector<uint32_t> scaled(1280 * 960);
    picture::ScaleScratch scratch;
    picture::ScalePlain(reinterpret_cast<const uint8_t*>(converted.data()), Width, Width * 4,
                        reinterpret_cast<uint8_t*>(scaled.data()), 1280 * 4, picture::LinearTaps(Width, 1280),
                        picture::LinearTaps(Height, 960), scratch);
    int wrong = 0;
    for (int y = 0; y < 960 && wrong < 5; ++y) {
        for (int x = 0; x < 1280 && wrong < 5; ++x) {
            const uint32_t shown = screen[(y + 32) * width + x];
            const uint32_t expected = scaled[y * 1280 + x] & 0xFFFFFFu;
            if (shown != expected) {
                ++wrong;
                ADD_FAILURE() << "(" << x << ", " << y + 32 << "): shown " << std::hex << shown << ", expected "
                              << expected;
            }
        }
    }
}

TEST(WindowXvfbPresentChoiceTest, AutoTakesTheSurfaceWithoutMakingARendererWhereTheServerHasNoDirectRendering) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ScopedEnvironment environment;
    environment.Set("DISPLAY", server.Display());
    environment.Set("SDL_VIDEODRIVER", "x11");
    environment.Unset("LUMIVANE_PRESENT");
    SystemRuntime runtime;
    EXPECT_EQ(runtime.Window().Path(), PresentPath::Surface);
    EXPECT_EQ(runtime.Window().Renderer(), nullptr);
    EXPECT_EQ(runtime.Window().GlRenderer(), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowXvfbPresentTest, ::testing::Values(PresentPath::Renderer, PresentPath::Surface),
                         [](const ::testing::TestParamInfo<PresentPath>& path) {
                             return std::string(PresentPathName(path.param));
                         });

} // namespace
