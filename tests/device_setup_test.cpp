// Device creation, the adapter's answers, the defaults the program relies on,
// clearing and presenting.
#include <cstring>
#include <gtest/gtest.h>

#include "testkit/device_fixture.h"

namespace {

// Each row builds its own Direct3D object from the adapter description it carries, then asks it
// one question. Rows that name no description leave it as {}, so they check the answers a default
// adapter gives.
TEST(DeviceSetup, CheckDeviceFormatAnswersForTheDepthBufferAndTextures) {
    D3DADAPTER_DESCRIPTION refusing;
    // This one flag departs from the default description, so the first two rows differ in nothing
    // but the adapter's answer about D16.
    refusing.AcceptsD16DepthBuffer = false;
    struct Row {
        const char* name;
        const D3DADAPTER_DESCRIPTION adapter;
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } rows[] = {
        {"D16 depth on the default adapter", {}, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {"D16 depth refused by the adapter", refusing, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16,
         D3DERR_NOTAVAILABLE},
        {"R5G6B5 is no depth format", {}, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
        {"A1R5G5B5 texture", {}, 0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5, D3D_OK},
        {"X8R8G8B8 texture", {}, 0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {"D16 is no texture format", {}, 0, D3DRTYPE_TEXTURE, D3DFMT_D16, D3DERR_NOTAVAILABLE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto d3d = DirectX8(row.adapter).Direct3DCreate8();
        EXPECT_EQ(
            d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, row.usage, row.type, row.format),
            row.expected);
    }
}

// The window outlives the device: it is declared outside the inner block and the device inside it.
// The end of that block destroys the device, and that alone must take the window out of full
// screen before the last check.
TEST(DeviceSetup, FullScreenDeviceTakesTheDisplayAndGivesItBack) {
    HeadlessWindow window;
    D3DPRESENT_PARAMETERS p = WindowedParameters(640, 480, true);
    p.Windowed = 0;
    p.hDeviceWindow = &window;
    {
        // The DirectX8 temporary ends with this statement, so all the checks below use the device
        // after it is gone.
        auto device = DirectX8().Direct3DCreate8()->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window,
                                                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p);
        EXPECT_TRUE(window.IsFullScreen());
        // A count as well as the state: a device that entered full screen twice would still pass
        // the check above.
        EXPECT_EQ(window.FullScreenEntries(), 1);
        auto bb = device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
        D3DSURFACE_DESC desc{};
        bb->GetDesc(&desc);
        EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
        EXPECT_EQ(desc.Width, 640u);
        EXPECT_EQ(desc.Height, 480u);
        // One depth value for each pixel, 640 × 480 = 307200 of them, with no padding at the row
        // ends.
        EXPECT_EQ(device->DepthBuffer().size(), 640u * 480u);
    }
    EXPECT_FALSE(window.IsFullScreen());
}

TEST(DeviceSetup, DefaultStatesAreTheOnesTheProgramReliesOn) {
    // Two devices that differ in the depth flag alone, because the default of D3DRS_ZENABLE
    // follows from whether there is a depth buffer.
    TestDevice withDepth(16, 16, true), withoutDepth(16, 16, false);
    IDirect3DDevice8& d = *withDepth.device;
    struct Row {
        const char* name;
        D3DRENDERSTATETYPE state;
        // Render states travel as DWORDs, so a float state is compared by its bit pattern: 1.0f is
        // expected as 0x3F800000, not as 1.
        DWORD expected;
    } rows[] = {
        {"ZENABLE with a depth buffer", D3DRS_ZENABLE, D3DZB_TRUE},
        {"ZWRITEENABLE", D3DRS_ZWRITEENABLE, 1},
        {"SRCBLEND", D3DRS_SRCBLEND, D3DBLEND_ONE},
        {"DESTBLEND", D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {"CULLMODE", D3DRS_CULLMODE, D3DCULL_CCW},
        {"ZFUNC", D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {"DITHERENABLE", D3DRS_DITHERENABLE, 0},
        {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE, 0},
        {"POINTSIZE", D3DRS_POINTSIZE, FloatBits(1.0f)},
        {"POINTSPRITEENABLE", D3DRS_POINTSPRITEENABLE, 0},
        {"POINTSCALEENABLE", D3DRS_POINTSCALEENABLE, 0},
        {"POINTSCALE_A", D3DRS_POINTSCALE_A, FloatBits(1.0f)},
        {"POINTSCALE_B", D3DRS_POINTSCALE_B, FloatBits(0.0f)},
        {"POINTSCALE_C", D3DRS_POINTSCALE_C, FloatBits(0.0f)},
        {"POINTSIZE_MAX is the caps' maximum", D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These values are read from the fixture's device, so a row stays a check of the default
        // as long as the fixture's set-up leaves that state alone. Lighting is the exception and
        // is checked on a separate device below.
        EXPECT_EQ(d.GetRenderState(row.state), row.expected);
    }
    // The fixture turned lighting off; a fresh device has it on.
    HeadlessWindow window;
    D3DPRESENT_PARAMETERS p = WindowedParameters(8, 8, false);
    auto fresh =
        DirectX8().Direct3DCreate8()->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p);
    EXPECT_EQ(fresh->GetRenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(withoutDepth.device->GetRenderState(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_FALSE));

    // Stage 0 starts out modulating the texture with the current colour, while stage 1 starts
    // disabled, which ends the chain of stages. A program that sets one texture therefore need not
    // touch stage 1.
    struct StageRow {
        const char* name;
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD expected;
    } stageRows[] = {
        {"stage 0 COLOROP", 0, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {"stage 0 COLORARG1", 0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {"stage 0 COLORARG2", 0, D3DTSS_COLORARG2, D3DTA_CURRENT},
        {"stage 0 ALPHAOP", 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {"stage 0 ALPHAARG1", 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {"stage 0 ADDRESSU", 0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
        {"stage 0 ADDRESSV", 0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
        {"stage 0 MIPFILTER", 0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
        {"stage 1 COLOROP", 1, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {"stage 1 ALPHAOP", 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    };
    for (const StageRow& row : stageRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(d.GetTextureStageState(row.stage, row.type), row.expected);
    }
}

TEST(DeviceSetup, DepthStatesOnADeviceWithoutDepthAreAcceptedAndSkipped) {
    TestDevice t(8, 8, false);
    // Depth testing is off by default on this device, so it is asked for explicitly. Without this
    // line the D3DCMP_NEVER below would have no effect on any device, and the test would prove
    // nothing.
    t.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    t.device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    t.device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    // The clear names a depth buffer that does not exist and must still clear the colour. Black
    // underneath means that the white pixel read later can come only from the quad.
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    // A depth function that passes nothing would hide the quad if it were applied.
    t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 8, 8, 0.5f, 0xFFFFFFFF));
    EXPECT_EQ(t.Pixel(3, 3), 0xFFFF);
    EXPECT_TRUE(t.device->DepthBuffer().empty());
}

TEST(DeviceSetup, ClearFillsColourAndDepthWithRounding) {
    struct Row {
        const char* name;
        D3DCOLOR color;
        float z;
        // R5G6B5 has no room for alpha, so the top byte of the colour must leave no trace here;
        // the rows use both 00 and FF there.
        uint16_t pixel;
        uint16_t depth;
    } rows[] = {
        {"black, far", 0x00000000, 1.0f, 0x0000, 0xFFFF},
        {"white, near", 0xFFFFFFFF, 0.0f, 0xFFFF, 0x0000},
        // 15 × 31 / 255 = 1.82 → 2 and 15 × 63 / 255 = 3.71 → 4 (truncation gives 1 and 3).
        {"0x0F greys round up", 0xFF0F0F0F, 0.5f, Rgb565(2, 4, 2), 32768}, // 32767.5 → even
        // 0x84 × 31 / 255 = 16.05 → 16; 0x43 × 63 / 255 = 16.55 → 17; 0x0B × 31 / 255 = 1.34 → 1.
        {"mixed channels", 0x0084430B, 0.25f, Rgb565(16, 17, 1), 16384}, // 16383.75 → 16384
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new device for each row, so that a clear that did nothing could not pass on the values
        // left by the row before.
        TestDevice t(4, 4, true);
        t.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, row.color, row.z, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // ASSERT leaves the whole test at the first wrong pixel, so one bad clear gives a
                // single failure instead of sixteen, and later rows do not run.
                ASSERT_EQ(t.Pixel(x, y), row.pixel) << x << "," << y;
                ASSERT_EQ(t.Depth(x, y), row.depth) << x << "," << y;
            }
    }
}

TEST(DeviceSetup, ClearWithRectanglesClipsThemToTheViewport) {
    TestDevice t(8, 8, true);
    t.Clear(0x00000000);
    // Each rectangle is left, top, right, bottom, with the right and bottom edges excluded. Cut to
    // the 8 × 8 viewport, the first covers columns 0 to 1 and rows 0 to 2, the second columns and
    // rows 6 to 7: 6 + 4 = 10 white pixels.
    const D3DRECT rects[] = {{-5, -5, 2, 3}, {6, 6, 20, 20}};
    t.device->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = (x < 2 && y < 3) || (x >= 6 && y >= 6);
            ASSERT_EQ(t.Pixel(x, y), inside ? 0xFFFF : 0x0000) << x << "," << y;
        }
}

// Present shows the back buffer, and then a flip (or a discard) trades it for
// the front buffer: the back buffer holds the picture shown before (none yet:
// black), as one back buffer in a chain does. A copy keeps the back buffer.
TEST(DeviceSetup, PresentShowsTheBackBufferThenFlipsOrKeepsItByTheSwapEffect) {
    for (const D3DSWAPEFFECT effect : {D3DSWAPEFFECT_FLIP, D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_COPY}) {
        SCOPED_TRACE(effect);
        HeadlessWindow window;
        D3DPRESENT_PARAMETERS p = WindowedParameters(6, 4, false);
        p.SwapEffect = effect;
        p.hDeviceWindow = &window;
        const auto device = DirectX8().Direct3DCreate8()->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window,
                                                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p);
        // This device is made without the fixture, so the lighting state and the vertex format
        // that the drawing relies on are set here.
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetVertexShader(ScreenVertexFormat);
        // The back buffer is asked for afresh on each call, because Present may trade the buffers:
        // a read after it has to see whichever picture is behind by then.
        auto pixel = [&](int x, int y) {
            uint16_t v;
            auto bb = device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
            // Rows are stepped by the pitch, in bytes, which may exceed the 6 × 2 = 12 bytes of
            // pixels in a row. Copying the two bytes avoids reading them through a pointer of
            // another type.
            std::memcpy(&v, bb->Bits() + static_cast<size_t>(y) * bb->Pitch() + static_cast<size_t>(x) * 2, 2);
            return v;
        };
        const uint16_t red = Rgb565(31, 0, 0), blue = Rgb565(0, 0, 31);
        // Two pictures, each presented: red on the left, then blue on the right, over a cleared one.
        std::vector<uint16_t> shown[2];
        for (int k = 0; k < 2; ++k) {
            // Clearing comes first in each round, since the back buffer still holds an older
            // picture. With D3DSWAPEFFECT_COPY the red quad would otherwise remain beside the blue
            // one.
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            device->BeginScene();
            const auto quad = k == 0 ? Quad(0, 0, 3, 4, 0.5f, 0xFFFF0000) : Quad(3, 0, 6, 4, 0.5f, 0xFF0000FF);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(ScreenVertex));
            device->EndScene();
            // The picture is saved before Present, because after a flip or discard the back buffer
            // no longer holds it.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) shown[k].push_back(pixel(x, y));
            device->Present(nullptr, nullptr, nullptr, nullptr);
            ASSERT_EQ(window.PresentCount(), static_cast<unsigned>(k + 1));
            ASSERT_EQ(window.PictureWidth(), 6u);
            ASSERT_EQ(window.PictureHeight(), 4u);
            EXPECT_EQ(window.Picture(), shown[k]);
            EXPECT_EQ(device->FrontBuffer(), shown[k]);
            std::vector<uint16_t> back;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) back.push_back(pixel(x, y));
            // What a flip should leave behind: in the first round 6 × 4 = 24 black pixels, as
            // nothing was shown yet; in the second the red picture of the first round.
            const std::vector<uint16_t> before = k == 0 ? std::vector<uint16_t>(24, 0) : shown[0];
            EXPECT_EQ(back, effect == D3DSWAPEFFECT_COPY ? shown[k] : before);
        }
        // Index 0 is pixel (0, 0) and index 5 is pixel (5, 0). Without these two checks, blank
        // pictures would satisfy most of the comparisons above.
        EXPECT_EQ(shown[0][0], red);
        EXPECT_EQ(shown[1][5], blue);
    }
}

TEST(DeviceSetup, TexturesFollowTheCapsAndBelongToTheirDevice) {
    D3DADAPTER_DESCRIPTION small;
    // One below a power of two, so a texture 512 wide is refused while one 512 high is still
    // within its own limit.
    small.Caps.MaxTextureWidth = 511;
    small.Caps.MaxTextureHeight = 512;
    TestDevice t(8, 8, false, small);
    D3DCAPS8 caps{};
    t.device->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.MaxTextureWidth, 511u);
    EXPECT_NO_THROW(t.device->CreateTexture(256, 512, 0, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT));
    EXPECT_THROW(t.device->CreateTexture(512, 512, 0, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT), PlatformError);
    // Zero levels asks for the full mipmap chain, which halves the size down to 1 × 1; from 32
    // that makes six levels.
    auto full = t.device->CreateTexture(32, 32, 0, 0, D3DFMT_A1R5G5B5, D3DPOOL_DEFAULT);
    EXPECT_EQ(full->GetLevelCount(), 6u); // 32, 16, 8, 4, 2, 1
    EXPECT_EQ(full->Owner(), t.device.get());
}

TEST(DeviceSetup, ASquareTextureIsBoundedByTheWidthLimitAlone) {
    D3DADAPTER_DESCRIPTION adapter;
    adapter.Caps.MaxTextureWidth = 512;
    adapter.Caps.MaxTextureHeight = 256;
    TestDevice t(8, 8, false, adapter);
    // The limits are 512 wide and 256 high. The first row exceeds the height limit and must still
    // succeed, while 256 × 512 has the same height and must fail because it is not square.
    const struct {
        UINT width, height;
        bool made;
    } rows[] = {
        {512, 512, true},  // square: the width limit on both sides
        {513, 513, false}, // square beyond the width limit
        {512, 256, true},  // a rectangle meets each side's own limit
        {512, 257, false},
        {256, 512, false},
        {128, 256, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        bool made = true;
        try {
            t.device->CreateTexture(row.width, row.height, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT);
        } catch (const PlatformError&) {
            made = false;
        }
        EXPECT_EQ(made, row.made);
    }
}

} // namespace
