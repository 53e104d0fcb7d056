// Texture formats and sampling. A level is decoded once to ARGB 8888 words and
// kept until its surface changes (its generation grows at every unlock).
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
// The plain, SSE2 and AVX2 paths compute the same integers.
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/d3d8/device_state.h"

namespace d3d8 {

inline uint32_t decodeTexel(D3DFORMAT format, const uint8_t* p) {
    switch (format) {
    case D3DFMT_R5G6B5: {
        const uint32_t v = p[0] | (p[1] << 8);
        return 0xFF000000u | (from5(v >> 11) << 16) | (from6((v >> 5) & 0x3F) << 8) | from5(v & 0x1F);
    }
    case D3DFMT_A1R5G5B5: {
        const uint32_t v = p[0] | (p[1] << 8);
        return ((v & 0x8000) ? 0xFF000000u : 0u) | (from5((v >> 10) & 0x1F) << 16) | (from5((v >> 5) & 0x1F) << 8) |
               from5(v & 0x1F);
    }
    case D3DFMT_X8R8G8B8: return 0xFF000000u | p[0] | (p[1] << 8) | (p[2] << 16);
    case D3DFMT_A8R8G8B8: return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    default: return 0xFFFFFFFFu;
    }
}

namespace {

void decode(const IDirect3DSurface8& surface, DecodedLevel& out) {
    out.width = surface.Width();
    out.height = surface.Height();
    out.texels.resize(static_cast<size_t>(out.width) * out.height);
    const D3DFORMAT format = surface.Format();
    const UINT bpp = IDirect3DSurface8::BytesPerPixel(format);
    for (UINT y = 0; y < out.height; ++y) {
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
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(std::lrint(f));
}

int32_t wrapIndex(int32_t i, int32_t n) {
    if (i >= 0 && i < n) return i;
    const int32_t m = i % n;
    return m < 0 ? m + n : m;
}

int32_t clampIndex(int32_t i, int32_t n) { return std::clamp(i, 0, n - 1); }

void positionAt(float t, float scale, float bias, int32_t n, bool wrap, bool bilinear, const TexelPositions& out,
                int k) {
    const int32_t fixed = toFixed(t * scale - bias);
    const int32_t i = fixed >> 8;
    const int32_t next = bilinear ? i + 1 : i;
    out.i0[k] = wrap ? wrapIndex(i, n) : clampIndex(i, n);
    out.i1[k] = wrap ? wrapIndex(next, n) : clampIndex(next, n);
    out.frac[k] = bilinear ? (fixed & 255) : 0;
}

[[maybe_unused]] uint32_t bilinearPlain(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx,
                                        uint32_t fy) {
    const uint32_t wx0 = 256 - fx, wy0 = 256 - fy;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t top = ((c00 >> shift) & 0xFF) * wx0 + ((c10 >> shift) & 0xFF) * fx;
        const uint32_t bottom = ((c01 >> shift) & 0xFF) * wx0 + ((c11 >> shift) & 0xFF) * fx;
        out |= ((top * wy0 + bottom * fy + 32768) >> 16) << shift;
    }
    return out;
}

#if D3D8_SSE2
// The same integers: the horizontal step with pmaddwd, the vertical one in
// floats, where every product and sum is an integer below 2^24 and so exact.
// Gives the four channels in 32-bit lanes.
inline __m128i bilinearLanes(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wx = _mm_set1_epi32(static_cast<int>((fx << 16) | (256 - fx)));
    const __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c00)), _mm_cvtsi32_si128(static_cast<int>(c10))), zero);
    const __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c01)), _mm_cvtsi32_si128(static_cast<int>(c11))), zero);
    const __m128 t = _mm_cvtepi32_ps(_mm_madd_epi16(top, wx));
    const __m128 b = _mm_cvtepi32_ps(_mm_madd_epi16(bottom, wx));
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(static_cast<float>(256 - fy))),
                                             _mm_mul_ps(b, _mm_set1_ps(static_cast<float>(fy)))),
                                  _mm_set1_ps(32768.0f));
    return _mm_srli_epi32(_mm_cvttps_epi32(sum), 16);
}

inline uint32_t bilinearSse(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i channels = bilinearLanes(c00, c10, c01, c11, fx, fy);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(channels, zero), zero)));
}

// Four pixels packed into four words at once.
inline void storeFour(uint32_t* out, __m128i p0, __m128i p1, __m128i p2, __m128i p3) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
}

// Per texel column: c(x, y0) × (256 − fy) + c(x, y1) × fy, four channels as floats.
void blendColumns(const uint32_t* row0, const uint32_t* row1, uint32_t fy, int32_t lo, int32_t hi, float* columns) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy = _mm_set1_epi32(static_cast<int>((fy << 16) | (256 - fy)));
    for (int32_t x = lo; x <= hi; ++x) {
        const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(row0[x])),
                                                                 _mm_cvtsi32_si128(static_cast<int>(row1[x]))),
                                               zero);
        _mm_storeu_ps(columns + 4 * x, _mm_cvtepi32_ps(_mm_madd_epi16(pair, wy)));
    }
}

// One pixel from the blended columns: (col[x0] × (256 − fx) + col[x1] × fx + 32768) >> 16.
inline __m128i acrossColumns(const float* columns, int32_t x0, int32_t x1, int32_t fx) {
    const __m128 sum =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(columns + 4 * x0), _mm_set1_ps(static_cast<float>(256 - fx))),
                              _mm_mul_ps(_mm_loadu_ps(columns + 4 * x1), _mm_set1_ps(static_cast<float>(fx)))),
                   _mm_set1_ps(32768.0f));
    return _mm_srli_epi32(_mm_cvttps_epi32(sum), 16);
}

void acrossSpan(const float* columns, const TexelPositions& xs, int count, uint32_t* out) {
    int i = 0;
    auto lanes = [&](int k) { return acrossColumns(columns, xs.i0[k], xs.i1[k], xs.frac[k]); };
    for (; i < count; i += 4) storeFour(out + i, lanes(i), lanes(i + 1), lanes(i + 2), lanes(i + 3));
    const __m128i zero = _mm_setzero_si128();
    for (; i < count; ++i) {
        const __m128i p = acrossColumns(columns, xs.i0[i], xs.i1[i], xs.frac[i]);
        out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(p, zero), zero)));
    }
}
#endif

inline uint32_t bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
#if D3D8_SSE2
    return bilinearSse(c00, c10, c01, c11, fx, fy);
#else
    return bilinearPlain(c00, c10, c01, c11, fx, fy);
#endif
}

#if D3D8_AVX2
// The same integers again, two pixels to a 256-bit register (pixel a in the low
// half, b in the high one), for processors that have AVX2.
__attribute__((target("avx2"))) inline __m256i bothHalves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"))) inline __m256 bothHalves(float low, float high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(low)), _mm_set1_ps(high), 1);
}

__attribute__((target("avx2"))) inline __m128i texelPair(uint32_t left, uint32_t right) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(left)), _mm_cvtsi32_si128(static_cast<int>(right)));
}

__attribute__((target("avx2"))) inline __m128i weightPair(int32_t frac) {
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(frac) << 16) | static_cast<uint32_t>(256 - frac)));
}

// Four pixels of two results (0, 1) and (2, 3) as four words.
__attribute__((target("avx2"))) inline void storeFourWide(uint32_t* out, __m256i p01, __m256i p23) {
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(p01, p23), _mm256_setzero_si256());
    const __m256i ordered = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

// Pixels a and b, texel rows from ys entries ya and yb.
__attribute__((target("avx2"))) inline __m256i bilinearTwo(const uint32_t* texels, size_t w, const TexelPositions& xs,
                                                           const TexelPositions& ys, int a, int b, int ya, int yb) {
    const __m256i zero = _mm256_setzero_si256();
    const uint32_t* a0 = texels + ys.i0[ya] * w;
    const uint32_t* a1 = texels + ys.i1[ya] * w;
    const uint32_t* b0 = texels + ys.i0[yb] * w;
    const uint32_t* b1 = texels + ys.i1[yb] * w;
    const __m256i top = _mm256_unpacklo_epi8(
        bothHalves(texelPair(a0[xs.i0[a]], a0[xs.i1[a]]), texelPair(b0[xs.i0[b]], b0[xs.i1[b]])), zero);
    const __m256i bottom = _mm256_unpacklo_epi8(
        bothHalves(texelPair(a1[xs.i0[a]], a1[xs.i1[a]]), texelPair(b1[xs.i0[b]], b1[xs.i1[b]])), zero);
    const __m256i wx = bothHalves(weightPair(xs.frac[a]), weightPair(xs.frac[b]));
    const __m256 fy = bothHalves(static_cast<float>(ys.frac[ya]), static_cast<float>(ys.frac[yb]));
    const __m256 t = _mm256_cvtepi32_ps(_mm256_madd_epi16(top, wx));
    const __m256 bt = _mm256_cvtepi32_ps(_mm256_madd_epi16(bottom, wx));
    const __m256 sum =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(t, _mm256_sub_ps(_mm256_set1_ps(256.0f), fy)), _mm256_mul_ps(bt, fy)),
                      _mm256_set1_ps(32768.0f));
    return _mm256_srli_epi32(_mm256_cvttps_epi32(sum), 16);
}

// Pixels a and b of one texel row pair.
__attribute__((target("avx2"))) inline __m256i bilinearTwoShared(const uint32_t* row0, const uint32_t* row1, __m256 fy,
                                                                 __m256 wy0, const TexelPositions& xs, int a, int b) {
    const __m256i zero = _mm256_setzero_si256();
    const int32_t xa0 = xs.i0[a], xa1 = xs.i1[a], xb0 = xs.i0[b], xb1 = xs.i1[b];
    const __m256i top =
        _mm256_unpacklo_epi8(bothHalves(texelPair(row0[xa0], row0[xa1]), texelPair(row0[xb0], row0[xb1])), zero);
    const __m256i bottom =
        _mm256_unpacklo_epi8(bothHalves(texelPair(row1[xa0], row1[xa1]), texelPair(row1[xb0], row1[xb1])), zero);
    const __m256i wx = bothHalves(weightPair(xs.frac[a]), weightPair(xs.frac[b]));
    const __m256 t = _mm256_cvtepi32_ps(_mm256_madd_epi16(top, wx));
    const __m256 bt = _mm256_cvtepi32_ps(_mm256_madd_epi16(bottom, wx));
    const __m256 sum =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(t, wy0), _mm256_mul_ps(bt, fy)), _mm256_set1_ps(32768.0f));
    return _mm256_srli_epi32(_mm256_cvttps_epi32(sum), 16);
}

__attribute__((target("avx2"))) void bilinearSpanWide(const SamplerSetup& s, const TexelPositions& xs,
                                                      const TexelPositions& ys, bool rowShared, int count,
                                                      uint32_t* out) {
    const size_t w = static_cast<size_t>(s.width);
    if (rowShared) {
        const uint32_t* row0 = s.texels + ys.i0[0] * w;
        const uint32_t* row1 = s.texels + ys.i1[0] * w;
        const __m256 fy = _mm256_set1_ps(static_cast<float>(ys.frac[0]));
        const __m256 wy0 = _mm256_set1_ps(static_cast<float>(256 - ys.frac[0]));
        for (int i = 0; i < count; i += 4)
            storeFourWide(out + i, bilinearTwoShared(row0, row1, fy, wy0, xs, i, i + 1),
                          bilinearTwoShared(row0, row1, fy, wy0, xs, i + 2, i + 3));
        return;
    }
    for (int i = 0; i < count; i += 4)
        storeFourWide(out + i, bilinearTwo(s.texels, w, xs, ys, i, i + 1, i, i + 1),
                      bilinearTwo(s.texels, w, xs, ys, i + 2, i + 3, i + 2, i + 3));
}

__attribute__((target("avx2"))) inline __m256i acrossTwo(const float* columns, const TexelPositions& xs, int a, int b) {
    const __m256 c0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(columns + 4 * xs.i0[a])),
                                           _mm_loadu_ps(columns + 4 * xs.i0[b]), 1);
    const __m256 c1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(columns + 4 * xs.i1[a])),
                                           _mm_loadu_ps(columns + 4 * xs.i1[b]), 1);
    const __m256 fx = bothHalves(static_cast<float>(xs.frac[a]), static_cast<float>(xs.frac[b]));
    const __m256 sum = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(c0, _mm256_sub_ps(_mm256_set1_ps(256.0f), fx)), _mm256_mul_ps(c1, fx)),
        _mm256_set1_ps(32768.0f));
    return _mm256_srli_epi32(_mm256_cvttps_epi32(sum), 16);
}

__attribute__((target("avx2"))) void acrossSpanWide(const float* columns, const TexelPositions& xs, int count,
                                                    uint32_t* out) {
    for (int i = 0; i < count; i += 4)
        storeFourWide(out + i, acrossTwo(columns, xs, i, i + 1), acrossTwo(columns, xs, i + 2, i + 3));
}

__attribute__((target("avx2"))) void texelPositionsWide(const float* t, int count, float scale, float bias, int32_t n,
                                                        bool bilinear, const TexelPositions& out) {
    const __m256 vScale = _mm256_set1_ps(scale), vBias = _mm256_set1_ps(bias);
    const __m256i mask = _mm256_set1_epi32(n - 1);
    const __m256i step = _mm256_set1_epi32(bilinear ? 1 : 0);
    const __m256i fracMask = _mm256_set1_epi32(bilinear ? 255 : 0);
    for (int k = 0; k < count; k += 8) {
        const __m256i fixed = _mm256_cvtps_epi32(_mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(t + k), vScale), vBias));
        const __m256i i = _mm256_srai_epi32(fixed, 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.i0 + k), _mm256_and_si256(i, mask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.i1 + k), _mm256_and_si256(_mm256_add_epi32(i, step), mask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.frac + k), _mm256_and_si256(fixed, fracMask));
    }
}
#endif

} // namespace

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
        if (e.lastUse < oldest->lastUse) oldest = &e;
    }
    oldest->texture = texture.get();
    oldest->keepAlive = texture;
    oldest->level = level;
    oldest->lastUse = cache.clock;
    decode(surface, *oldest);
    return *oldest;
}

void texelPositions(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out,
                    bool wide) {
    const float scale = static_cast<float>(n) * 256.0f;
    const float bias = bilinear ? 128.0f : 0.0f;
    int k = 0;
#if D3D8_AVX2
    if (wide && wrap && (n & (n - 1)) == 0) {
        texelPositionsWide(t, count, scale, bias, n, bilinear, out);
        return;
    }
#else
    (void)wide;
#endif
#if D3D8_SSE2
    if (wrap && (n & (n - 1)) == 0) {
        // Wrapping a power of two is a mask, also for −2^31.
        const __m128 vScale = _mm_set1_ps(scale), vBias = _mm_set1_ps(bias);
        const __m128i mask = _mm_set1_epi32(n - 1), low = _mm_set1_epi32(255);
        const __m128i step = _mm_set1_epi32(bilinear ? 1 : 0);
        const __m128i fracMask = bilinear ? low : _mm_setzero_si128();
        for (; k < count; k += 4) {
            const __m128i fixed = _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(t + k), vScale), vBias));
            const __m128i i = _mm_srai_epi32(fixed, 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.i0 + k), _mm_and_si128(i, mask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.i1 + k), _mm_and_si128(_mm_add_epi32(i, step), mask));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.frac + k), _mm_and_si128(fixed, fracMask));
        }
    }
#endif
    const int padded = (count + 3) & ~3;
    for (; k < padded; ++k) positionAt(t[k], scale, bias, n, wrap, bilinear, out, k);
}

// Magnified (at most one texel a pixel): level 0 and the mag filter. Minified:
// the min filter, and with a mip filter the level whose texels come nearest one a
// pixel, each level holding a quarter of the texels of the one before:
//   point:  level k with 2^(2k − 1) <= ratio < 2^(2k + 1)  (k = round(log4 ratio))
//   linear: level k with 4^k <= ratio < 4^(k + 1) and the next, weighted by
//           round((ratio / 4^k − 1) × 256 / 3)
// All of it exact: exponents and scaling by powers of two.
LevelPick pickLevels(const PixelPipeline& pipe, float ratio) {
    LevelPick pick;
    const bool magnified = !(ratio > 1.0f); // NaN reads as magnified
    const bool bilinear = magnified ? pipe.sampler.magLinear : pipe.sampler.minLinear;
    pick.first = pipe.levels[0];
    pick.first.bilinear = bilinear;
    if (magnified || pipe.mipFilter == D3DTEXF_NONE || pipe.levelCount == 1) return pick;
    const int last = pipe.levelCount - 1;
    const int e = std::isfinite(ratio) ? std::ilogb(ratio) : 2 * last; // 2^e <= ratio < 2^(e + 1)
    if (pipe.mipFilter == D3DTEXF_POINT) {
        pick.first = pipe.levels[std::min((e + 1) / 2, last)];
        pick.first.bilinear = bilinear;
        return pick;
    }
    const int k = e / 2;
    if (k >= last) {
        pick.first = pipe.levels[last];
        pick.first.bilinear = bilinear;
        return pick;
    }
    const float within = std::ldexp(ratio, -2 * k); // 1 <= within < 4
    const int32_t weight = static_cast<int32_t>(std::lrint((within - 1.0f) * (256.0f / 3.0f)));
    pick.first = pipe.levels[weight >= 256 ? k + 1 : k];
    pick.first.bilinear = bilinear;
    if (weight > 0 && weight < 256) {
        pick.second = pipe.levels[k + 1];
        pick.second.bilinear = bilinear;
        pick.weight = weight;
    }
    return pick;
}

void mixLevels(uint32_t* a, const uint32_t* b, int32_t weight, int count) {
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
    const int32_t a = toFixed(std::min(tFirst, tLast) * scale - 128.0f) >> 8;
    const int32_t b = toFixed(std::max(tFirst, tLast) * scale - 128.0f) >> 8;
    if (a >= 0 && b + 1 < n) return {a, b + 1, false};
    if (a >= 0 && b + 1 == n) return {a, n - 1, true}; // the last one's neighbour: column 0 or n − 1
    return {0, n - 1, false};
}

void sampleSpan(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared, int count,
                uint32_t* out, const ColumnRange* range) {
    const uint32_t* texels = s.texels;
    const size_t w = static_cast<size_t>(s.width);
    if (!s.bilinear) {
        if (rowShared) {
            const uint32_t* row = texels + ys.i0[0] * w;
            for (int i = 0; i < count; ++i) out[i] = row[xs.i0[i]];
        } else {
            for (int i = 0; i < count; ++i) out[i] = texels[ys.i0[i] * w + xs.i0[i]];
        }
        return;
    }
    [[maybe_unused]] const bool acrossColumnsFirst =
        rowShared && range && s.columns && 2 * count >= range->hi - range->lo + 1;
#if D3D8_AVX2
    if (s.wide && !acrossColumnsFirst) {
        bilinearSpanWide(s, xs, ys, rowShared, count, out);
        return;
    }
#endif
    if (rowShared) {
        const uint32_t* row0 = texels + ys.i0[0] * w;
        const uint32_t* row1 = texels + ys.i1[0] * w;
        const uint32_t fy = static_cast<uint32_t>(ys.frac[0]);
#if D3D8_SSE2
        // A row at one height reading a run of columns not much wider than itself:
        // blend the two texel rows once per column, then across. The sum is the
        // same integer, so is the result.
        if (acrossColumnsFirst) {
            blendColumns(row0, row1, fy, range->lo, range->hi, s.columns);
            if (range->alsoFirst) blendColumns(row0, row1, fy, 0, 0, s.columns);
#if D3D8_AVX2
            if (s.wide) {
                acrossSpanWide(s.columns, xs, count, out);
                return;
            }
#endif
            acrossSpan(s.columns, xs, count, out);
            return;
        }
#endif
        int i = 0;
#if D3D8_SSE2
        auto lanes = [&](int k) {
            const int32_t x0 = xs.i0[k], x1 = xs.i1[k];
            return bilinearLanes(row0[x0], row0[x1], row1[x0], row1[x1], static_cast<uint32_t>(xs.frac[k]), fy);
        };
        for (; i < count; i += 4) storeFour(out + i, lanes(i), lanes(i + 1), lanes(i + 2), lanes(i + 3));
#endif
        for (; i < count; ++i) {
            const int32_t x0 = xs.i0[i], x1 = xs.i1[i];
            out[i] = bilinear(row0[x0], row0[x1], row1[x0], row1[x1], static_cast<uint32_t>(xs.frac[i]), fy);
        }
        return;
    }
    int i = 0;
#if D3D8_SSE2
    auto lanes = [&](int k) {
        const uint32_t* row0 = texels + ys.i0[k] * w;
        const uint32_t* row1 = texels + ys.i1[k] * w;
        const int32_t x0 = xs.i0[k], x1 = xs.i1[k];
        return bilinearLanes(row0[x0], row0[x1], row1[x0], row1[x1], static_cast<uint32_t>(xs.frac[k]),
                             static_cast<uint32_t>(ys.frac[k]));
    };
    for (; i < count; i += 4) storeFour(out + i, lanes(i), lanes(i + 1), lanes(i + 2), lanes(i + 3));
#endif
    for (; i < count; ++i) {
        const uint32_t* row0 = texels + ys.i0[i] * w;
        const uint32_t* row1 = texels + ys.i1[i] * w;
        const int32_t x0 = xs.i0[i], x1 = xs.i1[i];
        out[i] = bilinear(row0[x0], row0[x1], row1[x0], row1[x1], static_cast<uint32_t>(xs.frac[i]),
                          static_cast<uint32_t>(ys.frac[i]));
    }
}

} // namespace d3d8
