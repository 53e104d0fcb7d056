// Texture sampling in SSE2: positions of power-of-two wrapping textures four
// at a time, and bilinear sampling four pixels at a time: across integer
// columns for rows at one height, else each pixel's four texels. The same
// integers as the plain path.
#include <emmintrin.h>

#include "platform/d3d8/bilinear_columns_sse2.h"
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

// Pixels across the blended columns (bilinear_columns_sse2.h), four a store.
void acrossSpan(const int16_t* columns, const TexelPositions& xs, int count, uint32_t* out) {
    auto lanes = [&](int k) {
        const uint32_t f = static_cast<uint32_t>(xs.frac[k]);
        return sse2::across(columns, xs.i0[k], xs.i1[k], _mm_set1_epi32(static_cast<int>((f << 16) | (256 - f))));
    };
    for (int i = 0; i < count; i += 4) storeFour(out + i, lanes(i), lanes(i + 1), lanes(i + 2), lanes(i + 3));
}

} // namespace

void texelPositionsSse2(const float* t, int count, int32_t n, bool wrap, bool bilinear, const TexelPositions& out) {
    if (!wrap || (n & (n - 1)) != 0) return texelPositionsPlain(t, count, n, wrap, bilinear, out);
    // Wrapping a power of two is a mask, also for −2^31.
    const __m128 vScale = _mm_set1_ps(static_cast<float>(n) * 256.0f), vBias = _mm_set1_ps(bilinear ? 128.0f : 0.0f);
    const __m128i mask = _mm_set1_epi32(n - 1);
    const __m128i step = _mm_set1_epi32(bilinear ? 1 : 0);
    const __m128i fracMask = _mm_set1_epi32(bilinear ? 255 : 0);
    for (int k = 0; k < count; k += 4) {
        const sse2::Positions p = sse2::wrappedPositions(_mm_loadu_ps(t + k), vScale, vBias, mask, step, fracMask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.i0 + k), p.x0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.i1 + k), p.x1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.frac + k), p.fx);
    }
}

void sampleBilinearSse2(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                        int count, uint32_t* out, const ColumnRange* range) {
    const uint32_t* texels = s.texels;
    const size_t w = static_cast<size_t>(s.width);
    if (samplesAcrossColumns(s, rowShared, count, range)) {
        const uint32_t* row0 = texels + ys.i0[0] * w;
        const uint32_t* row1 = texels + ys.i1[0] * w;
        sse2::blendColumns(row0, row1, ys.frac[0], range->lo, range->hi, s.columns16);
        if (range->alsoFirst) sse2::blendColumns(row0, row1, ys.frac[0], 0, 0, s.columns16);
        acrossSpan(s.columns16, xs, count, out);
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
