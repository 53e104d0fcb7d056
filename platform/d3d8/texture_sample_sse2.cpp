// Texture sampling in SSE2: positions of power-of-two wrapping textures four
// at a time, and bilinear sampling four pixels at a time. The same integers as
// the plain path.
#include <emmintrin.h>

#include "platform/d3d8/texture_sample.h"

namespace d3d8 {

namespace {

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

// Four pixels packed into four words at once.
inline void storeFour(uint32_t* out, __m128i p0, __m128i p1, __m128i p2, __m128i p3) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
}

// Per texel column x in lo..hi: c(x, y0) × (256 − fy) + c(x, y1) × fy, four channels as floats.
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
}

} // namespace

void blendColumnsSse2(const SamplerSetup& s, const TexelPositions& ys, const ColumnRange& range) {
    const size_t w = static_cast<size_t>(s.width);
    const uint32_t fy = static_cast<uint32_t>(ys.frac[0]);
    const uint32_t* row0 = s.texels + ys.i0[0] * w;
    const uint32_t* row1 = s.texels + ys.i1[0] * w;
    blendColumns(row0, row1, fy, range.lo, range.hi, s.columns);
    if (range.alsoFirst) blendColumns(row0, row1, fy, 0, 0, s.columns);
}

void texelPositionsSse2(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out) {
    if (!wrap || (n & (n - 1)) != 0) return texelPositionsPlain(t, count, n, wrap, bilinear, out);
    // Wrapping a power of two is a mask, also for −2^31.
    const __m128 vScale = _mm_set1_ps(static_cast<float>(n) * 256.0f), vBias = _mm_set1_ps(bilinear ? 128.0f : 0.0f);
    const __m128i mask = _mm_set1_epi32(n - 1);
    const __m128i step = _mm_set1_epi32(bilinear ? 1 : 0);
    const __m128i fracMask = _mm_set1_epi32(bilinear ? 255 : 0);
    for (int k = 0; k < count; k += 4) {
        const __m128i fixed = _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(t + k), vScale), vBias));
        const __m128i i = _mm_srai_epi32(fixed, 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.i0 + k), _mm_and_si128(i, mask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.i1 + k), _mm_and_si128(_mm_add_epi32(i, step), mask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.frac + k), _mm_and_si128(fixed, fracMask));
    }
}

void sampleBilinearSse2(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                        int count, uint32_t* out, const ColumnRange* range) {
    const uint32_t* texels = s.texels;
    const size_t w = static_cast<size_t>(s.width);
    if (samplesAcrossColumns(s, rowShared, count, range)) {
        blendColumnsSse2(s, ys, *range);
        acrossSpan(s.columns, xs, count, out);
        return;
    }
    // Whole groups of four: the positions are valid that far.
    if (rowShared) {
        const uint32_t* row0 = texels + ys.i0[0] * w;
        const uint32_t* row1 = texels + ys.i1[0] * w;
        const uint32_t fy = static_cast<uint32_t>(ys.frac[0]);
        auto lanes = [&](int k) {
            const int32_t x0 = xs.i0[k], x1 = xs.i1[k];
            return bilinearLanes(row0[x0], row0[x1], row1[x0], row1[x1], static_cast<uint32_t>(xs.frac[k]), fy);
        };
        for (int i = 0; i < count; i += 4) storeFour(out + i, lanes(i), lanes(i + 1), lanes(i + 2), lanes(i + 3));
        return;
    }
    auto lanes = [&](int k) {
        const uint32_t* row0 = texels + ys.i0[k] * w;
        const uint32_t* row1 = texels + ys.i1[k] * w;
        const int32_t x0 = xs.i0[k], x1 = xs.i1[k];
        return bilinearLanes(row0[x0], row0[x1], row1[x0], row1[x1], static_cast<uint32_t>(xs.frac[k]),
                             static_cast<uint32_t>(ys.frac[k]));
    };
    for (int i = 0; i < count; i += 4) storeFour(out + i, lanes(i), lanes(i + 1), lanes(i + 2), lanes(i + 3));
}

} // namespace d3d8
