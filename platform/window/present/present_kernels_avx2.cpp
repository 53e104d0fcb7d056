// The surface path's kernels with AVX2: the conversion sixteen pixels a
// register, the scale's blend down eight target pixels a store (its filter
// across is the SSE2 one: a target pixel's two source pixels are one load). Every
// function here carries the AVX2 target attribute, so no AVX2 instruction
// reaches code that runs on processors without it.
#include <immintrin.h>

#include "platform/window/present/present_kernels.h"

namespace present {

namespace {

// As the SSE2 conversion: (x × 527 + 23) >> 6 and (x × 259 + 33) >> 6 are the
// rule's widening for every field value.
__attribute__((target("avx2"))) inline __m256i widenField(__m256i field, short multiplier, short offset) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(field, _mm256_set1_epi16(multiplier)),
                                              _mm256_set1_epi16(offset)),
                             6);
}

__attribute__((target("avx2"))) inline __m256i place(__m128i field, __m128i shift) {
    return _mm256_sll_epi32(_mm256_cvtepu16_epi32(field), shift);
}

} // namespace

__attribute__((target("avx2"))) void ConvertAvx2(const uint16_t* source, int width, int height,
                                                 int sourcePitchPixels, uint8_t* target, int targetPitchBytes,
                                                 Layout32 layout) {
    const __m256i fill = _mm256_set1_epi32(static_cast<int>(layout.fill));
    const __m128i redShift = _mm_cvtsi32_si128(static_cast<int>(layout.redShift));
    const __m128i greenShift = _mm_cvtsi32_si128(static_cast<int>(layout.greenShift));
    const __m128i blueShift = _mm_cvtsi32_si128(static_cast<int>(layout.blueShift));
    const int whole = width & ~15;
    for (int y = 0; y < height; ++y) {
        const uint16_t* in = source + static_cast<size_t>(y) * sourcePitchPixels;
        uint8_t* row = target + static_cast<size_t>(y) * targetPitchBytes;
        for (int x = 0; x < whole; x += 16) {
            const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
            const __m256i red = widenField(_mm256_srli_epi16(pixels, 11), 527, 23);
            const __m256i green =
                widenField(_mm256_and_si256(_mm256_srli_epi16(pixels, 5), _mm256_set1_epi16(0x3F)), 259, 33);
            const __m256i blue = widenField(_mm256_and_si256(pixels, _mm256_set1_epi16(0x1F)), 527, 23);
            for (int half = 0; half < 2; ++half) {
                const __m128i r = half == 0 ? _mm256_castsi256_si128(red) : _mm256_extracti128_si256(red, 1);
                const __m128i g = half == 0 ? _mm256_castsi256_si128(green) : _mm256_extracti128_si256(green, 1);
                const __m128i b = half == 0 ? _mm256_castsi256_si128(blue) : _mm256_extracti128_si256(blue, 1);
                const __m256i words = _mm256_or_si256(_mm256_or_si256(fill, place(r, redShift)),
                                                      _mm256_or_si256(place(g, greenShift), place(b, blueShift)));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + (x + half * 8) * 4), words);
            }
        }
        if (whole < width) ConvertPlain(in + whole, width - whole, 1, sourcePitchPixels, row + whole * 4, 0, layout);
    }
}

namespace {

// Two words rows blended down into target bytes, eight pixels a store; the
// in-lane packs leave the pixels as 0 1 4 5 2 3 6 7, put back by one permute.
__attribute__((target("avx2"))) void blendDownAvx2(const uint16_t* top, const uint16_t* bottom, int weight,
                                                   uint8_t* out, size_t width) {
    const __m256i half = _mm256_set1_epi32(8192);
    const __m256i weights = _mm256_set1_epi32((weight << 16) | (128 - weight));
    const auto blend = [&](size_t word) __attribute__((target("avx2"))) { // four target pixels
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + word));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + word));
        const __m256i low =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights), half), 14);
        const __m256i high =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights), half), 14);
        return _mm256_packs_epi32(low, high);
    };
    size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i bytes = _mm256_packus_epi16(blend(x * 4), blend(x * 4 + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), _mm256_permute4x64_epi64(bytes, 0xD8));
    }
    for (; x < width; ++x) {
        const uint16_t* a = top + x * 4;
        const uint16_t* b = bottom + x * 4;
        for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<uint8_t>((a[c] * (128 - weight) + b[c] * weight + 8192) >> 14);
    }
}

} // namespace

void ScaleAvx2(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
               const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch) {
    ScaleByRows(source, sourceWidth, sourcePitchBytes, target, targetPitchBytes, xTaps, yTaps, scratch,
                FilterAcrossSse2, blendDownAvx2);
}

} // namespace present
