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

// A sprite that reaches over the edges of the viewport. The texture is 2 × 2
// and opaque: red, yellow above green, white, so each quarter of the square
// shows which corner of the texture it reads.
struct EdgeSprite {
    const char* name;
    float cx, cy;       // the centre in pixels; the square is 14.4 pixels a side
    int col0, col1;     // the columns covered, −1 −1 for none
    int row0, row1;     // the rows covered
    int rightFrom;      // the first column in the right half of the texture (u >= 0.5)
    int bottomFrom;     // the first row in the bottom half (v >= 0.5)
};

// Worked out by hand: the square spans cx − 7.2 to cx + 7.2, pixel x covered
// when its centre lies in [left, right), cut to columns 0..63 and rows 0..47.
// u = (x − left) / 14.4 reads the right texels from x > cx on (no centre lies
// on a texel boundary: every cx and cy ends in .5).
constexpr EdgeSprite EdgeSprites[] = {
    {"over the left edge, centre inside", 2.5f, 24.5f, 0, 9, 18, 31, 3, 25},
    {"over the left edge, centre outside", -3.5f, 24.5f, 0, 3, 18, 31, 0, 25},
    {"one column over the left edge", -6.5f, 24.5f, 0, 0, 18, 31, 0, 25},
    {"over the right edge, centre inside", 60.5f, 24.5f, 54, 63, 18, 31, 61, 25},
    {"over the right edge, centre outside", 66.5f, 24.5f, 60, 63, 18, 31, 64, 25},
    {"over the top edge, centre inside", 30.5f, 3.5f, 24, 37, 0, 10, 31, 4},
    {"over the top edge, centre outside", 30.5f, -2.5f, 24, 37, 0, 4, 31, 0},
    {"over the bottom edge, centre inside", 30.5f, 44.5f, 24, 37, 38, 47, 31, 45},
    {"over the bottom edge, centre outside", 30.5f, 50.5f, 24, 37, 44, 47, 31, 48},
    {"over the top-left corner, centre inside", 2.5f, 3.5f, 0, 9, 0, 10, 3, 4},
    {"over the top-left corner: the bottom-right quarter, white", -3.5f, -2.5f, 0, 3, 0, 4, 0, 0},
    {"over the top-right corner: the bottom-left quarter, green", 66.5f, -2.5f, 60, 63, 0, 4, 64, 0},
    {"over the bottom-left corner: the top-right quarter, yellow", -3.5f, 50.5f, 0, 3, 44, 47, 0, 48},
    {"over the bottom-right corner: the top-left quarter, red", 66.5f, 50.5f, 60, 63, 44, 47, 64, 48},
    {"just outside the left edge (right side at -0.3)", -7.5f, 24.5f, -1, -1, 0, 0, 0, 0},
    {"just outside the right edge (left side at 64.3)", 71.5f, 24.5f, -1, -1, 0, 0, 0, 0},
    {"just outside the top edge (bottom side at -0.3)", 30.5f, -7.5f, -1, -1, 0, 0, 0, 0},
    {"just outside the bottom edge (top side at 48.3)", 30.5f, 55.5f, -1, -1, 0, 0, 0, 0},
    {"just outside the top-left corner", -7.5f, -7.5f, -1, -1, 0, 0, 0, 0},
    {"just outside the bottom-right corner", 71.5f, 55.5f, -1, -1, 0, 0, 0, 0},
};

constexpr uint16_t Red = Rgb565(31, 0, 0), Yellow = Rgb565(31, 63, 0), Green = Rgb565(0, 63, 0),
                   White = Rgb565(31, 63, 31);

// The same square from a pre-transformed point (size in pixels) and from a
// transformed one (size 48 × 0.3 from the scale).
enum class PointKind { Pretransformed, Transformed };

void DrawEdgeSprite(SpriteDevice& t, PointKind kind, float cx, float cy, float z) {
    t.device->SetTexture(
        0, t.Texture(2, 2, D3DFMT_A1R5G5B5, {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFFFFFFFF}));
    if (kind == PointKind::Pretransformed) {
        t.device->SetRenderState(D3DRS_POINTSIZE, FloatBits(14.4f));
        t.Draw(D3DPT_POINTLIST, 1, std::vector<ScreenVertex>{{cx, cy, z, 1.0f, 0xFFFFFFFF, 0, 0, 0}});
    } else {
        t.Draw(D3DPT_POINTLIST, 1,
               std::vector<SceneVertex>{{cx / 32.0f - 1.0f, 1.0f - cy / 24.0f, z, 0xFFFFFFFF, 0, 0}});
    }
}

TEST(DeviceSprite, ASpriteOverTheViewportEdgeIsCutThereWithTheTextureItHasWhole) {
    for (const PointKind kind : {PointKind::Pretransformed, PointKind::Transformed})
        for (const EdgeSprite& row : EdgeSprites) {
            SCOPED_TRACE(kind == PointKind::Pretransformed ? "pre-transformed" : "transformed");
            SCOPED_TRACE(row.name);
            SpriteDevice t;
            t.Clear(0xFF0000FF);
            DrawEdgeSprite(t, kind, row.cx, row.cy, 0.5f);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const bool covered = x >= row.col0 && x <= row.col1 && y >= row.row0 && y <= row.row1;
                    const bool right = x >= row.rightFrom, bottom = y >= row.bottomFrom;
                    const uint16_t expected =
                        !covered ? Blue : bottom ? (right ? White : Green) : (right ? Yellow : Red);
                    ASSERT_EQ(t.Pixel(x, y), expected) << "pixel " << x << "," << y;
                }
        }
}

TEST(DeviceSprite, APointOutsideTheDepthRangeIsDroppedAndOneBehindTheDepthIsHidden) {
    struct Row {
        const char* name;
        float z;
        bool drawn;
    } rows[] = {
        {"in front of the near plane", -0.01f, false},
        {"on the near plane", 0.0f, true},
        {"on the far plane, behind what is drawn", 1.0f, false},
        {"beyond the far plane", 1.01f, false},
        {"in front of the depth already drawn", 0.65f, true},
        {"behind the depth already drawn", 0.75f, false},
    };
    for (const PointKind kind : {PointKind::Pretransformed, PointKind::Transformed})
        for (const Row& row : rows) {
            SCOPED_TRACE(kind == PointKind::Pretransformed ? "pre-transformed" : "transformed");
            SCOPED_TRACE(row.name);
            SpriteDevice t;
            t.Clear(0xFF0000FF);
            // Something at depth 0.7 across the target, behind the blue; the
            // sprites do not write depth.
            t.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
            t.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.7f, 0);
            t.device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
            DrawEdgeSprite(t, kind, 30.5f, 24.5f, row.z);
            // Columns 24..37, rows 18..31: (26, 20) reads the red corner.
            EXPECT_EQ(t.Pixel(26, 20), row.drawn ? Red : Blue);
            EXPECT_EQ(t.Pixel(23, 20), Blue);
            EXPECT_EQ(t.Depth(26, 20), 45874); // round(0.7 × 65535): depth writes were off
        }
}

} // namespace
