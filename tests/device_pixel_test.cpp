// What a covered pixel becomes: depth test and write, texture sampling,
// stage 0's operations, blending and the R5G6B5 rounding.
#include <gtest/gtest.h>

#include "testkit/device_fixture.h"

namespace {

constexpr uint32_t Byte5(uint32_t v) { return (v * 255 + 15) / 31; } // 5 bits widened, exactly
constexpr uint32_t Byte6(uint32_t v) { return (v * 255 + 31) / 63; }

TEST(DevicePixel, DepthTestAndWrite) {
    struct Draw {
        float z;
        D3DCOLOR color;
        DWORD zWrite;
    };
    struct Row {
        const char* name;
        std::vector<Draw> draws;
        uint16_t pixel;
        uint16_t depth;
    } rows[] = {
        {"LESSEQUAL passes at equal depth", {{0.5f, 0xFFFF0000, 1}, {0.5f, 0xFF00FF00, 1}}, Rgb565(0, 63, 0), 32768},
        {"a farther quad is hidden", {{0.5f, 0xFFFF0000, 1}, {0.75f, 0xFF00FF00, 1}}, Rgb565(31, 0, 0), 32768},
        {"a nearer quad wins", {{0.5f, 0xFFFF0000, 1}, {0.25f, 0xFF00FF00, 1}}, Rgb565(0, 63, 0), 16384},
        {"the sky at 1.0 passes the cleared depth and leaves it", {{1.0f, 0xFF0000FF, 1}}, Rgb565(0, 0, 31), 0xFFFF},
        {"with depth writes off a near quad leaves the depth",
         {{0.25f, 0xFFFF0000, 0}, {0.5f, 0xFF00FF00, 1}},
         Rgb565(0, 63, 0),
         32768},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t(8, 8, true);
        t.Clear(0x00000000, 1.0f);
        for (const Draw& d : row.draws) {
            t.device->SetRenderState(D3DRS_ZWRITEENABLE, d.zWrite);
            t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 8, 8, d.z, d.color));
        }
        EXPECT_EQ(t.Pixel(3, 4), row.pixel);
        EXPECT_EQ(t.Depth(3, 4), row.depth);
    }
}

TEST(DevicePixel, ATextureMappedTexelToPixelIsReproducedExactly) {
    // 8 × 4 texels, each its own colour, every channel exact in R5G6B5.
    std::vector<D3DCOLOR> texels;
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 8; ++i)
            texels.push_back(0xFF000000u | (Byte5(3 * i + 1) << 16) | (Byte6(7 * j + 2 * i) << 8) | Byte5(31 - 4 * i));
    struct Row {
        const char* name;
        D3DFORMAT format;
        DWORD filter;
        float offset; // where the quad starts: texel centres fall on pixel centres at −0.5
    } rows[] = {
        {"bilinear, R5G6B5", D3DFMT_R5G6B5, D3DTEXF_LINEAR, -0.5f},
        {"bilinear, X8R8G8B8", D3DFMT_X8R8G8B8, D3DTEXF_LINEAR, -0.5f},
        {"nearest, X8R8G8B8", D3DFMT_X8R8G8B8, D3DTEXF_POINT, -0.5f},
        {"nearest, quad on the pixel grid", D3DFMT_A8R8G8B8, D3DTEXF_POINT, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t(12, 6, false);
        t.device->SetTexture(0, t.Texture(8, 4, row.format, texels));
        t.device->SetTextureStageState(0, D3DTSS_MAGFILTER, row.filter);
        t.device->SetTextureStageState(0, D3DTSS_MINFILTER, row.filter);
        t.Clear(0x00000000);
        t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(row.offset, row.offset, 8 + row.offset, 4 + row.offset));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint16_t expected =
                    x < 8 && y < 4 ? Rgb565(3 * x + 1, 7 * y + 2 * x, 31 - 4 * x) : static_cast<uint16_t>(0);
                ASSERT_EQ(t.Pixel(x, y), expected) << "pixel " << x << "," << y;
            }
    }
}

TEST(DevicePixel, FilteringAndAddressingAtTheTextureEdge) {
    // Texels black and white, 2 × 1. A quad two pixels wide puts pixel 0's centre
    // at u = 0 (the left edge of texel 0) and pixel 1's at u = 0.5 (the border
    // between the texels). Bilinear halfway: round(255 / 2) = 128 → 16 of 31, 32 of 63.
    const uint16_t half = Rgb565(16, 32, 16), white = 0xFFFF, black = 0;
    struct Row {
        const char* name;
        DWORD filter;
        DWORD address;
        uint16_t pixel0, pixel1;
    } rows[] = {
        {"bilinear wraps to the last texel", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, half, half},
        {"bilinear clamps to the first texel", D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, black, half},
        {"nearest takes the texel the centre falls in", D3DTEXF_POINT, D3DTADDRESS_WRAP, black, white},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t(4, 1, false);
        t.device->SetTexture(0, t.Texture(2, 1, D3DFMT_X8R8G8B8, {0xFF000000, 0xFFFFFFFF}));
        t.device->SetTextureStageState(0, D3DTSS_MAGFILTER, row.filter);
        t.device->SetTextureStageState(0, D3DTSS_MINFILTER, row.filter);
        t.device->SetTextureStageState(0, D3DTSS_ADDRESSU, row.address);
        t.device->SetTextureStageState(0, D3DTSS_ADDRESSV, row.address);
        t.Clear(0x00000000);
        t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 2, 1));
        EXPECT_EQ(t.Pixel(0, 0), row.pixel0);
        EXPECT_EQ(t.Pixel(1, 0), row.pixel1);
    }
}

TEST(DevicePixel, StageZeroModulatesAndSelects) {
    // Texel (a 0x80, r 0xFF, g 0x80, b 0x40), diffuse (a 0x40, r 0x80, g 0xFF, b 0x80).
    // Modulate: round(255 × 128 / 255) = 128, round(128 × 255 / 255) = 128,
    // round(64 × 128 / 255) = round(32.1) = 32; alpha round(128 × 64 / 255) = 32.
    // Alpha shows through blending over black: round(c × a × 31 / 255²).
    const D3DCOLOR texel = 0x80FF8040, diffuse = 0x4080FF80;
    struct Row {
        const char* name;
        bool textured;
        DWORD colorOp, alphaOp;
        bool blend;
        uint16_t pixel;
    } rows[] = {
        // to5(128) = 16, to6(128) = 32, to5(32) = round(3.9) = 4.
        {"colour modulate", true, D3DTOP_MODULATE, D3DTOP_SELECTARG1, false, Rgb565(16, 32, 4)},
        // (255, 128, 64): 31, 32, round(7.78) = 8.
        {"colour select texture", true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, false, Rgb565(31, 32, 8)},
        // (128, 255, 128): 16, 63, 16.
        {"colour select diffuse", true, D3DTOP_SELECTARG2, D3DTOP_SELECTARG1, false, Rgb565(16, 63, 16)},
        {"no texture reads as white", false, D3DTOP_MODULATE, D3DTOP_SELECTARG1, false, Rgb565(16, 63, 16)},
        // (128, 128, 32) at alpha 128: 128·128·31/65025 = 7.81 → 8; ·63 → 15.87 → 16; 32·128·31/65025 = 1.95 → 2.
        {"alpha select texture", true, D3DTOP_MODULATE, D3DTOP_SELECTARG1, true, Rgb565(8, 16, 2)},
        // at alpha 32: 1.95 → 2; 3.97 → 4; 0.49 → 0.
        {"alpha modulate", true, D3DTOP_MODULATE, D3DTOP_MODULATE, true, Rgb565(2, 4, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t(4, 4, false);
        if (row.textured) t.device->SetTexture(0, t.Texture(1, 1, D3DFMT_A8R8G8B8, {texel}));
        t.device->SetTextureStageState(0, D3DTSS_COLOROP, row.colorOp);
        t.device->SetTextureStageState(0, D3DTSS_ALPHAOP, row.alphaOp);
        if (row.blend) {
            t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            t.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            t.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        t.Clear(0x00000000);
        t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 4, 4, 0.5f, diffuse));
        EXPECT_EQ(t.Pixel(1, 2), row.pixel);
    }
}

TEST(DevicePixel, BlendsAreRoundedOnceToR5G6B5) {
    // Over grey 0xFF808080, cleared to (16, 32, 16), widened to bytes 132, 130, 132.
    struct Row {
        const char* name;
        DWORD src, dest;
        D3DCOLOR color;
        uint16_t pixel;
    } rows[] = {
        // (255·64 + 132·191)·31 / 65025 = 19.80 → 20 (truncation 19); green (255·64 + 130·191)·63/65025 = 39.87 → 40.
        {"white at alpha 64", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x40FFFFFF, Rgb565(20, 40, 20)},
        {"alpha 0 leaves the pixel", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x00FFFFFF, Rgb565(16, 32, 16)},
        {"alpha 255 replaces it", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF000000, 0},
        {"one plus one saturates", D3DBLEND_ONE, D3DBLEND_ONE, 0x00FF0000, Rgb565(31, 32, 16)},
        {"zero plus one keeps", D3DBLEND_ZERO, D3DBLEND_ONE, 0xFFFFFFFF, Rgb565(16, 32, 16)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t(4, 4, false);
        t.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2); // alpha from the diffuse colour
        t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        t.device->SetRenderState(D3DRS_SRCBLEND, row.src);
        t.device->SetRenderState(D3DRS_DESTBLEND, row.dest);
        t.Clear(0xFF808080);
        t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 4, 4, 0.5f, row.color));
        EXPECT_EQ(t.Pixel(2, 1), row.pixel);
    }
}

TEST(DevicePixel, GouraudColourIsInterpolatedAndRounded) {
    // A horizontal ramp from red 0 at x = 0 to red 255 at x = 8 (q = 1, affine):
    // pixel x has red 255 x / 8, then to5: x = 3 → 95.6 → 96 → round(11.67) = 12.
    TestDevice t(8, 1, false);
    const std::vector<ScreenVertex> ramp = {{0, 0, 0.5f, 1, 0xFF000000, 0, 0, 0},
                                            {8, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                                            {0, 1, 0.5f, 1, 0xFF000000, 0, 0, 0},
                                            {8, 1, 0.5f, 1, 0xFFFF0000, 0, 0, 0}};
    t.Clear(0x00000000);
    t.Draw(D3DPT_TRIANGLESTRIP, 2, ramp);
    const uint32_t expected[8] = {0, 4, 8, 12, 16, 19, 23, 27}; // round(round(255x/8) × 31 / 255)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.Pixel(x, 0), Rgb565(expected[x], 0, 0)) << "pixel " << x;
}

} // namespace

namespace {

// A 16 × 16 texture whose three levels are red, green and blue; the level a quad
// shows follows from how many level-0 texels fall on one of its pixels.
TEST(DevicePixel, MipLevelsFollowTheTexelsPerPixel) {
    struct Row {
        const char* name;
        DWORD mipFilter;
        float side, height; // the quad, in pixels
        uint16_t pixel;
    } rows[] = {
        {"no mip filter: level 0", D3DTEXF_NONE, 4, 4, Rgb565(31, 0, 0)},
        {"magnified: level 0", D3DTEXF_POINT, 16, 16, Rgb565(31, 0, 0)},
        {"4 texels a pixel: level 1", D3DTEXF_POINT, 8, 8, Rgb565(0, 63, 0)},
        {"16 texels a pixel: level 2", D3DTEXF_POINT, 4, 4, Rgb565(0, 0, 31)},
        {"more than the chain has: the last level", D3DTEXF_POINT, 1, 2, Rgb565(0, 0, 31)},
        // 8 texels a pixel: level 1 and level 2, weight round((8 / 4 − 1) × 256 / 3) = 85:
        // green (255 × 171 + 128) >> 8 = 170 → 42 of 63, blue (255 × 85 + 128) >> 8 = 85 → 10 of 31.
        {"linear between levels 1 and 2", D3DTEXF_LINEAR, 8, 4, Rgb565(0, 42, 10)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t(16, 16, false);
        auto texture = t.device->CreateTexture(16, 16, 3, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
        const D3DCOLOR colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
        for (UINT level = 0; level < 3; ++level) {
            D3DSURFACE_DESC desc{};
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT lr{};
            texture->LockRect(level, &lr, nullptr, 0);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &colors[level], 4);
            texture->UnlockRect(level);
        }
        t.device->SetTexture(0, texture);
        t.device->SetTextureStageState(0, D3DTSS_MIPFILTER, row.mipFilter);
        t.Clear(0x00000000);
        t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, row.side, row.height));
        EXPECT_EQ(t.Pixel(0, 0), row.pixel);
    }
}

} // namespace
