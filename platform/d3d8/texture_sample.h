// Texture sampling: texture levels decoded once to ARGB 8888 words and kept
// until their surface changes, texel positions, and nearest and bilinear
// sampling of a span.
//
// Texel centres lie at half-integers: texture coordinate t spans n texels, texel
// i covering [i, i + 1) / n, so a texture drawn texel-to-pixel reproduces its
// texels. Positions are taken to 1/256 of a texel:
//   bilinear: p = round(t × 256n − 128), texels p >> 8 and the next, weight p & 255
//   nearest:  p = round(t × 256n),       texel p >> 8
// rounded to nearest, ties to even, as a 32-bit integer (a position that does
// not fit reads as −2^31, which addressing then folds into the texture). The
// bilinear result is exact integer arithmetic with one rounding, per channel:
//   (top × (256 − fy) + bottom × fy + 32768) >> 16,  top = c00 × (256 − fx) + c10 × fx.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace d3d8 {

// A texture level decoded to ARGB 8888 words, for fast sampling.
struct DecodedLevel {
    const IDirect3DTexture8* texture = nullptr;
    std::shared_ptr<IDirect3DTexture8> keepAlive; // so the address cannot be reused while cached
    UINT level = 0;
    uint64_t generation = 0;
    uint64_t lastUse = 0;
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> texels;
    // Per texel row, the first and last column whose alpha is not 0 (first > last: none).
    std::vector<int32_t> visibleFirst, visibleLast;
};

struct TextureCache {
    std::array<DecodedLevel, 32> entries; // room for the full chains of a few textures
    uint64_t clock = 0;
};

// The decoded copy of a level, refreshed when the surface has changed since.
const DecodedLevel& decodedLevel(TextureCache& cache, const std::shared_ptr<IDirect3DTexture8>& texture, UINT level);
// a[i] = (a × (256 − weight) + b × weight + 128) >> 8 per channel: two levels' texels mixed.
void mixLevels(uint32_t* a, const uint32_t* b, int32_t weight, int count);

// Texel positions along one axis, one entry a pixel: the two texels a sample
// reads and the weight of the second, 0..255 (in 1/256; nearest reads i0 only).
struct TexelPositions {
    int32_t* i0;
    int32_t* i1;
    int32_t* frac;
};

struct SamplerSetup {
    const uint32_t* texels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool bilinear = false; // chosen per primitive from the two below
    bool magLinear = false;
    bool minLinear = false;
    bool wrapU = true;
    bool wrapV = true;
    // Scratch for rows sampled at one height: each texel column blended down,
    // four words a column less 32768 (simd/bilinear_columns.h), 4 × width + 16 of them.
    int16_t* columns16 = nullptr;
    const int32_t* visibleFirst = nullptr;
    const int32_t* visibleLast = nullptr;
};

// The bilinear blend of texels c00 (x0, y0), c10 (x1, y0), c01 (x0, y1), c11
// (x1, y1) by the weights fx, fy of the second ones, as the rule above reads.
uint32_t bilinearTexel(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy);

// The texel columns a bilinear run from coordinate tFirst to tLast reads (with
// column 0 too when alsoFirst), for rows sampled at one height.
struct ColumnRange {
    int32_t lo, hi;
    bool alsoFirst;
};
ColumnRange columnRangeOf(float tFirst, float tLast, int32_t n);

// Positions of count coordinates t (0..1 across n texels). The entries up to
// the next multiple of four (of a register's lanes on a vector path, eight
// for AVX2) are filled too, from t's padding, so that a vector sampler may
// read whole groups of four; t and out are padded that far.
using PositionsFn = void (*)(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out);
// Samples count pixels at (xs[i], ys[i]), or (xs[i], ys[0]) when rowShared; a
// row at one height may name the columns it reads. A vector path writes up to
// the next multiple of its register's lanes (four for SSE2, eight for AVX2)
// and reads positions up to the next multiple of four only.
using SampleFn = void (*)(const SamplerSetup& sampler, const TexelPositions& xs, const TexelPositions& ys,
                          bool rowShared, int count, uint32_t* out, const ColumnRange* range);

struct SampleStage {
    PositionsFn positions;
    SampleFn nearest;
    SampleFn bilinear;
    // The sampler's own filter, chosen per primitive.
    void sample(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared, int count,
                uint32_t* out, const ColumnRange* range = nullptr) const {
        (s.bilinear ? bilinear : nearest)(s, xs, ys, rowShared, count, out, range);
    }
};

// The implementations, by path.
void texelPositionsPlain(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out);
void sampleNearestPlain(const SamplerSetup&, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                        int count, uint32_t* out, const ColumnRange*);
void sampleBilinearPlain(const SamplerSetup&, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                         int count, uint32_t* out, const ColumnRange*);
// Whether a row at one height, reading texel columns lo..hi for its pixels,
// blends the two texel rows once per column and then filters across them
// (simd/bilinear_columns.h), rather than filtering each pixel's four texels:
// while the columns are up to perPixel a pixel (and 16 more). Blending a
// column costs about a quarter of filtering a pixel, so the sample stage and
// the triangle span take up to eight; a sprite row left to the stages is
// trimmed to its texels that show, which makes them cheaper, and measured
// best at four. The sum is the same integer, so is the result: this asks
// only which is faster.
constexpr int BlendedColumnsPerPixel = 8, SpriteBlendedColumnsPerPixel = 4;
constexpr bool columnsWorthBlending(int pixels, int32_t lo, int32_t hi, int perPixel = BlendedColumnsPerPixel) {
    return hi - lo + 1 <= perPixel * pixels + 16;
}

inline bool samplesAcrossColumns(const SamplerSetup& s, bool rowShared, int count, const ColumnRange* range) {
    return rowShared && range && s.columns16 && columnsWorthBlending(count, range->lo, range->hi);
}
} // namespace d3d8
