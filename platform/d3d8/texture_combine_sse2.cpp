// Texture stage 0 in SSE2: diffuse words and the one-source operations four
// pixels at a time, the same bytes as the plain path.
#include <emmintrin.h>

#include "platform/d3d8/texture_combine.h"

namespace d3d8 {

namespace {

// round(a × b / 255) on the eight bytes of two pixels, in 16-bit lanes.
inline __m128i modulatePixels(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    auto product = [&](__m128i x, __m128i y) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i low = product(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i high = product(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    return _mm_packus_epi16(low, high);
}
} // namespace

void diffuseWordsSse2(const float* r, const float* g, const float* b, const float* a, float alpha, int count,
                      uint32_t* out) {
    int i = 0;
    const uint32_t flatAlpha = colorByte(alpha) << 24;
    const __m128 zero = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
    const __m128i flatAlphaVector = _mm_set1_epi32(static_cast<int>(flatAlpha));
    auto channel = [&](const float* c) { return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(_mm_loadu_ps(c), high), zero)); };
    for (; i + 4 <= count; i += 4) {
        const __m128i ca = a ? _mm_slli_epi32(channel(a + i), 24) : flatAlphaVector;
        const __m128i word = _mm_or_si128(_mm_or_si128(ca, _mm_slli_epi32(channel(r + i), 16)),
                                          _mm_or_si128(_mm_slli_epi32(channel(g + i), 8), channel(b + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), word);
    }
    diffuseWordsPlain(r + i, g + i, b + i, a ? a + i : nullptr, alpha, count - i, out + i);
}

const uint32_t* combineSourcesSse2(const CombineSetup& s, const uint32_t* texel, const uint32_t* diffuse,
                                   bool diffuseFlat, int count, uint32_t* out) {
    const Source rgb = colorSource(s), alpha = alphaSource(s);
    // Where a source is the texture and there is none, or the diffuse colour is
    // flat white, a product is simply the other side.
    const bool whiteDiffuse = diffuseFlat && diffuse[0] == 0xFFFFFFFFu;
    // The sky's case: the texture times opaque white is the texture itself.
    if (texel && whiteDiffuse && rgb != Source::Diffuse && alpha != Source::Diffuse) return texel;
    const bool needProduct = (rgb == Source::Product || alpha == Source::Product) && texel && !whiteDiffuse;
    const __m128i selectRgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i flat = _mm_set1_epi32(static_cast<int>(diffuse[0]));
    const __m128i white = _mm_set1_epi32(-1);
    auto pick = [&](Source source, __m128i t, __m128i d, __m128i product) {
        return source == Source::Texel ? t : source == Source::Diffuse ? d : product;
    };
    for (int i = 0; i < count; i += 4) { // whole groups: the arrays are padded
        const __m128i t = texel ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(texel + i)) : white;
        const __m128i d = diffuseFlat ? flat : _mm_loadu_si128(reinterpret_cast<const __m128i*>(diffuse + i));
        const __m128i product = needProduct ? modulatePixels(t, d) : (texel ? (whiteDiffuse ? t : d) : d);
        const __m128i c = pick(rgb, t, d, product), a = pick(alpha, t, d, product);
        const __m128i word = _mm_or_si128(_mm_and_si128(c, selectRgb), _mm_andnot_si128(selectRgb, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), word);
    }
    return out;
}

} // namespace d3d8
