// Texture sampling in AVX2: positions of power-of-two wrapping textures eight
// at a time, and bilinear sampling: from blended columns eight pixels at a
// time for rows at one height, else two pixels to a register. The same integers
// as the plain path. Every function here is compiled for AVX2 and called only
// where the processor has it.
#include <immintrin.h>

#include "platform/d3d8/bilinear_columns_avx2.h"
#include "platform/d3d8/texture_sample.h"

#define AVX2 __attribute__((target("avx2")))

namespace d3d8 {

namespace {

// The same integers again, two pixels to a 256-bit register (pixel a in the low
// half, b in the high one), for processors that have AVX2.
AVX2 inline __m256i bothHalves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

AVX2 inline __m256 bothHalves(float low, float high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(low)), _mm_set1_ps(high), 1);
}

AVX2 inline __m128i texelPair(uint32_t left, uint32_t right) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(left)), _mm_cvtsi32_si128(static_cast<int>(right)));
}

AVX2 inline __m128i weightPair(int32_t frac) {
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(frac) << 16) | static_cast<uint32_t>(256 - frac)));
}

// Four pixels of two results (0, 1) and (2, 3) as four words.
AVX2 inline void storeFourWide(uint32_t* out, __m256i p01, __m256i p23) {
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(p01, p23), _mm256_setzero_si256());
    const __m256i ordered = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

// Pixels a and b, texel rows from ys entries ya and yb.
AVX2 inline __m256i bilinearTwo(const uint32_t* texels, size_t w, const TexelPositions& xs,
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
AVX2 inline __m256i bilinearTwoShared(const uint32_t* row0, const uint32_t* row1, __m256 fy,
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

AVX2 void bilinearSpanWide(const SamplerSetup& s, const TexelPositions& xs,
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

AVX2 void texelPositionsWide(const float* t, int count, float scale, float bias, int32_t n, bool bilinear,
                             const TexelPositions& out) {
    const __m256 vScale = _mm256_set1_ps(scale), vBias = _mm256_set1_ps(bias);
    const __m256i mask = _mm256_set1_epi32(n - 1);
    const __m256i step = _mm256_set1_epi32(bilinear ? 1 : 0);
    const __m256i fracMask = _mm256_set1_epi32(bilinear ? 255 : 0);
    for (int k = 0; k < count; k += 8) {
        const PositionsWide p = wrappedPositionsAvx2(_mm256_loadu_ps(t + k), vScale, vBias, mask, step, fracMask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.i0 + k), p.x0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.i1 + k), p.x1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.frac + k), p.fx);
    }
}

} // namespace

AVX2 void texelPositionsAvx2(const float* t, int count, int32_t n, bool wrap, bool bilinear,
                             const TexelPositions& out) {
    if (!wrap || (n & (n - 1)) != 0) return texelPositionsPlain(t, count, n, wrap, bilinear, out);
    texelPositionsWide(t, count, static_cast<float>(n) * 256.0f, bilinear ? 128.0f : 0.0f, n, bilinear, out);
}

AVX2 void sampleBilinearAvx2(const SamplerSetup& s, const TexelPositions& xs, const TexelPositions& ys, bool rowShared,
                             int count, uint32_t* out, const ColumnRange* range) {
    // Blending a column costs a quarter of filtering a pixel across it here, so
    // a row at one height takes the columns while they are up to eight a pixel.
    if (rowShared && range && s.columns16 && 8 * count >= range->hi - range->lo + 1) {
        const size_t w = static_cast<size_t>(s.width);
        const uint32_t* row0 = s.texels + ys.i0[0] * w;
        const uint32_t* row1 = s.texels + ys.i1[0] * w;
        blendColumnsAvx2(row0, row1, ys.frac[0], range->lo, range->hi, s.columns16);
        if (range->alsoFirst) blendColumnsAvx2(row0, row1, ys.frac[0], 0, 0, s.columns16);
        int i = 0;
        for (; i + 8 <= count; i += 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                acrossColumnsAvx2(s.columns16, xs.i0 + i, xs.i1 + i, xs.frac + i));
        if (i == count) return;
        // The last pixels: the lanes past the span read the range's first column.
        int32_t x0[8], x1[8], fx[8];
        for (int k = 0; k < 8; ++k) {
            const bool in = i + k < count;
            x0[k] = in ? xs.i0[i + k] : range->lo;
            x1[k] = in ? xs.i1[i + k] : range->lo;
            fx[k] = in ? xs.frac[i + k] : 0;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), acrossColumnsAvx2(s.columns16, x0, x1, fx));
        return;
    }
    bilinearSpanWide(s, xs, ys, rowShared, count, out);
}

} // namespace d3d8
