// Texture sampling, plain: the decoded level cache, texel positions, the
// level a primitive samples, and nearest and bilinear sampling one pixel at a
// time, as the rules in texture_sample.h read.
#include "platform/d3d8/texture_sample.h"

#include <algorithm>
#include <cmath>

#include "platform/rgb565.h"

namespace d3d8 {

namespace {

using rgb565::from5;
using rgb565::from6;

uint32_t decodeTexel(D3DFORMAT format, const uint8_t* p) {
    switch (format) {
    case D3DFMT_R5G6B5: {
        // The bytes are joined low byte first. As v has only 16 bits, the topmost field needs no
        // mask after its shift.
        const uint32_t v = p[0] | (p[1] << 8);
        return 0xFF000000u | (from5(v >> 11) << 16) | (from6((v >> 5) & 0x3F) << 8) | from5(v & 0x1F);
    }
    case D3DFMT_A1R5G5B5: {
        const uint32_t v = p[0] | (p[1] << 8);
        return ((v & 0x8000) ? 0xFF000000u : 0u) | (from5((v >> 10) & 0x1F) << 16) | (from5((v >> 5) & 0x1F) << 8) |
               from5(v & 0x1F);
    }
    // The fourth byte is ignored and alpha forced to 255, so whatever was stored there cannot make
    // a texel transparent.
    case D3DFMT_X8R8G8B8: return 0xFF000000u | p[0] | (p[1] << 8) | (p[2] << 16);
    case D3DFMT_A8R8G8B8: return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    default: return 0xFFFFFFFFu;
    }
}

void decode(const IDirect3DSurface8& surface, DecodedLevel& out) {
    out.width = surface.Width();
    out.height = surface.Height();
    out.texels.resize(static_cast<size_t>(out.width) * out.height);
    const D3DFORMAT format = surface.Format();
    const UINT bpp = IDirect3DSurface8::BytesPerPixel(format);
    for (UINT y = 0; y < out.height; ++y) {
        // The source row advances by the pitch in bytes, the decoded one by the width in words.
        const uint8_t* row = surface.Bits() + static_cast<size_t>(y) * surface.Pitch();
        uint32_t* dst = out.texels.data() + static_cast<size_t>(y) * out.width;
        // One loop per format, so that the format is not asked again for every texel.
        switch (format) {
        case D3DFMT_R5G6B5:
            for (UINT x = 0; x < out.width; ++x) dst[x] = decodeTexel(D3DFMT_R5G6B5, row + x * 2);
            break;
        case D3DFMT_A1R5G5B5:
            for (UINT x = 0; x < out.width; ++x) dst[x] = decodeTexel(D3DFMT_A1R5G5B5, row + x * 2);
            break;
        default:
            for (UINT x = 0; x < out.width; ++x) dst[x] = decodeTexel(format, row + x * bpp);
        }
    }
    // The entry may still hold another level's rows, so both lists are reset in full. The extremes
    // make the first min or assignment win, and leave first > last for a row with no visible
    // texel. Alphas 0, 9, 0, 7, 0 give first 1 and last 3; the gap between is not recorded.
    out.visibleFirst.assign(out.height, INT32_MAX);
    out.visibleLast.assign(out.height, INT32_MIN);
    for (UINT y = 0; y < out.height; ++y) {
        const uint32_t* row = out.texels.data() + static_cast<size_t>(y) * out.width;
        for (UINT x = 0; x < out.width; ++x)
            if (row[x] >> 24) {
                out.visibleFirst[y] = std::min(out.visibleFirst[y], static_cast<int32_t>(x));
                out.visibleLast[y] = static_cast<int32_t>(x);
            }
    }
    out.generation = surface.Generation();
}

// round(f) as a 32-bit integer, −2^31 when it does not fit (as the SSE conversion gives).
int32_t toFixed(float f) {
    // Written as a negated range test so that NaN, which fails both comparisons, also takes this
    // exit. The upper bound is exclusive because 2^31 itself does not fit, and lrint's result
    // could not be relied on beyond it.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(std::lrint(f));
}

int32_t wrapIndex(int32_t i, int32_t n) {
    if (i >= 0 && i < n) return i;
    // The remainder takes the sign of i: for n = 4, −1 % 4 is −1, and adding n gives texel 3.
    const int32_t m = i % n;
    return m < 0 ? m + n : m;
}

int32_t clampIndex(int32_t i, int32_t n) { return std::clamp(i, 0, n - 1); }

void positionAt(float t, float scale, float bias, int32_t n, bool wrap, bool bilinear, const TexelPositions& out,
                int k) {
    // For n = 4, t = 0.5 bilinear gives 0.5 × 1024 − 128 = 384: texel 1, weight 128, an even mix
    // of texels 1 and 2. At t = 0 it is −128, where the shift rounds down to texel −1 with weight
    // 128; wrapping reads texels 3 and 0, clamping reads 0 twice. Both neighbours are folded
    // separately, after the weight is taken.
    const int32_t fixed = toFixed(t * scale - bias);
    const int32_t i = fixed >> 8;
    const int32_t next = bilinear ? i + 1 : i;
    out.i0[k] = wrap ? wrapIndex(i, n) : clampIndex(i, n);
    out.i1[k] = wrap ? wrapIndex(next, n) : clampIndex(next, n);
    out.frac[k] = bilinear ? (fixed & 255) : 0;
}

} // namespace

uint32_t bilinearTexel(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
    // The four weights sum to 65536, so a channel peaks at 255 × 65536 + 32768, well inside 32
    // bits, and shifts down to at most 255. No channel can carry into the next.
    const uint32_t wx0 = 256 - fx, wy0 = 256 - fy;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t top = ((c00 >> shift) & 0xFF) * wx0 + ((c10 >> shift) & 0xFF) * fx;
        const uint32_t bottom = ((c01 >> shift) & 0xFF) * wx0 + ((c11 >> shift) & 0xFF) * fx;
        out |= ((top * wy0 + bottom * fy + 32768) >> 16) << shift;
    }
    return out;
}

// Looks a level up among the cached entries and, on a miss, decodes over the least recently used
// one. The returned reference is only good until a later call reuses or refreshes that entry.
const DecodedLevel& decodedLevel(TextureCache& cache, const std::shared_ptr<IDirect3DTexture8>& texture, UINT level) {
    const IDirect3DSurface8& surface = texture->Level(level);
    ++cache.clock;
    DecodedLevel* oldest = &cache.entries[0];
    for (DecodedLevel& e : cache.entries) {
        if (e.texture == texture.get() && e.level == level) {
            if (e.generation != surface.Generation()) decode(surface, e);
            e.lastUse = cache.clock;
            return e;
        }
        // Entries never filled have lastUse 0, below any clock value given out, so they are taken
        // before a cached level is dropped.
        if (e.lastUse < oldest->lastUse) oldest = &e;
    }
    oldest->texture = texture.get();
    // Lets go of the texture held before, and holds the new one for as long as its address serves
    // as the key.
    oldest->keepAlive = texture;
    oldest->level = level;
    oldest->lastUse = cache.clock;
    decode(surface, *oldest);
    return *oldest;
}

void texelPositionsPlain(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out) {
    const float scale = static_cast<float>(n) * 256.0f;
    const float bias = bilinear ? 128.0f : 0.0f;
    // A count of 5 fills 8 entries, so t must be readable that far.
    const int padded = (count + 3) & ~3;
    for (int k = 0; k < padded; ++k) positionAt(t[k], scale, bias, n, wrap, bilinear, out, k);
}

void mixLevels(uint32_t* a, const uint32_t* b, int32_t weight, int count) {
    // The weight must lie in 0..256, or w0 wraps around. At 0 a is left exactly as it was, and at
    // 256 it becomes b.
    const uint32_t w1 = static_cast<uint32_t>(weight), w0 = 256 - w1;
    for (int i = 0; i < count; ++i) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= ((((a[i] >> shift) & 0xFF) * w0 + ((b[i] >> shift) & 0xFF) * w1 + 128) >> 8) << shift;
        a[i] = out;
    }
}

ColumnRange columnRangeOf(float tFirst, float tLast, int32_t n) {
    // Bilinear positions grow with t; the columns read lie between those of the
    // two ends, unless addressing folds them: then all columns may be read.
    const float scale = static_cast<float>(n) * 256.0f;
    // min and max let the run go in either direction. With n = 8, t from 0.25 to 0.5 gives
    // positions 384 and 896, columns 1 and 3, so the range is 1..4 with the right neighbour
    // included.
    const int32_t a = toFixed(std::min(tFirst, tLast) * scale - 128.0f) >> 8;
    const int32_t b = toFixed(std::max(tFirst, tLast) * scale - 128.0f) >> 8;
    if (a >= 0 && b + 1 < n) return {a, b + 1, false};
    if (a >= 0 && b + 1 == n) return {a, n - 1, true}; // the last one's neighbour: column 0 or n − 1
    return {0, n - 1, false};
}

void sampleNearestPlain(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                        int count, uint32_t* out, const ColumnRange*) {
    const size_t w = static_cast<size_t>(s.width);
    // With rowShared only entry 0 of ys is read. The indices must already be folded into the
    // texture, since nothing is checked here.
    for (int i = 0; i < count; ++i) out[i] = s.texels[ys.i0[rowShared ? 0 : i] * w + xs.i0[i]];
}

void sampleBilinearPlain(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                         int count, uint32_t* out, const ColumnRange*) {
    const size_t w = static_cast<size_t>(s.width);
    for (int i = 0; i < count; ++i) {
        const int y = rowShared ? 0 : i;
        // Texels are addressed by width, as decoded rows have no padding. i0 and i1 are separate
        // rows because wrapping or clamping can make them non-adjacent or equal.
        const uint32_t* row0 = s.texels + ys.i0[y] * w;
        const uint32_t* row1 = s.texels + ys.i1[y] * w;
        const int32_t x0 = xs.i0[i], x1 = xs.i1[i];
        out[i] = bilinearTexel(row0[x0], row0[x1], row1[x0], row1[x1], static_cast<uint32_t>(xs.frac[i]),
                               static_cast<uint32_t>(ys.frac[y]));
    }
}

} // namespace d3d8
