// Point sprites: size from the viewport height and the point size, the square
// they cover, their texture and their flat colour, and which ones are drawn.
#include <gtest/gtest.h>

#include "testkit/device_fixture.h"

namespace {

// 64 × 48 with identity transforms: a vertex (x, y, z) lands at
// X = (1 + x) × 32, Y = (1 − y) × 24. Point size 0.3 gives 48 × 0.3 = 14.4 pixels.
struct SpriteDevice : TestDevice {
    SpriteDevice() : TestDevice(64, 48, true) {
        device->SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
        device->SetRenderState(D3DRS_POINTSCALEENABLE, 1);
        device->SetRenderState(D3DRS_POINTSIZE, FloatBits(0.3f));
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // 2 × 2: the left texels opaque red, the right ones green but transparent.
        device->SetTexture(0, Texture(2, 2, D3DFMT_A1R5G5B5, {0xFFFF0000, 0x0000FF00, 0xFFFF0000, 0x0000FF00}));
    }
};

constexpr uint16_t Blue = Rgb565(0, 0, 31);

TEST(DeviceSprite, ASpriteCoversTheSquareTheRulePredicts) {
    struct Row {
        const char* name;
        float x, y, z;
        D3DCOLOR diffuse;
        uint16_t color;
        int col0, redLast, row0, row1; // covered rows row0..row1; red columns col0..redLast
        bool untextured = false;       // the diffuse colour alone: the whole square
    } rows[] = {
        // Centre (20, 18): edges 12.8, 27.2 and 10.8, 25.2 → columns 13..27, rows 11..25;
        // u = (x − 12.8) / 14.4 < 0.5 (opaque texels) for x up to 19.
        {"centre on a pixel", -0.375f, 0.25f, 0.5f, 0xFFFFFFFF, Rgb565(31, 0, 0), 13, 19, 11, 25},
        {"farther away, same size", -0.375f, 0.25f, 0.9f, 0xFFFFFFFF, Rgb565(31, 0, 0), 13, 19, 11, 25},
        // Centre (20.5, 19.5): edges 13.3, 27.7 and 12.3, 26.7 → columns 14..27, rows 13..26.
        {"centre between pixels", -0.359375f, 0.1875f, 0.5f, 0xFFFFFFFF, Rgb565(31, 0, 0), 14, 20, 13, 26},
        // Red texels × (128, 255, 255) = red 128 → 16 of 31, on every covered pixel.
        {"flat colour", -0.375f, 0.25f, 0.5f, 0xFF80FFFF, Rgb565(16, 0, 0), 13, 19, 11, 25},
        {"the whole square, untextured", -0.375f, 0.25f, 0.5f, 0xFFFF0000, Rgb565(31, 0, 0), 13, 27, 11, 25, true},
        {"the whole square between pixels", -0.359375f, 0.1875f, 0.5f, 0xFFFF0000, Rgb565(31, 0, 0), 14, 27, 13, 26,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteDevice t;
        if (row.untextured) t.device->SetTexture(0, nullptr);
        t.Clear(0xFF0000FF);
        t.Draw(D3DPT_POINTLIST, 1, std::vector<SceneVertex>{{row.x, row.y, row.z, row.diffuse, 0, 0}});
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool red = x >= row.col0 && x <= row.redLast && y >= row.row0 && y <= row.row1;
                ASSERT_EQ(t.Pixel(x, y), red ? row.color : Blue) << "pixel " << x << "," << y;
            }
    }
}

TEST(DeviceSprite, OnlySpritesWhoseCentreIsInTheViewVolumeAreDrawn) {
    struct Row {
        const char* name;
        float x, y, z;
        bool drawn;
        int probeX, probeY;
    } rows[] = {
        {"centre just inside the right edge, clipped there", 0.99f, 0.0f, 0.5f, true, 63, 24},
        {"centre just outside the right edge", 1.01f, 0.0f, 0.5f, false, 63, 24},
        {"in front of the near plane", 0.0f, 0.0f, -0.01f, false, 30, 24},
        {"beyond the far plane", 0.0f, 0.0f, 1.01f, false, 30, 24},
        {"behind the depth already drawn", 0.0f, 0.0f, 0.75f, false, 30, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteDevice t;
        t.Clear(0xFF0000FF, 1.0f);
        // Something nearer (depth 0.7) across the middle of the target, behind the blue.
        t.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        t.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.7f, 0);
        t.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2); // the diffuse colour, opaque
        t.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        t.device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        t.Draw(D3DPT_POINTLIST, 1, std::vector<SceneVertex>{{row.x, row.y, row.z, 0xFFFFFFFF, 0, 0}});
        EXPECT_EQ(t.Pixel(row.probeX, row.probeY), row.drawn ? 0xFFFF : Blue);
        EXPECT_EQ(t.Depth(row.probeX, row.probeY), 45874); // round(0.7 × 65535): depth writes were off
    }
}

} // namespace
