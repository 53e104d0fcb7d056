// Which pixels a triangle covers: centres at integer coordinates, the top-left
// fill rule, culling by winding, clipping; and perspective-correct interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "platform/d3dx/d3dx8.h"
#include "testkit/device_fixture.h"

namespace {

constexpr uint16_t White = 0xFFFF;

// Every pixel against the predicate; reports the first mismatch.
void ExpectCovered(TestDevice& t, const std::function<bool(int, int)>& covered, uint16_t in, uint16_t out) {
    for (int y = 0; y < static_cast<int>(t.h); ++y)
        for (int x = 0; x < static_cast<int>(t.w); ++x)
            ASSERT_EQ(t.Pixel(x, y), covered(x, y) ? in : out) << "pixel " << x << "," << y;
}

TEST(DeviceRaster, AQuadCoversExactlyThePixelsWhoseCentresItContains) {
    struct Row {
        const char* name;
        float x0, y0, x1, y1;
        int col0, col1, row0, row1; // inclusive
    } rows[] = {
        {"whole target", 0, 0, 16, 16, 0, 15, 0, 15},
        {"integer corners", 2, 3, 10, 7, 2, 9, 3, 6},
        {"half-pixel corners", 2.5f, 3.5f, 10.5f, 7.5f, 3, 10, 4, 7},
        {"just past the centres", 2.01f, 3.01f, 10.01f, 7.01f, 3, 10, 4, 7},
        {"just short of the centres", 1.99f, 2.99f, 9.99f, 6.99f, 2, 9, 3, 6},
        {"hanging over every side", -4, -4, 40, 40, 0, 15, 0, 15},
        {"thinner than a pixel, no centre inside", 4.2f, 4.2f, 4.8f, 9.0f, 0, -1, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t;
        t.Clear(0x00000000);
        t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(row.x0, row.y0, row.x1, row.y1));
        ExpectCovered(
            t, [&](int x, int y) { return x >= row.col0 && x <= row.col1 && y >= row.row0 && y <= row.row1; }, White,
            0);
    }
}

TEST(DeviceRaster, TheSkyBandCoversColumns0To639AndRows0To287) {
    TestDevice t(640, 480, true);
    t.Clear(0x00000000);
    t.Draw(D3DPT_TRIANGLESTRIP, 2, Quad(0, 0, 640, 288, 1.0f));
    const auto& bb = t.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint16_t p;
            std::memcpy(&p, bb->Bits() + y * bb->Pitch() + x * 2, 2);
            ASSERT_EQ(p, y < 288 ? White : 0) << "pixel " << x << "," << y;
        }
    EXPECT_EQ(t.Depth(639, 287), 0xFFFF);
}

TEST(DeviceRaster, SharedEdgesAreDrawnOnce) {
    // Half-transparent white over black: one blend gives 0x8410 (255 × 128 / 255²
    // → 15.56 → 16 of 31, 31.62 → 32 of 63); a second blend on the same pixel
    // would give 24 of 31.
    const uint16_t once = Rgb565(16, 32, 16);
    struct Row {
        const char* name;
        D3DPRIMITIVETYPE type;
        UINT count;
        std::vector<ScreenVertex> vertices;
    };
    auto v = [](float x, float y) { return ScreenVertex{x, y, 0.5f, 1.0f, 0x80FFFFFF, 0, 0, 0}; };
    const Row rows[] = {
        {"strip with a diagonal", D3DPT_TRIANGLESTRIP, 2, Quad(1.3f, 0.7f, 14.6f, 13.2f, 0.5f, 0x80FFFFFF)},
        // A fan around (8, 8): eight triangles, eight shared spokes.
        {"fan of eight",
         D3DPT_TRIANGLEFAN,
         8,
         {v(8, 8), v(8, 1), v(13.1f, 2.9f), v(15, 8), v(13.1f, 13.1f), v(8, 15), v(2.9f, 13.1f), v(1, 8), v(2.9f, 2.9f),
          v(8, 1)}},
        {"list of two sharing a slanted edge",
         D3DPT_TRIANGLELIST,
         2,
         {v(0, 0), v(16, 3.5f), v(0, 16), v(16, 3.5f), v(16, 16), v(0, 16)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t;
        t.Clear(0x00000000);
        t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        t.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        t.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        t.device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        t.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2); // the diffuse alpha
        t.Draw(row.type, row.count, row.vertices);
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint16_t p = t.Pixel(x, y);
                ASSERT_TRUE(p == 0 || p == once) << "pixel " << x << "," << y << " = " << p;
                drawn += p == once;
            }
        EXPECT_GT(drawn, 60);
    }
}

TEST(DeviceRaster, CullingDropsTrianglesByTheirWindingOnScreen) {
    const std::vector<ScreenVertex> clockwise = {{2, 2, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                                 {12, 2, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                                 {2, 12, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    const std::vector<ScreenVertex> counterClockwise = {clockwise[0], clockwise[2], clockwise[1]};
    struct Row {
        const char* name;
        DWORD cull;
        const std::vector<ScreenVertex>* triangle;
        bool drawn;
    } rows[] = {
        {"default culls counter-clockwise", D3DCULL_CCW, &counterClockwise, false},
        {"default keeps clockwise", D3DCULL_CCW, &clockwise, true},
        {"CW culls clockwise", D3DCULL_CW, &clockwise, false},
        {"CW keeps counter-clockwise", D3DCULL_CW, &counterClockwise, true},
        {"NONE keeps counter-clockwise", D3DCULL_NONE, &counterClockwise, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDevice t;
        t.Clear(0x00000000);
        if (row.cull != D3DCULL_CCW) t.device->SetRenderState(D3DRS_CULLMODE, row.cull);
        t.Draw(D3DPT_TRIANGLELIST, 1, *row.triangle);
        EXPECT_EQ(t.Pixel(4, 4), row.drawn ? White : 0);
    }
}

// A trapezoid that is the perspective image of a square: the far edge (q = 1/w
// = 0.25) is a quarter as wide as the near one (q = 1). With t = (y − 8) / 32,
//   q = 0.25 + 0.75 t,  v = t / q,  u = (x / 64 − 0.375 (1 − t)) / q.
// Each texel of the 8 × 8 texture has its own colour, so a pixel tells which
// texel it shows.
TEST(DeviceRaster, InterpolationIsPerspectiveCorrect) {
    TestDevice t(64, 48, false);
    std::vector<D3DCOLOR> texels(64);
    for (uint32_t j = 0; j < 8; ++j)
        for (uint32_t i = 0; i < 8; ++i)
            // Channels exact in R5G6B5: red 4i of 31, green 8j of 63, widened to bytes.
            texels[j * 8 + i] = 0xFF000000u | (((4 * i * 255 + 15) / 31) << 16) | (((8 * j * 255 + 31) / 63) << 8);
    t.device->SetTexture(0, t.Texture(8, 8, D3DFMT_X8R8G8B8, texels));
    t.Clear(0x00000000);
    const std::vector<ScreenVertex> square = {{24, 8, 0.5f, 0.25f, 0xFFFFFFFF, 0, 0, 0},
                                              {40, 8, 0.5f, 0.25f, 0xFFFFFFFF, 0, 1, 0},
                                              {0, 40, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 1},
                                              {64, 40, 0.5f, 1.0f, 0xFFFFFFFF, 0, 1, 1}};
    t.Draw(D3DPT_TRIANGLESTRIP, 2, square);
    struct Row {
        int x, y;
        uint32_t i, j; // by hand: i = floor(8u), j = floor(8v)
    } rows[] = {
        {30, 12, 3, 2}, // t 0.125, q 0.34375: u 0.409, v 0.364 (affine would give v 0.125, row 1)
        {36, 16, 5, 4}, // t 0.25, q 0.4375: u 0.643, v 0.571
        {20, 24, 1, 6}, // t 0.5, q 0.625: u 0.2, v 0.8
        {45, 24, 6, 6}, // u 0.825
        {10, 36, 0, 7}, // t 0.875, q 0.90625: u 0.121, v 0.966
        {40, 36, 5, 7}, // u 0.638
    };
    for (const Row& row : rows)
        EXPECT_EQ(t.Pixel(row.x, row.y), Rgb565(4 * row.i, 8 * row.j, 0)) << "pixel " << row.x << "," << row.y;
    // Outside the trapezoid nothing is drawn: left of the left edge at row 12 (x = 21).
    EXPECT_EQ(t.Pixel(20, 12), 0);
}

TEST(DeviceRaster, TrianglesCrossingTheNearPlaneAreClipped) {
    TestDevice t(32, 32, true);
    // Identity transforms: clip space is the vertex itself (w = 1), so z < 0 lies
    // before the near plane. The triangle's upper half has z < 0.
    t.Clear(0x00000000);
    const std::vector<SceneVertex> triangle = {
        {-1, 1, -1, 0xFFFFFFFF, 0, 0}, {1, 1, -1, 0xFFFFFFFF, 0, 0}, {-1, -1, 1, 0xFFFFFFFF, 0, 0}};
    t.Draw(D3DPT_TRIANGLELIST, 1, triangle);
    // Screen y = (1 − y) × 16; z = 0 where y = 0, row 16. Above it nothing, below it the triangle.
    EXPECT_EQ(t.Pixel(2, 10), 0);
    EXPECT_EQ(t.Pixel(2, 20), White);
    // There z = −y = 20 / 16 − 1 = 0.25: depth round(0.25 × 65535) = 16384.
    EXPECT_EQ(t.Depth(2, 20), 16384);
}

TEST(DeviceRaster, TheGroundSquareFromTheCameraIsKeptByTheDefaultCulling) {
    TestDevice t(640, 480, true);
    D3DMATRIX world, view, projection;
    D3DXMatrixIdentity(&world);
    const D3DVECTOR eye{0, 2, 15}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 3.1415927f / 4.0f, 1.0f, 0.1f, 500.0f);
    t.device->SetTransform(D3DTS_WORLD, &world);
    t.device->SetTransform(D3DTS_VIEW, &view);
    t.device->SetTransform(D3DTS_PROJECTION, &projection);
    const std::vector<SceneVertex> ground = {{-11, -1, 11, 0xFFFF0000, 0, 0},
                                             {11, -1, 11, 0xFF00FF00, 1, 0},
                                             {-11, -1, -11, 0xFF0000FF, 0, 1},
                                             {11, -1, -11, 0xFFFF00FF, 1, 1}};
    t.Clear(0x00000000);
    t.Draw(D3DPT_TRIANGLESTRIP, 2, ground);
    // The far edge lies near row 230; the near edge is below the screen.
    EXPECT_EQ(t.Pixel(320, 200), 0);
    EXPECT_NE(t.Pixel(320, 400), 0);
    // Corner 0 (red) is at the lower right, corner 1 (green) at the lower left.
    auto red = [](uint16_t p) { return (p >> 11) * 2; }; // of 62, to compare with green
    auto green = [](uint16_t p) { return (p >> 5) & 0x3F; };
    EXPECT_GT(red(t.Pixel(630, 470)), green(t.Pixel(630, 470)));
    EXPECT_GT(green(t.Pixel(10, 470)), red(t.Pixel(10, 470)));
}

} // namespace
