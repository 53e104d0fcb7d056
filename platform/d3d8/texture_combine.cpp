// Texture stage 0: the colour and the alpha operation on their two arguments.
// At stage 0 the current colour is the diffuse colour; with no texture set the
// texture argument reads as opaque white. Modulate is round(a × b / 255) per
// channel, in bytes.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/d3d8/device_state.h"

namespace d3d8 {

namespace {

constexpr uint32_t White = 0xFFFFFFFFu;

uint32_t modulateRgb(uint32_t a, uint32_t b) {
    return (modulateByte((a >> 16) & 0xFF, (b >> 16) & 0xFF) << 16) |
           (modulateByte((a >> 8) & 0xFF, (b >> 8) & 0xFF) << 8) | modulateByte(a & 0xFF, b & 0xFF);
}

uint32_t pick(DWORD argument, uint32_t texel, uint32_t diffuse) {
    return argument == D3DTA_TEXTURE ? texel : diffuse; // D3DTA_DIFFUSE and, at stage 0, D3DTA_CURRENT
}

uint32_t combineOne(const CombineSetup& s, uint32_t texel, uint32_t diffuse) {
    if (s.colorOp == D3DTOP_DISABLE) return diffuse;
    uint32_t rgb;
    switch (s.colorOp) {
    case D3DTOP_SELECTARG1: rgb = pick(s.colorArg1, texel, diffuse) & 0x00FFFFFFu; break;
    case D3DTOP_SELECTARG2: rgb = pick(s.colorArg2, texel, diffuse) & 0x00FFFFFFu; break;
    default: rgb = modulateRgb(pick(s.colorArg1, texel, diffuse), pick(s.colorArg2, texel, diffuse)); break;
    }
    uint32_t alpha;
    switch (s.alphaOp) {
    case D3DTOP_DISABLE: alpha = diffuse >> 24; break;
    case D3DTOP_SELECTARG1: alpha = pick(s.alphaArg1, texel, diffuse) >> 24; break;
    case D3DTOP_SELECTARG2: alpha = pick(s.alphaArg2, texel, diffuse) >> 24; break;
    default: alpha = modulateByte(pick(s.alphaArg1, texel, diffuse) >> 24, pick(s.alphaArg2, texel, diffuse) >> 24);
    }
    return (alpha << 24) | rgb;
}

// What a fast span needs: where the colour and the alpha come from.
enum class Source { Texel, Diffuse, Product, Other };

Source colorSource(const CombineSetup& s) {
    if (s.colorOp == D3DTOP_DISABLE) return Source::Diffuse;
    if (s.colorOp == D3DTOP_SELECTARG1) return s.colorArg1 == D3DTA_TEXTURE ? Source::Texel : Source::Diffuse;
    if (s.colorOp == D3DTOP_SELECTARG2) return s.colorArg2 == D3DTA_TEXTURE ? Source::Texel : Source::Diffuse;
    return (s.colorArg1 == D3DTA_TEXTURE) != (s.colorArg2 == D3DTA_TEXTURE) ? Source::Product : Source::Other;
}

Source alphaSource(const CombineSetup& s) {
    if (s.colorOp == D3DTOP_DISABLE || s.alphaOp == D3DTOP_DISABLE) return Source::Diffuse;
    if (s.alphaOp == D3DTOP_SELECTARG1) return s.alphaArg1 == D3DTA_TEXTURE ? Source::Texel : Source::Diffuse;
    if (s.alphaOp == D3DTOP_SELECTARG2) return s.alphaArg2 == D3DTA_TEXTURE ? Source::Texel : Source::Diffuse;
    return (s.alphaArg1 == D3DTA_TEXTURE) != (s.alphaArg2 == D3DTA_TEXTURE) ? Source::Product : Source::Other;
}

uint32_t modulateWord(uint32_t a, uint32_t b) { return (modulateByte(a >> 24, b >> 24) << 24) | modulateRgb(a, b); }

#if D3D8_SSE2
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
#endif

#if D3D8_AVX2
// The same bytes, eight pixels at a time, for processors that have AVX2.
__attribute__((target("avx2"))) inline __m256i modulatePixelsWide(__m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    const __m256i lowA = _mm256_unpacklo_epi8(a, zero), lowB = _mm256_unpacklo_epi8(b, zero);
    const __m256i highA = _mm256_unpackhi_epi8(a, zero), highB = _mm256_unpackhi_epi8(b, zero);
    const __m256i tl = _mm256_add_epi16(_mm256_mullo_epi16(lowA, lowB), half);
    const __m256i th = _mm256_add_epi16(_mm256_mullo_epi16(highA, highB), half);
    return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(tl, _mm256_srli_epi16(tl, 8)), 8),
                               _mm256_srli_epi16(_mm256_add_epi16(th, _mm256_srli_epi16(th, 8)), 8));
}

__attribute__((target("avx2"))) inline __m256i pickWide(Source source, __m256i t, __m256i d, __m256i product) {
    return source == Source::Texel ? t : source == Source::Diffuse ? d : product;
}

// Whole groups of eight, the last one past the span; returns how many pixels it has done.
__attribute__((target("avx2"))) int combineWide(Source rgb, Source alpha, bool needProduct, bool whiteDiffuse,
                                                const uint32_t* texel, const uint32_t* diffuse, bool diffuseFlat,
                                                int count, uint32_t* out) {
    const __m256i selectRgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i flat = _mm256_set1_epi32(static_cast<int>(diffuse[0]));
    const __m256i white = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i < count; i += 8) { // whole groups: the arrays are padded
        const __m256i t = texel ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texel + i)) : white;
        const __m256i d = diffuseFlat ? flat : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(diffuse + i));
        const __m256i product = needProduct ? modulatePixelsWide(t, d) : (texel ? (whiteDiffuse ? t : d) : d);
        const __m256i c = pickWide(rgb, t, d, product), a = pickWide(alpha, t, d, product);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(a, c, selectRgb));
    }
    return i;
}
#endif

} // namespace

bool alphaFollowsTexture(const CombineSetup& s) {
    const Source a = alphaSource(s);
    return a == Source::Texel || a == Source::Product;
}

const uint32_t* combineSpan(const CombineSetup& s, const uint32_t* texel, const uint32_t* diffuse, bool diffuseFlat,
                            int count, uint32_t* out) {
    const Source rgb = colorSource(s), alpha = alphaSource(s);
    if (rgb == Source::Other || alpha == Source::Other) {
        for (int i = 0; i < count; ++i)
            out[i] = combineOne(s, texel ? texel[i] : White, diffuseFlat ? diffuse[0] : diffuse[i]);
        return out;
    }
    // Where a source is the texture and there is none, or the diffuse colour is
    // flat white, a product is simply the other side.
    const bool whiteDiffuse = diffuseFlat && diffuse[0] == White;
    // The sky's case: the texture times opaque white is the texture itself.
    if (texel && whiteDiffuse && rgb != Source::Diffuse && alpha != Source::Diffuse) return texel;
    const uint32_t rgbMask = 0x00FFFFFFu, alphaMask = 0xFF000000u;
    auto pick = [&](Source source, uint32_t t, uint32_t d, uint32_t product) {
        return source == Source::Texel ? t : source == Source::Diffuse ? d : product;
    };
    int i = 0;
    [[maybe_unused]] const bool needProduct =
        (rgb == Source::Product || alpha == Source::Product) && texel && !whiteDiffuse;
#if D3D8_AVX2
    if (s.wide) i = combineWide(rgb, alpha, needProduct, whiteDiffuse, texel, diffuse, diffuseFlat, count, out);
#endif
#if D3D8_SSE2
    const __m128i selectRgb = _mm_set1_epi32(static_cast<int>(rgbMask));
    const __m128i flat = _mm_set1_epi32(static_cast<int>(diffuse[0]));
    const __m128i white = _mm_set1_epi32(-1);
    auto pickVector = [&](Source source, __m128i t, __m128i d, __m128i product) {
        return source == Source::Texel ? t : source == Source::Diffuse ? d : product;
    };
    for (; i < count; i += 4) { // whole groups: the arrays are padded
        const __m128i t = texel ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(texel + i)) : white;
        const __m128i d = diffuseFlat ? flat : _mm_loadu_si128(reinterpret_cast<const __m128i*>(diffuse + i));
        const __m128i product = needProduct ? modulatePixels(t, d) : (texel ? (whiteDiffuse ? t : d) : d);
        const __m128i c = pickVector(rgb, t, d, product), a = pickVector(alpha, t, d, product);
        const __m128i word = _mm_or_si128(_mm_and_si128(c, selectRgb), _mm_andnot_si128(selectRgb, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), word);
    }
#endif
    for (; i < count; ++i) {
        const uint32_t t = texel ? texel[i] : White;
        const uint32_t d = diffuseFlat ? diffuse[0] : diffuse[i];
        const uint32_t product = modulateWord(t, d);
        out[i] = (pick(rgb, t, d, product) & rgbMask) | (pick(alpha, t, d, product) & alphaMask);
    }
    return out;
}

} // namespace d3d8
