// The surface path's conversion with AVX2: sixteen pixels a register. Every
// function here carries the AVX2 target attribute, so no AVX2 instruction
// reaches code that runs on processors without it.
#include <immintrin.h>

#include "platform/window/present_kernels.h"

namespace present {

namespace {

// As the SSE2 conversion: (x × 527 + 23) >> 6 and (x × 259 + 33) >> 6 are the
// rule's widening for every field value.
__attribute__((target("avx2"))) inline __m256i widenField(__m256i field, short multiplier, short offset) {
    // The largest sums, 31 × 527 + 23 = 16360 and 63 × 259 + 33 = 16350, fit a 16-bit lane, and
    // both shift down to 255. Field 16 of a five-bit channel gives 8455 >> 6 = 132.
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(field, _mm256_set1_epi16(multiplier)),
                                              _mm256_set1_epi16(offset)),
                             6);
}

// Eight 16-bit channel values are widened to 32-bit lanes before the shift, so a channel can land
// in the upper half of its pixel.
__attribute__((target("avx2"))) inline __m256i place(__m128i field, __m128i shift) {
    return _mm256_sll_epi32(_mm256_cvtepu16_epi32(field), shift);
}

} // namespace

// Call it only on a processor with AVX2: the attribute lets the compiler emit those instructions
// but checks nothing at run time. The source pitch counts pixels, the target pitch bytes.
__attribute__((target("avx2"))) void ConvertAvx2(const uint16_t* source, int width, int height,
                                                 int sourcePitchPixels, uint8_t* target, int targetPitchBytes,
                                                 Layout32 layout) {
    // Supplies the bits no channel covers: with shifts 16, 8, 0 and fill 0xFF000000, source 0xF800
    // becomes 0xFFFF0000.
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
            // Sixteen words fill two registers of 32-bit pixels: the low 128 bits hold pixels x to
            // x + 7, the high ones x + 8 to x + 15.
            for (int half = 0; half < 2; ++half) {
                const __m128i r = half == 0 ? _mm256_castsi256_si128(red) : _mm256_extracti128_si256(red, 1);
                const __m128i g = half == 0 ? _mm256_castsi256_si128(green) : _mm256_extracti128_si256(green, 1);
                const __m128i b = half == 0 ? _mm256_castsi256_si128(blue) : _mm256_extracti128_si256(blue, 1);
                const __m256i words = _mm256_or_si256(_mm256_or_si256(fill, place(r, redShift)),
                                                      _mm256_or_si256(place(g, greenShift), place(b, blueShift)));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + (x + half * 8) * 4), words);
            }
        }
        // The up to 15 pixels left over go through as a one-row picture, so the target pitch can
        // be 0. Width 100 leaves 4.
        if (whole < width) ConvertPlain(in + whole, width - whole, 1, sourcePitchPixels, row + whole * 4, 0, layout);
    }
}

} // namespace present
