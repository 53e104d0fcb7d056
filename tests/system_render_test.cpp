// The picture one Render draws: probes at pixels whose colour follows from the
// scene's layout, and one golden frame of the running fountain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// A private copy of the PNG reader for this file alone.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "app/frmMain.h"
#include "app/runtime/HeadlessRuntime.h"
#include "tests/support/AssetDir.h"
#include "tests/support/frmMainAccess.h"

namespace {

using A = frmMainAccess;

struct Rgb {
    int r, g, b;
};

Rgb Expand(uint16_t p) {
    const int r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

struct Picture : ::testing::Test {
    AssetDir assets;
    int32_t tick = 65536;
    std::unique_ptr<HeadlessRuntime> runtime;
    std::unique_ptr<frmMain> form;

    void SetUp() override {
        HeadlessRuntimeOptions options;
        options.executableDirectory = assets.Path();
        options.clock = [this] { return tick; };
        runtime = std::make_unique<HeadlessRuntime>(options);
        form = std::make_unique<frmMain>(*runtime);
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

TEST_F(Picture, LayersFallWhereTheSceneSaysTheyDo) {
    form->Render();
    ASSERT_EQ(runtime->Window().PresentCount(), 1u);
    ASSERT_EQ(runtime->Window().PictureWidth(), 640u);
    ASSERT_EQ(runtime->Window().PictureHeight(), 480u);

    // The sky band covers rows 0-287 across the whole width: our sky is blue
    // everywhere and never black.
    for (int y : {25, 100, 200, 287})
        for (int x : {0, 100, 320, 639}) {
            if (y < 20 && x < 75) continue; // the text
            const Rgb p = At(x, y);
            EXPECT_GT(p.b, p.r) << x << "," << y;
            EXPECT_GT(p.b, 60) << x << "," << y;
        }

    // Below row 288 and outside the ground: the clear colour, black.
    float leftFar, farY, rightFar, unused;
    Project(11.0f, -1.0f, -11.0f, leftFar, farY);  // corner 3, seen at the left
    Project(-11.0f, -1.0f, -11.0f, rightFar, unused); // corner 2, seen at the right
    ASSERT_GT(farY, 288.0f);
    EXPECT_LT(leftFar, rightFar);
    for (int x : {0, 5, 634, 639}) {
        const Rgb p = At(x, static_cast<int>(farY) - 3 > 288 ? static_cast<int>(farY) - 3 : 289);
        if (x >= leftFar && x <= rightFar) continue;
        EXPECT_EQ(p.r + p.g + p.b, 0) << x;
    }

    // The ground's tints: pink near corner 0 (lower right), green near corner 1
    // (lower left), blue near corner 2 (upper right), magenta near corner 3 (upper left).
    const struct {
        const char* name;
        float x, z;
        bool redWins, greenWins, blueWins;
    } tints[] = {
        {"pink, lower right", -7.0f, 7.0f, true, false, false},
        {"green, lower left", 7.0f, 7.0f, false, true, false},
        {"blue, upper right", -9.5f, -9.5f, false, false, true},
    };
    for (const auto& t : tints) {
        float sx, sy;
        Project(t.x, -1.0f, t.z, sx, sy);
        ASSERT_TRUE(sx >= 0 && sx < 640 && sy >= 288 && sy < 480) << t.name << " at " << sx << "," << sy;
        const Rgb p = At(static_cast<int>(sx), static_cast<int>(sy));
        if (t.redWins) EXPECT_TRUE(p.r > p.g && p.r > p.b) << t.name << ": " << p.r << " " << p.g << " " << p.b;
        if (t.greenWins) EXPECT_TRUE(p.g > p.r && p.g > p.b) << t.name << ": " << p.r << " " << p.g << " " << p.b;
        if (t.blueWins) EXPECT_TRUE(p.b > p.r && p.b > p.g) << t.name << ": " << p.r << " " << p.g << " " << p.b;
    }
    {
        float sx, sy;
        Project(9.5f, -1.0f, -9.5f, sx, sy);
        const Rgb p = At(static_cast<int>(sx), static_cast<int>(sy));
        EXPECT_TRUE(p.r > p.g && p.b > p.g) << "magenta, upper left: " << p.r << " " << p.g << " " << p.b;
    }

    // Right after set-up every particle sits at the emitter, drawn light blue
    // over the sky.
    float ex, ey;
    Project(0.0f, -0.5f, 0.0f, ex, ey);
    const Rgb particle = At(static_cast<int>(ex), static_cast<int>(ey));
    const Rgb sky = At(static_cast<int>(ex) + 30, static_cast<int>(ey));
    EXPECT_GT(particle.r + particle.g, sky.r + sky.g) << "the sprite is lighter than the sky behind it";
    EXPECT_GE(particle.b, particle.r);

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
// Each channel may differ by a little, so that another FreeType build's glyph
// edges do not fail the test; anything larger is a real change.
TEST(GoldenFrame, FountainAfterTenSecondsMatches) {
    const std::string golden = std::string(LUMIVANE_SOURCE_DIR) + "/tests/data/golden/fountain-625.png";
    const std::string drawn = ::testing::TempDir() + "lumivane-golden-run.png";
    const std::string command = std::string(LUMIVANE_BIN_DIR) + "/lumivane-snapshot --frames 625 --out " + drawn;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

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

    int worst = 0;
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); i += 3) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(expected[i + c]) - int(actual[i + c])));
        worst = std::max(worst, d);
        differing += d > 0;
    }
    EXPECT_LE(worst, 48) << differing << " pixels differ";
    EXPECT_LE(differing, 400u) << "worst channel difference " << worst;
}

} // namespace
