// What the screen of a real X server (a private 24-bit Xvfb, no window
// manager, no GPU) shows on each present path: in a real 640 × 480 mode
// exactly the device's pixels, each widened by the project's one rule; on a
// 1280 × 1024 screen without that mode, bars above and below and, on the
// surface path, exactly the plain scaler's picture; and so after each of many
// frames a device draws, though the surface sends only what changed. Skipped
// where Xvfb is not installed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/rgb565.h"
#include "platform/runtime/system_runtime.h"
#include "platform/picture/picture_kernels.h"
#include "testkit/every_value_picture.h"
#include "testkit/scoped_environment.h"
#include "testkit/xvfb_required.h"
#include "testkit/xvfb_session.h"

namespace {

// A 640 × 480 picture of every 16-bit value, in rows of 656, then again.
using every_value::Height;
using every_value::picture;
using every_value::Pitch;
using every_value::Width;

// Presents a few frames, as the program's loop does (SDL shows a picture
// drawn right after the window's resize only once it has seen the resize).
void present(SystemRuntime& runtime, const std::vector<uint16_t>& pixels) {
    for (int frame = 0; frame < 3; ++frame) {
        runtime.Window().PresentPicture(pixels.data(), Width, Height, Pitch, false);
        runtime.PumpMessages();
    }
}

// The screen's rows from `top` on, w × h of them, against expected(x, y)
// (24 bits): at most `most` that differ are reported, each by its place on
// the screen after `label`; returns how many were reported.
template <typename Expected>
int reportWrongPixels(const std::vector<uint32_t>& screen, int screenWidth, int top, int w, int h, int most,
                      const std::string& label, Expected expected) {
    int wrong = 0;
    for (int y = 0; y < h && wrong < most; ++y)
        for (int x = 0; x < w && wrong < most; ++x) {
            const uint32_t shown = screen[(y + top) * screenWidth + x];
            const uint32_t wanted = expected(x, y);
            if (shown != wanted) {
                ++wrong;
                ADD_FAILURE() << label << "(" << x << ", " << y + top << "): shown " << std::hex << shown
                              << ", expected " << wanted;
            }
        }
    return wrong;
}

// The program's window on the server, through SDL's X11 driver.
void onServer(ScopedEnvironment& environment, const XvfbSession& server) {
    environment.Set("DISPLAY", server.Display());
    environment.Set("SDL_VIDEODRIVER", "x11");
}

class WindowXvfbPresentTest : public ::testing::TestWithParam<PresentPath> {
protected:
    void use(const XvfbSession& server) {
        onServer(environment_, server);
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
    reportWrongPixels(screen, width, 0, Width, Height, 5, "",
                      [&](int x, int y) { return rgb565::toArgb(pixels[y * Pitch + x]) & 0xFFFFFFu; });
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
    reportWrongPixels(screen, width, 32, 1280, 960, 5, "",
                      [&](int x, int y) { return scaled[y * 1280 + x] & 0xFFFFFFu; });
}

// A device drawing into the window, frame after frame, as the program does:
// a still backdrop the device remembers, sprites that move, a corner that
// changes now and then, and now and then a frame that changes everywhere.
// The screen read back after each frame is the device's frame exactly,
// though the surface sends only what changed.
class DeviceFrames {
public:
    explicit DeviceFrames(HWND window) {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = Width;
        p.BackBufferHeight = Height;
        p.BackBufferFormat = D3DFMT_R5G6B5;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 0;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        p.hDeviceWindow = window;
        p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        device_ = DirectX8().Direct3DCreate8()->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                             D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p);
        device_->SetRenderState(D3DRS_LIGHTING, 0);
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
        device_->SetRenderState(D3DRS_POINTSIZE, 0x41000000u); // 8.0f
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        texture_ = device_->CreateTexture(64, 64, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
        D3DLOCKED_RECT lr{};
        texture_->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = static_cast<uint32_t>((x * 4) << 16 | (y * 4) << 8 | ((x ^ y) * 4));
        texture_->UnlockRect(0);
    }
    void Draw(int frame) {
        IDirect3DDevice8& d = *device_;
        d.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, frame % 150 == 149 ? 0xFF404040u : 0xFF000000u, 1.0f, 0);
        d.BeginScene();
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        d.SetTexture(0, texture_);
        const float shift = frame % 150 == 149 ? 3.0f : 0.0f; // the backdrop moves, then is back
        quad(0 + shift, 0, Width, Height * 0.6f, 0.9f, 0xFFFFFFFFu);
        quad(0, Height * 0.6f, Width - shift, Height, 0.5f, 0xFFC08060u);
        d.SetTexture(0, nullptr);
        quad(0, 0, 60, 16, 0.1f, 0xFF000000u | static_cast<uint32_t>(frame / 30) * 0x00102030u); // a counter
        struct Vertex {
            float x, y, z, rhw;
            uint32_t diffuse, specular;
            float u, v;
        } sprites[24];
        for (int i = 0; i < 24; ++i) {
            const float t = static_cast<float>(frame + i * 13) * 0.05f;
            sprites[i] = {320 + 200 * std::sin(t + i), 240 + 150 * std::cos(t * 1.3f + i), 0.3f, 1,
                          0x80000000u | static_cast<uint32_t>(i) * 0x0A0B0Cu, 0, 0, 0};
        }
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        d.DrawPrimitiveUP(D3DPT_POINTLIST, 24, sprites, sizeof(Vertex));
        d.EndScene();
        d.Present(nullptr, nullptr, nullptr, nullptr);
    }
    std::vector<uint16_t> Front() const { return device_->FrontBuffer(); }

private:
    void quad(float x0, float y0, float x1, float y1, float z, uint32_t color) {
        struct Vertex {
            float x, y, z, rhw;
            uint32_t diffuse, specular;
            float u, v;
        } v[4] = {{x0, y0, z, 1, color, 0, 0, 0}, {x1, y0, z, 1, color, 0, 1, 0}, {x0, y1, z, 1, color, 0, 0, 1},
                  {x1, y1, z, 1, color, 0, 1, 1}};
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
    }
    std::shared_ptr<IDirect3DDevice8> device_;
    std::shared_ptr<IDirect3DTexture8> texture_;
};

// The surface path, whose present returns once the server has the picture
// (SDL waits for it: XSync), so the screen can be read at once after each.
TEST(WindowXvfbChangedPresentTest, InARealModeTheScreenIsEveryFrameOfTheDeviceWidened) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ASSERT_TRUE(server.AddDisplayMode(640, 480)) << server.Failure();
    ScopedEnvironment environment;
    onServer(environment, server);
    environment.Set("LUMIVANE_PRESENT", "surface");
    SystemRuntime runtime;
    runtime.ShowWindow();
    {
        DeviceFrames frames(runtime.WindowHandle());
        EXPECT_EQ(runtime.Window().FullScreen(), FullScreenKind::RealMode);
        for (int frame = 0; frame < 600; ++frame) {
            frames.Draw(frame);
            runtime.PumpMessages();
            if (frame < 2) continue; // SDL shows a picture drawn right after the resize once it has seen it
            int width = 0;
            int height = 0;
            const std::vector<uint32_t> screen = server.ReadScreen(width, height);
            ASSERT_GE(width, Width);
            ASSERT_GE(height, Height);
            const std::vector<uint16_t> front = frames.Front();
            if (reportWrongPixels(screen, width, 0, Width, Height, 3, "frame " + std::to_string(frame) + " ",
                                  [&](int x, int y) { return rgb565::toArgb(front[y * Width + x]) & 0xFFFFFFu; }))
                break;
        }
    }
}

// Scaled to the desktop, every frame is the plain scaler's picture of the device's frame.
TEST(WindowXvfbChangedPresentTest, ScaledTheScreenIsEveryFrameOfTheDeviceScaled) {
    XvfbSession server("1280x1024x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ScopedEnvironment environment;
    onServer(environment, server);
    environment.Set("LUMIVANE_PRESENT", "surface");
    SystemRuntime runtime;
    runtime.ShowWindow();
    DeviceFrames frames(runtime.WindowHandle());
    EXPECT_EQ(runtime.Window().FullScreen(), FullScreenKind::ScaledDesktop);
    const std::vector<picture::Tap> xTaps = picture::LinearTaps(Width, 1280), yTaps = picture::LinearTaps(Height, 960);
    std::vector<uint32_t> converted(Width * Height), scaled(1280 * 960);
    picture::ScaleScratch scratch;
    for (int frame = 0; frame < 160; ++frame) {
        frames.Draw(frame);
        runtime.PumpMessages();
        if (frame < 2) continue;
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> screen = server.ReadScreen(width, height);
        ASSERT_EQ(width, 1280);
        const std::vector<uint16_t> front = frames.Front();
        picture::ConvertPlain(front.data(), Width, Height, Width, reinterpret_cast<uint8_t*>(converted.data()),
                              Width * 4, picture::Layout32{16, 8, 0, 0});
        picture::ScalePlain(reinterpret_cast<const uint8_t*>(converted.data()), Width, Width * 4,
                            reinterpret_cast<uint8_t*>(scaled.data()), 1280 * 4, xTaps, yTaps, scratch);
        if (reportWrongPixels(screen, width, 32, 1280, 960, 3, "frame " + std::to_string(frame) + " ",
                              [&](int x, int y) { return scaled[y * 1280 + x] & 0xFFFFFFu; }))
            break;
    }
}

TEST(WindowXvfbPresentChoiceTest, AutoTakesTheSurfaceWithoutMakingARendererWhereTheServerHasNoDirectRendering) {
    XvfbSession server("1024x768x24");
    LUMIVANE_REQUIRE_SERVER(server);
    ScopedEnvironment environment;
    onServer(environment, server);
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
