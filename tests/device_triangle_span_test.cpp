// The fused triangle span of each vector path against the stages' own rules,
// pixel by pixel, for spans no scene reaches: colours that are not a number,
// infinite, below 0, above 255 or halfway between two bytes; positions that
// fold across the texture; masks with holes; spans ending short of a vector
// or at the row's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/d3d8/blend.h"
#include "platform/d3d8/pixel_kernels.h"
#include "platform/d3d8/texture_combine.h"
#include "platform/d3d8/texture_sample.h"
#include "platform/d3d8/triangle_span.h"
#include "platform/rgb565.h"
#include "platform/simd/pixel_path.h"

namespace {

using d3d8::Source;
using d3d8::SpanPlane;

constexpr int32_t TextureWidth = 16;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// The fused spans this processor runs, by path.
std::vector<std::pair<simd::PixelPath, d3d8::TriangleSpanFn>> RunnableSpans() {
    std::vector<std::pair<simd::PixelPath, d3d8::TriangleSpanFn>> spans;
    // A path whose kernel table has no fused span is left out, so the list can be empty even where
    // pixel paths are runnable.
    for (const simd::PixelPath path : simd::runnablePixelPaths())
        if (const d3d8::TriangleSpanFn span = d3d8::pixelKernels(path).triangleSpan) spans.emplace_back(path, span);
    return spans;
}

// Each plane gives a value that is linear along the span. w multiplies it only when perspective is
// set. room is never below count, and where the two are equal no pixel of the row follows the
// span.
struct Case {
    const char* name;
    Source rgb;
    SpanPlane u, r, g, b;
    bool perspective;
    float w;
    int count, room;
    bool masked;
};

// The counts 37, 29, 21, 45 and 5 are all odd, so a vector of 4, 8 or 16 pixels always leaves a
// remainder. In the perspective row, red starts at (200 + 3.25) × 3e37, beyond the largest float,
// and so becomes infinite.
const Case Cases[] = {
    {"colours not a number, infinite and far out of range, product", Source::Product, {0.1f, 0.013f},
     {NaN, 0}, {1e30f, 1e30f}, {-1e30f, 3.0f}, false, 1, 37, 40, false},
    {"colours crossing 0 and 255 in half steps, the diffuse alone", Source::Diffuse, {0.3f, 0.02f},
     {-3.5f, 0.5f}, {250.5f, 0.5f}, {127.5f, -1.0f}, false, 1, 29, 29, false},
    {"a perspective span whose 1 / q overflows the colours, product", Source::Product, {0.2f, 0.001f},
     {200.0f, 1.0f}, {-200.0f, 2.5f}, {100.0f, -0.75f}, true, 3.0e37f, 21, 64, true},
    {"positions folding across the texture both ways, a holed mask, the texel alone", Source::Texel,
     {-1.73f, 0.11f}, {10.0f, 1.0f}, {20.0f, 2.0f}, {30.0f, 3.0f}, true, 1.25f, 45, 50, true},
    {"shorter than one vector, at the row's end", Source::Product, {0.9f, -0.017f}, {64.5f, 8.5f},
     {0.5f, 16.0f}, {255.5f, -31.5f}, false, 1, 5, 5, true},
};

TEST(TriangleSpan, EveryPixelIsTheStagesPixel) {
    const auto spans = RunnableSpans();
    if (spans.empty()) GTEST_SKIP() << "this processor runs no vector path";
    std::vector<uint32_t> texels(TextureWidth * 2);
    uint32_t seed = 7;
    // The fixed seed gives the same texels on every run, and unsigned overflow simply wraps.
    for (uint32_t& t : texels) t = seed = seed * 1664525u + 1013904223u;
    const uint32_t* row0 = texels.data();
    const uint32_t* row1 = texels.data() + TextureWidth;
    const int32_t fy = 77;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const float fx0 = 3.25f;
        // With fx0 = 3.25, the last case's green starts at 0.5 + 16 × 3.25 = 52.5 and rises by 16
        // a pixel, so it stays exactly halfway between two bytes.
        auto at = [&](const SpanPlane& p, int i) {
            const float v = p.row + p.dx * (fx0 + static_cast<float>(i));
            return c.perspective ? v * c.w : v;
        };
        // What the stages make: positions, texels, diffuse words, the combine, the pack.
        std::vector<float> u(c.count + 8);
        for (int i = 0; i < c.count + 8; ++i) u[i] = at(c.u, i);
        std::vector<int32_t> x0(c.count + 8), x1(c.count + 8), fx(c.count + 8);
        d3d8::texelPositionsPlain(u.data(), c.count, TextureWidth, true, true, {x0.data(), x1.data(), fx.data()});
        std::vector<uint8_t> mask(c.count + 32, 1);
        // Every fifth pixel is a hole: i = 0, 5, 10 and so on. The five-pixel span therefore draws
        // pixels 1 to 4. Entries past count stay 1, so the mask would not hide a write beyond the
        // span.
        if (c.masked)
            for (int i = 0; i < c.count; ++i) mask[i] = (i * 7 % 5) != 0;
        std::vector<uint16_t> before(c.room + 16);
        // A background that varies by position shows up a stray write or a pixel shifted sideways,
        // which a single colour could hide.
        for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint16_t>(i * 2654435761u >> 9);
        std::vector<uint16_t> expected = before;
        for (int i = 0; i < c.count; ++i) {
            // A masked pixel must keep its background value.
            if (!mask[i]) continue;
            const uint32_t t = d3d8::bilinearTexel(row0[x0[i]], row0[x1[i]], row1[x0[i]], row1[x1[i]],
                                                   static_cast<uint32_t>(fx[i]), fy);
            // colorByte settles what NaN, infinite and out-of-range colours become, so the fused
            // code has to agree with it on those too.
            const uint32_t d = 0xFF000000u | (d3d8::colorByte(at(c.r, i)) << 16) |
                               (d3d8::colorByte(at(c.g, i)) << 8) | d3d8::colorByte(at(c.b, i));
            uint32_t argb = 0;
            // Alpha is not combined, because the packed 16-bit pixel has no place for it.
            for (int shift : {0, 8, 16}) {
                const uint32_t tc = (t >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                const uint32_t v = c.rgb == Source::Texel     ? tc
                                   : c.rgb == Source::Diffuse ? dc
                                                              : d3d8::modulateByte(tc, dc);
                argb |= v << shift;
            }
            expected[i] = rgb565::pack(d3d8::narrowToFive((argb >> 16) & 0xFF), d3d8::narrowToSix((argb >> 8) & 0xFF),
                                       d3d8::narrowToFive(argb & 0xFF));
        }
        for (const auto& [path, fused] : spans) {
            SCOPED_TRACE(simd::pixelPathName(path));
            std::vector<uint16_t> color = before;
            std::vector<int16_t> columns(4 * TextureWidth + 16);
            // These start at zero instead of holding the reference's positions, so a match means
            // the fused code derived its own from the u plane.
            std::vector<int32_t> sx0(c.count + 32), sx1(c.count + 32), sfx(c.count + 32);
            std::vector<uint32_t> scratch(c.count + 32);
            // The range needs only the first and last u: u is linear and w is constant over the
            // span, so its extremes lie at the ends.
            const d3d8::TriangleSpan span{
                .color = color.data(),
                .mask = c.masked ? mask.data() : nullptr,
                .count = c.count,
                .room = c.room,
                .row0 = row0,
                .row1 = row1,
                .fy = fy,
                .range = d3d8::columnRangeOf(u[0], u[c.count - 1], TextureWidth),
                .columns = columns.data(),
                .fromU = true,
                .x0 = sx0.data(),
                .x1 = sx1.data(),
                .fx = sfx.data(),
                .texels = scratch.data(),
                .u = c.u,
                .width = TextureWidth,
                .fx0 = fx0,
                .perspective = c.perspective,
                .w = c.w,
                .r = c.r,
                .g = c.g,
                .b = c.b,
            };
            fused(d3d8::TriangleSpanSetup{c.rgb}, span);
            // The comparison takes in the whole buffer, including the pixels between count and
            // room and the 16 beyond, so writing a changed value past the span fails as well.
            EXPECT_EQ(color, expected);
            // Not trivially the background.
            EXPECT_NE(color, before);
        }
    }
}

} // namespace
