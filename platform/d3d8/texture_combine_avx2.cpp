// Texture stage 0 in AVX2: diffuse words and the one-source operations eight
// pixels at a time, the same bytes as the plain path. Every function here is
// compiled for AVX2 and called only where the processor has it.
#include <immintrin.h>

#include "platform/d3d8/pixel_words_avx2.h"
#include "platform/d3d8/texture_combine.h"

namespace d3d8 {

namespace {

AVX2 int diffuseWordGroups(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                           uint32_t* out) {
    const __m256i flatAlpha = _mm256_set1_epi32(static_cast<int>(colorByte(alpha) << 24));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i cr = colorBytesWide(_mm256_loadu_ps(r + i));
        const __m256i cg = colorBytesWide(_mm256_loadu_ps(g + i));
        const __m256i cb = colorBytesWide(_mm256_loadu_ps(b + i));
        const __m256i ca = a ? _mm256_slli_epi32(colorBytesWide(_mm256_loadu_ps(a + i)), 24) : flatAlpha;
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
