// ARGB words eight to a register in AVX2, as the combine and write stages and
// the fused triangle span share them: the diffuse bytes of interpolated
// channels, modulate, and the R5G6B5 pack. The same integers as the plain
// path. For files compiled with the AVX2 functions' target attribute only.
#pragma once

#include <immintrin.h>

#include "platform/d3d8/texture_combine.h"

#define AVX2 __attribute__((target("avx2")))

namespace d3d8 {

// colorByte of eight channels, in 32-bit lanes: min returns 255 for a NaN, as
// the plain rule does.
AVX2 inline __m256i colorBytesWide(__m256 c) {
    return _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(c, _mm256_set1_ps(255.0f)), _mm256_setzero_ps()));
}

// modulateByte of every byte of a and b.
AVX2 inline __m256i modulatePixelsWide(__m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    const __m256i lowA = _mm256_unpacklo_epi8(a, zero), lowB = _mm256_unpacklo_epi8(b, zero);
    const __m256i highA = _mm256_unpackhi_epi8(a, zero), highB = _mm256_unpackhi_epi8(b, zero);
    const __m256i tl = _mm256_add_epi16(_mm256_mullo_epi16(lowA, lowB), half);
    const __m256i th = _mm256_add_epi16(_mm256_mullo_epi16(highA, highB), half);
    return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(tl, _mm256_srli_epi16(tl, 8)), 8),
                               _mm256_srli_epi16(_mm256_add_epi16(th, _mm256_srli_epi16(th, 8)), 8));
}

// modulateByte of bytes in 16-bit lanes (each product below 2^16).
AVX2 inline __m256i modulateWords(__m256i t, __m256i d) {
    const __m256i p = _mm256_add_epi16(_mm256_mullo_epi16(t, d), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_srli_epi16(p, 8)), 8);
}

AVX2 inline __m256i pickWide(Source source, __m256i t, __m256i d, __m256i product) {
    return source == Source::Texel ? t : source == Source::Diffuse ? d : product;
}

// Eight ARGB words as R5G6B5 in 32-bit lanes; red and blue in one multiply,
// each in its own word: narrowToFive and narrowToSix (blend.h).
AVX2 inline __m256i packPixelsWide(__m256i c) {
    const __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(c, _mm256_set1_epi32(0x00FF00FF)),
                                                                             _mm256_set1_epi16(249)),
                                                          _mm256_set1_epi16(1014)),
                                         11);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(c, 8), _mm256_set1_epi32(0xFF));
    const __m256i g6 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi16(g, _mm256_set1_epi32(253)), _mm256_set1_epi32(505)), 10);
    const __m256i r5 = _mm256_and_si256(_mm256_srli_epi32(rb, 5), _mm256_set1_epi32(0xF800));
    const __m256i b5 = _mm256_and_si256(rb, _mm256_set1_epi32(0x1F));
    return _mm256_or_si256(_mm256_or_si256(r5, _mm256_slli_epi32(g6, 5)), b5);
}

// Sixteen pixels a channel at a time: two registers of eight ARGB words t0,
// t1 as their red, green and blue bytes in 16-bit lanes, in the order packing
// two registers of eight gives (pixels 0–3, 8–11, 4–7, 12–15), by byte shuffles.
struct ChannelWords {
    __m256i r, g, b;
};
AVX2 inline ChannelWords channelWords(__m256i t0, __m256i t1) {
    // Per 128-bit lane of four words: their red bytes as four words, then their green ones; and their blue.
    const __m256i redGreen = _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 1, -1, 5, -1, 9, -1, 13, -1, //
                                              2, -1, 6, -1, 10, -1, 14, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    const __m256i blue = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
                                          0, -1, 4, -1, 8, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i rg0 = _mm256_shuffle_epi8(t0, redGreen), rg1 = _mm256_shuffle_epi8(t1, redGreen);
    return {_mm256_unpacklo_epi64(rg0, rg1), _mm256_unpackhi_epi64(rg0, rg1),
            _mm256_unpacklo_epi64(_mm256_shuffle_epi8(t0, blue), _mm256_shuffle_epi8(t1, blue))};
}

// round(v × levels / 255) of bytes in 16-bit lanes, as (v × multiplier + bias) >> shift.
AVX2 inline __m256i narrowWords(__m256i v, short multiplier, short bias, int shift) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(multiplier)), _mm256_set1_epi16(bias)),
                             shift);
}

// R5G6B5 pixels of bytes in 16-bit lanes: narrowToFive and narrowToSix (blend.h).
AVX2 inline __m256i pixelWords(__m256i r, __m256i g, __m256i b) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(narrowWords(r, 249, 1014, 11), 11),
                                           _mm256_slli_epi16(narrowWords(g, 253, 505, 10), 5)),
                           narrowWords(b, 249, 1014, 11));
}

// Sixteen ARGB words as sixteen R5G6B5 pixels, in order.
AVX2 inline __m256i packSixteenWide(__m256i t0, __m256i t1) {
    const ChannelWords c = channelWords(t0, t1);
    return _mm256_permute4x64_epi64(pixelWords(c.r, c.g, c.b), 0xD8);
}

} // namespace d3d8
