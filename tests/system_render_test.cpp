// The picture one Render draws: probes at pixels whose colour follows from the
// scene's layout, and one golden frame of the running fountain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A private copy of the PNG reader for this file alone.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "app/frmMain.h"
#include "platform/runtime/headless_runtime.h"
#include "testkit/asset_dir.h"
#include "testkit/emulator.h"
#include "testkit/headless_program.h"
#include "testkit/headless_program_test.h"
#include "testkit/frmMain_access.h"
#include "testkit/kept_dir.h"
#include "testkit/process.h"
#include "testkit/scratch_dir.h"

namespace {

using A = frmMainAccess;

struct Rgb {
    int r, g, b;
};

Rgb Expand(uint16_t p) {
    const int r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

struct Picture : HeadlessProgramTest {
    void SetUp() override {
        HeadlessProgramTest::SetUp();
        ASSERT_TRUE(form->Initialise()) << runtime->LastFailureDescription();
    }
    Rgb At(int x, int y) const { return Expand(runtime->Window().Picture()[static_cast<size_t>(y) * 640 + x]); }

    // Where a world point lands on the 640 × 480 screen.
    void Project(float x, float y, float z, float& sx, float& sy) const {
        D3DMATRIX vp;
        D3DXMatrixMultiply(&vp, &A::ViewMatrix(*form), &A::ProjectionMatrix(*form));
        const float cx = x * vp.m[0][0] + y * vp.m[1][0] + z * vp.m[2][0] + vp.m[3][0];
        const float cy = x * vp.m[0][1] + y * vp.m[1][1] + z * vp.m[2][1] + vp.m[3][1];
        const float cw = x * vp.m[0][3] + y * vp.m[1][3] + z * vp.m[2][3] + vp.m[3][3];
        sx = (cx / cw + 1.0f) * 320.0f;
        sy = (1.0f - cy / cw) * 240.0f;
    }
};

TEST_F(Picture, SkyBandCoversTheTop288RowsAndNothingBelow) {
    // Without the ground and with the sprites fully transparent, only the sky,
    // the clear colour and the text remain.
    A::GroundVertices(*form) = {};
    for (SceneVertex& v : A::ParticleVertices(*form)) v.diffuse &= 0x00FFFFFF;
    form->Render();
    ASSERT_EQ(runtime->Window().PictureWidth(), 640u);
    ASSERT_EQ(runtime->Window().PictureHeight(), 480u);
    int blackInSky = 0, litBelow = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (x < 75 && y < 20) continue; // the text
            const Rgb p = At(x, y);
            const bool black = p.r + p.g + p.b == 0;
            (y < 288 ? blackInSky : litBelow) += (y < 288) == black ? 1 : 0;
        }
    EXPECT_EQ(blackInSky, 0) << "our sky has no black texel";
    EXPECT_EQ(litBelow, 0) << "below row 288 lies only the clear colour";
    // Blue sky: blue never falls below red across the top rows.
    for (int x : {0, 100, 320, 639}) EXPECT_GE(At(x, 40).b, At(x, 40).r) << x;
}

TEST_F(Picture, GroundTintsParticlesAndTextFallWhereTheSceneSaysTheyDo) {
    // The same frame with the sprites hidden, to see what lies behind them.
    std::array<SceneVertex, ParticleCount> visible = A::ParticleVertices(*form);
    for (SceneVertex& v : A::ParticleVertices(*form)) v.diffuse &= 0x00FFFFFF;
    form->Render();
    const std::vector<uint16_t> withoutSprites = runtime->Window().Picture();
    A::ParticleVertices(*form) = visible;
    form->Render();

    // The ground's far edge lies above row 288, so the ground covers the lower
    // part of the sky band, and it spans the whole width.
    float farLeftX, farY, farRightX, unused;
    Project(11.0f, -1.0f, -11.0f, farLeftX, farY);
    Project(-11.0f, -1.0f, -11.0f, farRightX, unused);
    EXPECT_LT(farY, 288.0f);
    EXPECT_LE(farLeftX, 0.0f);
    EXPECT_GE(farRightX, 639.0f);

    // Mean colour of a 5 × 5 patch where a ground point lands.
    const auto patch = [this](float wx, float wz) {
        float sx, sy;
        Project(wx, -1.0f, wz, sx, sy);
        EXPECT_TRUE(sx >= 2 && sx < 638 && sy >= 2 && sy < 478) << wx << "," << wz << " lands at " << sx << "," << sy;
        Rgb sum{0, 0, 0};
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const Rgb p = At(static_cast<int>(sx) + dx, static_cast<int>(sy) + dy);
                sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
            }
        return Rgb{sum.r / 25, sum.g / 25, sum.b / 25};
    };
    // Corner 0 (pink) lies to the lower right, 1 (green) to the lower left,
    // 2 (blue) to the upper right and 3 (magenta) to the upper left.
    const Rgb lowerRight = patch(-2.0f, 9.0f), lowerLeft = patch(2.0f, 9.0f);
    const Rgb upperRight = patch(-9.5f, -9.5f), upperLeft = patch(9.5f, -9.5f);
    EXPECT_GT(lowerRight.r - lowerRight.g, lowerLeft.r - lowerLeft.g) << "pink side against green side";
    EXPECT_GT(lowerLeft.g, lowerLeft.r) << "green side";
    EXPECT_TRUE(upperRight.b > upperRight.r && upperRight.b > upperRight.g) << "blue corner";
    EXPECT_TRUE(upperLeft.r > upperLeft.g && upperLeft.b > upperLeft.g) << "magenta corner";
    EXPECT_GT(upperLeft.r, upperRight.r) << "magenta against blue";

    // Right after set-up every particle sits at the emitter: a light-blue sprite
    // is drawn over what lies there, and nothing changes a sprite's width away.
    float ex, ey;
    Project(0.0f, -0.5f, 0.0f, ex, ey);
    const int cx = static_cast<int>(ex), cy = static_cast<int>(ey);
    const Rgb sprite = At(cx, cy), behind = Expand(withoutSprites[static_cast<size_t>(cy) * 640 + cx]);
    EXPECT_GT(sprite.b, behind.b);
    EXPECT_GE(sprite.b, sprite.r);
    EXPECT_GT(sprite.r + sprite.g + sprite.b, behind.r + behind.g + behind.b);
    for (int dx : {-12, 12})
        EXPECT_EQ(runtime->Window().Picture()[static_cast<size_t>(cy) * 640 + cx + dx],
                  withoutSprites[static_cast<size_t>(cy) * 640 + cx + dx]);

    // The frame-rate text: its yellow lies inside the 75 × 20 rectangle only.
    const auto yellow = [](const Rgb& p) { return p.r > 150 && p.g > 110 && p.b < 100 && p.r > p.b + 80; };
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) (x < 75 && y < 20 ? inside : outside) += yellow(At(x, y)) ? 1 : 0;
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

// The frame after ten simulated seconds of the fountain, drawn by the snapshot
// tool, against a golden image. Regenerate it, after a change that is meant to
// change the picture, with
//   build/bin/lumivane-snapshot --frames 625 --out tests/data/golden/fountain-625.png
// Every byte must match, whatever the CPU and whichever pixel path drew it:
// the arithmetic is fixed to one rounding per operation, and the glyphs come
// from the FreeType and DejaVu Sans that Debian 12 ships.
TEST(GoldenFrame, FountainAfterTenSecondsMatches) {
    const std::string golden = std::string(LUMIVANE_SOURCE_DIR) + "/tests/data/golden/fountain-625.png";
    const ScratchDir scratch("lumivane-golden");
    const std::string drawn = scratch.File("fountain-625.png").string();
    const e2e::Outcome snapshot = e2e::Run(
        ProgramCommand(std::string(LUMIVANE_BIN_DIR) + "/lumivane-snapshot", {"--frames", "625", "--out", drawn}),
        e2e::Environment{}, ProgramLimit());
    ASSERT_TRUE(snapshot.exited && snapshot.status == 0) << e2e::describe(snapshot);

    const auto load = [](const std::string& path) {
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
        EXPECT_TRUE(pixels) << "cannot read " << path;
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        std::vector<unsigned char> copy;
        if (pixels && w == 640 && h == 480) copy.assign(pixels, pixels + 640 * 480 * 3);
        stbi_image_free(pixels);
        return copy;
    };
    const std::vector<unsigned char> expected = load(golden), actual = load(drawn);
    ASSERT_EQ(expected.size(), actual.size());
    ASSERT_FALSE(expected.empty());

    size_t differing = 0, first = expected.size();
    for (size_t i = 0; i < expected.size(); i += 3) {
        if (expected[i] == actual[i] && expected[i + 1] == actual[i + 1] && expected[i + 2] == actual[i + 2]) continue;
        if (differing++ == 0) first = i / 3;
    }
    if (differing == 0) return;
    const std::filesystem::path kept = KeptDirectory() / "fountain-625.png";
    std::filesystem::copy_file(drawn, kept);
    ADD_FAILURE() << differing << " pixels differ, the first at x = " << first % 640 << ", y = " << first / 640
                  << "; the frame drawn is " << kept.string();
}

} // namespace
