// The surface path's kernels, its placement, its taps, the choice of path and
// the pacing to the display, all without a window system.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/simd/pixel_path.h"
#include "platform/platform.h"
#include "platform/window/present/frame_pacer.h"
#include "platform/picture/picture_kernels.h"
#include "platform/window/present/present_path.h"
#include "testkit/hand_worked_pixels.h"

namespace {

using picture::Layout32;
using picture::Tap;

// Every 16-bit value once, in rows of 256 pixels with a pitch of 259.
std::vector<uint16_t> everyPixel() {
    // The three spare words at the end of each row keep 0x1234, so a kernel that stepped 256
    // pixels instead of 259 would read shifted rows and fail. Pixel v sits in row v / 256 at
    // column v % 256: v = 258 goes to index 1 × 259 + 2 = 261.
    std::vector<uint16_t> picture(256 * 259, 0x1234);
    for (uint32_t v = 0; v < 65536; ++v) picture[(v / 256) * 259 + v % 256] = static_cast<uint16_t>(v);
    return picture;
}

constexpr Layout32 Layouts[] = {
    {16, 8, 0, 0xFF000000u}, // ARGB8888 and XRGB8888 with an opaque top byte
    {16, 8, 0, 0},           // XRGB8888
    {0, 8, 16, 0xFF000000u}, // ABGR8888
    {24, 16, 8, 0x000000FFu}, // RGBA8888
};

TEST(PresentKernelsTest, EveryVectorPathPresentsThroughKernelsOfItsOwn) {
    // The plain path and at least one vector path on x86-64 (SSE2) and arm64 (NEON).
    const std::vector<simd::PixelPath> paths = simd::runnablePixelPaths();
    ASSERT_GE(paths.size(), 2u);
    for (const simd::PixelPath path : paths) {
        if (path == simd::PixelPath::Plain) continue;
        SCOPED_TRACE(simd::pixelPathName(path));
        const picture::Kernels kernels = picture::KernelsFor(path);
        // Comparing the function pointers notices a vector path that falls back on the plain
        // kernels. Its pixels would still be right, so the tests below would let it through.
        EXPECT_NE(kernels.convert, &picture::ConvertPlain);
        EXPECT_NE(kernels.scale, &picture::ScalePlain);
    }
}

TEST(PresentKernelsTest, EveryPathWidensEachFieldToTheNearestByte) {
    const std::vector<uint16_t> picture = everyPixel();
    for (const simd::PixelPath path : simd::runnablePixelPaths()) {
        const picture::Kernels kernels = picture::KernelsFor(path);
        for (const Layout32 layout : Layouts) {
            SCOPED_TRACE(std::string(simd::pixelPathName(path)) + " red at " + std::to_string(layout.redShift));
            std::vector<uint32_t> out(256 * 256);
            kernels.convert(picture.data(), 256, 256, 259, reinterpret_cast<uint8_t*>(out.data()), 256 * 4, layout);
            for (uint32_t v = 0; v < 65536; ++v) {
                // A pixel holds five bits of red on top, then six of green and five of blue:
                // 0x8410 looks up entries 16, 32 and 16. The entries become uint32_t before the
                // shift because red at 24 would push a signed int into its sign bit.
                const uint32_t expected = layout.fill | uint32_t{testkit::Widened5[v >> 11]} << layout.redShift |
                                          uint32_t{testkit::Widened6[(v >> 5) & 0x3F]} << layout.greenShift |
                                          uint32_t{testkit::Widened5[v & 0x1F]} << layout.blueShift;
                ASSERT_EQ(out[v], expected) << "pixel " << std::hex << v;
            }
        }
    }
}

TEST(PresentKernelsTest, EveryPathGivesTheHandWorkedPixelsRowByRowHonouringBothPitches) {
    // The hand-worked pixels in rows of 5 with a pitch of 7 (the spare two
    // white); the target rows are 6 words, the last one marked.
    constexpr int Width = 5;
    std::vector<uint16_t> source;
    std::vector<uint32_t> expected;
    // Each round adds one whole row. When the pixel count is not a multiple of 5, the last row is
    // filled up with black, 0x0000 in the source and 0xFF000000 with the opaque top byte.
    for (size_t i = 0; i < std::size(testkit::Pixels); i += Width) {
        for (size_t k = i; k < i + Width; ++k) {
            const bool real = k < std::size(testkit::Pixels);
            source.push_back(real ? testkit::Pixels[k].pixel : 0x0000);
            expected.push_back(real ? testkit::Pixels[k].argb : 0xFF000000u);
        }
        // White stands where a kernel would look if it took the width for the pitch: it would find
        // 0xFFFF at the start of the second row.
        source.insert(source.end(), {0xFFFF, 0xFFFF});
        // The marker is also what the target is filled with before the call, so comparing the
        // whole vectors shows that the sixth word of each row was left alone.
        expected.push_back(0x12345678u);
    }
    const int height = static_cast<int>(expected.size() / (Width + 1));
    for (const simd::PixelPath path : simd::runnablePixelPaths()) {
        SCOPED_TRACE(simd::pixelPathName(path));
        std::vector<uint32_t> target(expected.size(), 0x12345678u);
        picture::KernelsFor(path).convert(source.data(), Width, height, Width + 2,
                                          reinterpret_cast<uint8_t*>(target.data()), (Width + 1) * 4,
                                          Layout32{16, 8, 0, 0xFF000000u});
        EXPECT_EQ(target, expected);
    }
}

TEST(PresentKernelsTest, EveryPathConvertsEveryPixelAsThePlainOneAtEveryWidth) {
    const std::vector<uint16_t> picture = everyPixel();
    for (const simd::PixelPath path : simd::runnablePixelPaths()) {
        const picture::Kernels kernels = picture::KernelsFor(path);
        for (const Layout32 layout : Layouts) {
            // Widths that end on a vector's last lane, short of it and past it.
            for (const int width : {256, 255, 17, 16, 15, 9, 8, 7, 1}) {
                SCOPED_TRACE(std::string(simd::pixelPathName(path)) + " width " + std::to_string(width));
                // Rows of 300 words with their last ones marked: nothing past a row is written.
                std::vector<uint32_t> expected(256 * 300, 0xDEADBEEFu);
                // Both buffers start out with the same marker, so the comparison covers the gap
                // after each row as well: 44 words at width 256 and 299 at width 1.
                std::vector<uint32_t> got(256 * 300, 0xDEADBEEFu);
                picture::ConvertPlain(picture.data(), width, 256, 259, reinterpret_cast<uint8_t*>(expected.data()),
                                      300 * 4, layout);
                kernels.convert(picture.data(), width, 256, 259, reinterpret_cast<uint8_t*>(got.data()), 300 * 4,
                                layout);
                ASSERT_EQ(got, expected);
            }
        }
    }
}

TEST(PresentKernelsTest, TapsSampleAtPixelCentresAndStayInsideThePicture) {
    struct Case {
        const char* name;
        int source;
        int target;
        std::vector<Tap> taps;
    };
    // Target pixel i has its centre at (i + 0.5) × source / target - 0.5 in source pixels. The
    // index is the left neighbour, the weight the share of the right one in 128ths. From 480 to 3,
    // pixel 0 lands on 79.5, hence {79, 64}. From 2 to 4, pixel 0 lands on -0.25 and is held at 0,
    // while pixel 3 lands on 1.25 and is held at 1, written {0, 128}.
    const Case cases[] = {
        {"the same size: each pixel whole", 3, 3, {{0, 0}, {1, 0}, {1, 128}}},
        {"doubled: quarter steps, edges repeated", 2, 4, {{0, 0}, {0, 32}, {0, 96}, {0, 128}}},
        {"halved: between each pair", 4, 2, {{0, 64}, {2, 64}}},
        {"one pixel", 1, 3, {{0, 0}, {0, 0}, {0, 0}}},
        {"480 over 1080: 1/128 steps rounded down", 480, 3, {{79, 64}, {239, 64}, {399, 64}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<Tap> taps = picture::LinearTaps(row.source, row.target);
        ASSERT_EQ(taps.size(), row.taps.size());
        for (size_t i = 0; i < taps.size(); ++i) {
            EXPECT_EQ(taps[i].index, row.taps[i].index) << i;
            EXPECT_EQ(taps[i].weight, row.taps[i].weight) << i;
        }
    }
    // The right neighbour is index + 1, so 638 is the highest index that keeps it within 640
    // pixels. The last pixel is reached with weight 128, not with index 639.
    for (const Tap tap : picture::LinearTaps(640, 1437)) {
        EXPECT_GE(tap.index, 0);
        EXPECT_LE(tap.index, 638);
        EXPECT_LE(tap.weight, 128);
    }
}

TEST(PresentKernelsTest, EveryPathWeighsTheFourNeighboursWithOneRounding) {
    // 2 × 2 pixels, bytes chosen so every weight shows, scaled to 4 × 4: the
    // taps sit 0, 32, 96 and 128 of the way across (and down). Worked out
    // apart from the code: e.g. pixel (1, 1)'s green has the neighbours 0,
    // 0x40, 0x30 and 0, so (0 × 96 + 48 × 32) × 96 + (64 × 96 + 0 × 32) × 32 =
    // 344064, and (344064 + 8192) >> 14 = 21 = 0x15.
    const uint32_t source[] = {0x00000000u, 0xFF804020u, 0x10203040u, 0x80FF00FFu};
    // The corners repeat the source pixels exactly, as their weights are 0 and 128. Elsewhere the
    // sum over both directions is divided once by 128 × 128 = 16384, with half of that, 8192,
    // added first: the top byte of pixel (1, 0) is (255 × 32 × 128 + 8192) >> 14 = 64 = 0x40.
    // Rounding after each direction could end one off.
    const std::vector<uint32_t> expected{
        0x00000000u, 0x40201008u, 0xBF603018u, 0xFF804020u,
        0x04080C10u, 0x3B2E1522u, 0xA87A2746u, 0xDFA03058u,
        0x0C182430u, 0x314A1F56u, 0x7BAD15A1u, 0xA0DF10C7u,
        0x10203040u, 0x2C582470u, 0x64C70CCFu, 0x80FF00FFu,
    };
    const std::vector<Tap> taps = picture::LinearTaps(2, 4);
    for (const simd::PixelPath path : simd::runnablePixelPaths()) {
        SCOPED_TRACE(simd::pixelPathName(path));
        std::vector<uint32_t> out(16);
        picture::ScaleScratch scratch;
        // Neither the source height nor the target size is passed. The target is as wide and as
        // high as the two tap lists are long, and the taps must have been made for this source, or
        // they could point outside it. Both pitches are in bytes.
        picture::KernelsFor(path).scale(reinterpret_cast<const uint8_t*>(source), 2, 8,
                                        reinterpret_cast<uint8_t*>(out.data()), 16, taps, taps, scratch);
        EXPECT_EQ(out, expected);
    }
}

TEST(PresentKernelsTest, EveryPathScalesAsThePlainOne) {
    // A picture of every byte value, up and down to sizes of every remainder.
    constexpr int Width = 37;
    constexpr int Height = 23;
    std::vector<uint32_t> picture(Width * Height);
    uint32_t state = 12345;
    for (uint32_t& pixel : picture) {
        state = state * 1103515245u + 12345u;
        pixel = state;
    }
    picture[0] = 0xFFFFFFFFu;
    picture[1] = 0;
    struct Size {
        int width;
        int height;
    };
    for (const simd::PixelPath path : simd::runnablePixelPaths()) {
        const picture::Kernels kernels = picture::KernelsFor(path);
        // The sizes go up in both directions, stay the same, go down as far as a single pixel, and
        // stretch the width alone (96 x 23). Divided by four, the widths leave 1, 1, 2, 3, 1 and
        // 0.
        for (const Size size : {Size{101, 67}, Size{37, 23}, Size{18, 11}, Size{3, 2}, Size{1, 1}, Size{96, 23}}) {
            SCOPED_TRACE(std::string(simd::pixelPathName(path)) + " " + std::to_string(size.width) + " x " +
                         std::to_string(size.height));
            const std::vector<Tap> xTaps = picture::LinearTaps(Width, size.width);
            const std::vector<Tap> yTaps = picture::LinearTaps(Height, size.height);
            const int pitch = size.width + 3;
            std::vector<uint32_t> expected(static_cast<size_t>(pitch) * size.height, 0xDEADBEEFu);
            // The copy has to be taken before the plain kernel runs. Taken afterwards it would
            // already hold the answer, and a kernel that wrote nothing would pass.
            std::vector<uint32_t> got = expected;
            picture::ScaleScratch first;
            picture::ScaleScratch second;
            picture::ScalePlain(reinterpret_cast<const uint8_t*>(picture.data()), Width, Width * 4,
                                reinterpret_cast<uint8_t*>(expected.data()), pitch * 4, xTaps, yTaps, first);
            kernels.scale(reinterpret_cast<const uint8_t*>(picture.data()), Width, Width * 4,
                          reinterpret_cast<uint8_t*>(got.data()), pitch * 4, xTaps, yTaps, second);
            ASSERT_EQ(got, expected);
        }
    }
}

TEST(PresentKernelsTest, TheLetterboxKeepsTheShapeAndCentresIt) {
    struct Case {
        const char* name;
        int width;
        int height;
        picture::Placement place;
    };
    // The side that runs out first sets the scale. At 1280 x 1024 that is the width: 1280 × 480 /
    // 640 = 960 high, and the 64 rows left over are halved to y = 32. At 641 the one spare column
    // halves to 0, so it falls on the right.
    const Case cases[] = {
        {"the same size", 640, 480, {0, 0, 640, 480}},
        {"1920 x 1080: bars at the sides", 1920, 1080, {240, 0, 1440, 1080}},
        {"1280 x 1024: bars above and below", 1280, 1024, {0, 32, 1280, 960}},
        {"1024 x 576: bars at the sides", 1024, 576, {128, 0, 768, 576}},
        {"an odd pixel goes right", 641, 480, {0, 0, 640, 480}},
        {"312 x 213: 284 wide, rounded", 312, 213, {14, 0, 284, 213}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const picture::Placement place = picture::Letterbox(640, 480, row.width, row.height);
        EXPECT_EQ(place.x, row.place.x);
        EXPECT_EQ(place.y, row.place.y);
        EXPECT_EQ(place.width, row.place.width);
        EXPECT_EQ(place.height, row.place.height);
    }
}

// ---- the choice of path -------------------------------------------------------------------

TEST(PresentPathTest, AutoTakesTheRendererOnlyForAHardwareGl) {
    struct Case {
        const char* name;
        GpuFacts facts;
        PresentPath path;
    };
    // A software rasterizer has to be recognised inside a longer string, as the zink row shows.
    // "LLVM" alone cannot be the mark: the AMD row carries the same "LLVM 15.0.6" and must still
    // get the renderer.
    const Case cases[] = {
        {"no direct rendering (Xvfb, no render node)", {false, false, ""}, PresentPath::Surface},
        {"llvmpipe", {true, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, PresentPath::Surface},
        {"softpipe", {true, true, "softpipe"}, PresentPath::Surface},
        {"Mesa's old swrast", {true, true, "Software Rasterizer"}, PresentPath::Surface},
        {"swrast by name", {true, true, "Mesa swrast"}, PresentPath::Surface},
        {"zink over lavapipe", {true, true, "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))"},
         PresentPath::Surface},
        {"ANGLE's SwiftShader", {true, true, "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device))"},
         PresentPath::Surface},
        {"SDL offers only its software renderer", {true, false, ""}, PresentPath::Surface},
        {"no renderer at all", {true, false, ""}, PresentPath::Surface},
        {"an Intel GPU", {true, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, PresentPath::Renderer},
        {"an AMD GPU", {true, true, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)"},
         PresentPath::Renderer},
        {"NVIDIA's driver", {true, true, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2"}, PresentPath::Renderer},
        {"an accelerated renderer that is not GL", {true, true, ""}, PresentPath::Renderer},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChoosePresentPath(PresentAsked::Auto, row.facts), row.path);
        // Asked by name, the path is taken whatever the facts.
        EXPECT_EQ(ChoosePresentPath(PresentAsked::Renderer, row.facts), PresentPath::Renderer);
        EXPECT_EQ(ChoosePresentPath(PresentAsked::Surface, row.facts), PresentPath::Surface);
    }
    // Only auto with a reachable GPU makes a renderer to look at.
    EXPECT_FALSE(AutoNeedsRenderer(PresentAsked::Auto, {false, false, ""}));
    EXPECT_TRUE(AutoNeedsRenderer(PresentAsked::Auto, {true, false, ""}));
    EXPECT_FALSE(AutoNeedsRenderer(PresentAsked::Surface, {true, false, ""}));
}

TEST(PresentPathTest, TheVariableNamesAChoiceOrFailsInOneLineNamingThem) {
    EXPECT_EQ(PresentAskedNamed(""), PresentAsked::Auto);
    EXPECT_EQ(PresentAskedNamed("auto"), PresentAsked::Auto);
    EXPECT_EQ(PresentAskedNamed("renderer"), PresentAsked::Renderer);
    EXPECT_EQ(PresentAskedNamed("surface"), PresentAsked::Surface);
    // Names are matched to the letter, with neither a capital nor a trailing space forgiven. The
    // value with a line break in it checks that the message stays on one line whatever the input
    // holds.
    for (const char* value : {"gl", "Surface", "surface ", "x\ny"}) {
        SCOPED_TRACE(value);
        try {
            PresentAskedNamed(value);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), D3DERR_NOTAVAILABLE);
            const std::string line = error.Description();
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
            // With a start position of 0, rfind can match only at the very beginning, so this asks
            // that the line begins with the variable's name.
            EXPECT_EQ(line.rfind("LUMIVANE_PRESENT=", 0), 0u) << line;
            EXPECT_NE(line.find("choose auto|renderer|surface"), std::string::npos) << line;
        }
    }
}

// ---- pacing ---------------------------------------------------------------------------------

// A clock that moves only when told to, and records every sleep.
class FakePaceClock : public PaceClock {
public:
    int64_t NowNanoseconds() override { return now; }
    void SleepUntil(int64_t until) override {
        // Recorded before the comparison, so a wait for a deadline equal to now is seen too, and
        // the size of the list tells whether a Wait slept at all.
        sleeps.push_back(until);
        if (until > now) now = until;
    }
    int64_t now = 5'000'000'000;
    std::vector<int64_t> sleeps;
};

TEST(FramePacerTest, WaitsForAbsoluteDeadlinesThatNeverDrift) {
    FakePaceClock clock;
    FramePacer pacer(clock);
    pacer.SetRate(60);
    const int64_t origin = clock.now;
    pacer.Wait(); // the first picture goes out at once
    EXPECT_TRUE(clock.sleeps.empty());
    for (int64_t k = 1; k <= 600; ++k) {
        clock.now += 3'000'000 + k % 7 * 1'000'000; // frames of uneven cost, all shorter than a period
        pacer.Wait();
        // k / 60 s after the first, to the nanosecond, however long the frames took.
        ASSERT_EQ(clock.sleeps.back(), origin + k * 1'000'000'000 / 60) << k;
    }
    // The deadlines have to be worked out from the origin, multiplying before dividing. Adding a
    // rounded period of 16,666,666 ns 600 times would end at 9,999,999,600 ns, 400 short.
    EXPECT_EQ(clock.sleeps.back(), origin + 10'000'000'000);
}

TEST(FramePacerTest, AMissedDeadlineIsSkippedNotBunched) {
    FakePaceClock clock;
    FramePacer pacer(clock);
    pacer.SetRate(50); // 20 ms
    const int64_t origin = clock.now;
    pacer.Wait();
    clock.now += 45'000'000; // 45 ms: deadlines 20 and 40 missed
    // The next deadline after 45 ms is 60, on the grid laid from the first picture. Sleeping until
    // 45 + 20 = 65 would shift that grid, and waiting for 20 or 40 would let late pictures out
    // back to back.
    pacer.Wait();
    EXPECT_EQ(clock.sleeps.back(), origin + 60'000'000);
    clock.now += 5'000'000; // on time again
    pacer.Wait();
    EXPECT_EQ(clock.sleeps.back(), origin + 80'000'000);
    // A deadline counts as missed only when it lies before now, so with now at 100 ms the pacer
    // takes 100 and does not go on to 120.
    clock.now = origin + 100'000'000; // exactly on a deadline: that one is taken
    pacer.Wait();
    EXPECT_EQ(clock.sleeps.back(), origin + 100'000'000);
}

TEST(FramePacerTest, ADisplayWithoutARateIs60HzAndANewRateOrAnImmediatePictureStartsAfresh) {
    FakePaceClock clock;
    FramePacer pacer(clock);
    pacer.SetRate(0);
    EXPECT_EQ(pacer.Rate(), 60);
    pacer.Wait();
    pacer.Wait();
    EXPECT_EQ(clock.sleeps.back(), 5'000'000'000 + 16'666'666);
    pacer.SetRate(75); // a new schedule: at once, then 1/75 s
    clock.now += 1'000'000;
    const int64_t restart = clock.now;
    pacer.Wait();
    EXPECT_EQ(clock.sleeps.size(), 1u);
    pacer.Wait();
    EXPECT_EQ(clock.sleeps.back(), restart + 13'333'333);
    pacer.Forget(); // an immediate picture in between
    clock.now += 100'000'000;
    pacer.Wait();
    // Without Forget the old schedule would still hold: now is about 113.3 ms after the restart,
    // and the pacer would sleep a third time, until its ninth deadline at 120 ms.
    EXPECT_EQ(clock.sleeps.size(), 2u);
}

} // namespace
