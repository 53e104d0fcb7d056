// Texture stage 0 in AVX2: diffuse words and the one-source operations eight
// pixels at a time, the same bytes as the plain path. Every function here is
// compiled for AVX2 and called only where the processor has it.
#include <immintrin.h>

#include "platform/d3d8/texture_combine.h"

#define AVX2 __attribute__((target("avx2")))

namespace d3d8 {

namespace {

// The same bytes, eight pixels at a time, for processors that have AVX2.
AVX2 inline __m256i modulatePixelsWide(__m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    const __m256i lowA = _mm256_unpacklo_epi8(a, zero), lowB = _mm256_unpacklo_epi8(b, zero);
    const __m256i highA = _mm256_unpackhi_epi8(a, zero), highB = _mm256_unpackhi_epi8(b, zero);
    const __m256i tl = _mm256_add_epi16(_mm256_mullo_epi16(lowA, lowB), half);
    const __m256i th = _mm256_add_epi16(_mm256_mullo_epi16(highA, highB), half);
    return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(tl, _mm256_srli_epi16(tl, 8)), 8),
                               _mm256_srli_epi16(_mm256_add_epi16(th, _mm256_srli_epi16(th, 8)), 8));
}

AVX2 inline __m256i pickWide(Source source, __m256i t, __m256i d, __m256i product) {
    return source == Source::Texel ? t : source == Source::Diffuse ? d : product;
}

AVX2 int diffuseWordGroups(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                           uint32_t* out) {
    const __m256 zero = _mm256_setzero_ps(), high = _mm256_set1_ps(255.0f);
    const __m256i flatAlpha = _mm256_set1_epi32(static_cast<int>(colorByte(alpha) << 24));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i cr = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(r + i), high), zero));
        const __m256i cg = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(g + i), high), zero));
        const __m256i cb = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(b + i), high), zero));
        const __m256i ca =
            a ? _mm256_slli_epi32(_mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(a + i), high), zero)),
                                  24)
              : flatAlpha;
        const __m256i word = _mm256_or_si256(_mm256_or_si256(ca, _mm256_slli_epi32(cr, 16)),
                                             _mm256_or_si256(_mm256_slli_epi32(cg, 8), cb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), word);
    }
    return i;
}
} // namespace

AVX2 void diffuseWordsAvx2(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                           uint32_t* out) {
    const int i = diffuseWordGroups(r, g, b, a, alpha, count, out);
    diffuseWordsSse2(r + i, g + i, b + i, a ? a + i : nullptr, alpha, count - i, out + i);
}

AVX2 const uint32_t* combineSourcesAvx2(const CombineSetup& s, const uint32_t* texel, const uint32_t* diffuse,
                                        bool diffuseFlat, int count, uint32_t* out) {
    const Source rgb = colorSource(s), alpha = alphaSource(s);
    const bool whiteDiffuse = diffuseFlat && diffuse[0] == 0xFFFFFFFFu;
    // The sky's case: the texture times opaque white is the texture itself.
    if (texel && whiteDiffuse && rgb != Source::Diffuse && alpha != Source::Diffuse) return texel;
    const bool needProduct = (rgb == Source::Product || alpha == Source::Product) && texel && !whiteDiffuse;
    const __m256i selectRgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i flat = _mm256_set1_epi32(static_cast<int>(diffuse[0]));
    const __m256i white = _mm256_set1_epi32(-1);
    for (int i = 0; i < count; i += 8) { // whole groups: the arrays are padded
        const __m256i t = texel ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texel + i)) : white;
        const __m256i d = diffuseFlat ? flat : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(diffuse + i));
        const __m256i product = needProduct ? modulatePixelsWide(t, d) : (texel ? (whiteDiffuse ? t : d) : d);
        const __m256i c = pickWide(rgb, t, d, product), a = pickWide(alpha, t, d, product);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(a, c, selectRgb));
    }
    return out;
}

} // namespace d3d8
