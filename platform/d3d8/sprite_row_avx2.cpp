// The sprite row in AVX2: up to sixteen pixels a register through depth,
// bilinear texels, combine, blend and pack, in registers, in integers (and
// exact floats for one quotient), the same integers as the plain row:
//   - the texels from blended columns (bilinear_columns_avx2.h);
//   - modulate and the blend's products in 16-bit lanes (each below 2^16);
//   - the blend's quotients as blendQuotient31 and blendQuotient63, with no
//     saturation to do: Fs + Fd = 255 keeps the sum at most 65025, the
//     quotient at most the levels.
// Sixteen-bit lanes come out of the texels in the order 0–3, 8–11, 4–7,
// 12–15 (packing two registers of eight); the back buffer and depth are read
// and written through the same order.
// Every function here is compiled for AVX2 and called only where the processor has it.
#include <immintrin.h>

#include <algorithm>

#include "platform/d3d8/bilinear_columns_avx2.h"
#include "platform/d3d8/pixel_words_avx2.h"
#include "platform/d3d8/sprite_row.h"

namespace d3d8 {

namespace {

// One channel of sixteen pixels, from two registers of eight words.
AVX2 inline __m256i channel(__m256i t0, __m256i t1, int shift) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    return _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(t0, shift), byte),
                               _mm256_and_si256(_mm256_srli_epi32(t1, shift), byte));
}


AVX2 inline __m256i pick(Source source, __m256i t, int d) {
    const __m256i dv = _mm256_set1_epi16(static_cast<short>(d));
    return source == Source::Texel ? t : source == Source::Diffuse ? dv : modulateWords(t, dv);
}

// round(v × 255 / levels) of a 5- or 6-bit field, as the write stage has it.
AVX2 inline __m256i widen(__m256i v, int levels, int multiplier) {
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(255)),
                                       _mm256_set1_epi16(static_cast<short>((levels - 1) / 2)));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(multiplier))), 4);
}

// blendQuotient31 of eight 32-bit lanes.
AVX2 inline __m256i quotient31Lanes(__m256i s) {
    const __m256 x = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(s), _mm256_set1_ps(31.0f)), _mm256_set1_ps(32512.0f));
    return _mm256_cvttps_epi32(_mm256_mul_ps(x, _mm256_set1_ps(1.0f / 65025.0f)));
}

AVX2 inline __m256i quotient31(__m256i sum) {
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packus_epi32(quotient31Lanes(_mm256_unpacklo_epi16(sum, zero)),
                               quotient31Lanes(_mm256_unpackhi_epi16(sum, zero)));
}

AVX2 inline __m256i quotient63(__m256i sum) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<short>(65019))), _mm256_set1_epi16(512)),
        10);
}

// src × a + dst × (255 − a), at most 65025.
AVX2 inline __m256i blendSum(__m256i src, __m256i dst, __m256i a, __m256i inverse) {
    return _mm256_add_epi16(_mm256_mullo_epi16(src, a), _mm256_mullo_epi16(dst, inverse));
}

// The depth pass of sixteen unsigned lanes by the comparison.
AVX2 inline __m256i passing(DWORD func, __m256i z, __m256i stored) {
    const __m256i all = _mm256_set1_epi16(-1);
    switch (func) {
    case D3DCMP_NEVER: return _mm256_setzero_si256();
    case D3DCMP_LESS: return _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_max_epu16(z, stored), z), all);
    case D3DCMP_EQUAL: return _mm256_cmpeq_epi16(z, stored);
    case D3DCMP_LESSEQUAL: return _mm256_cmpeq_epi16(_mm256_min_epu16(z, stored), z);
    case D3DCMP_GREATER: return _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_min_epu16(z, stored), z), all);
    case D3DCMP_NOTEQUAL: return _mm256_xor_si256(_mm256_cmpeq_epi16(z, stored), all);
    case D3DCMP_GREATEREQUAL: return _mm256_cmpeq_epi16(_mm256_max_epu16(z, stored), z);
    default: return all;
    }
}

// Sixteen pixels in the texels' lane order.
AVX2 inline __m256i loadSixteen(const uint16_t* p) {
    return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 0xD8);
}
AVX2 inline void storeSixteen(uint16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute4x64_epi64(v, 0xD8));
}

// Sixteen pixels whose arrays all hold sixteen entries; live marks those of the row.
[[gnu::always_inline]] AVX2 inline void sixteen(const SpriteRowSetup& s, const SpriteRow& row, uint16_t* color, uint16_t* depth,
                         const int32_t* x0, const int32_t* x1, const int32_t* fx, __m256i live, bool eightOrFewer) {
    __m256i draw = live;
    if (depth) {
        const __m256i stored = loadSixteen(depth);
        const __m256i z = _mm256_set1_epi16(static_cast<short>(row.z));
        draw = _mm256_and_si256(draw, passing(s.depth.func, z, stored));
        if (_mm256_testz_si256(draw, draw)) return;
        if (s.depth.write) storeSixteen(depth, _mm256_blendv_epi8(stored, z, draw));
    }
    // Up to eight pixels: the second eight lanes are past the row and need no texels.
    const __m256i t0 = acrossColumnsAvx2<false>(row.columns, x0, x1, fx);
    const __m256i t1 = eightOrFewer ? _mm256_setzero_si256() : acrossColumnsAvx2<false>(row.columns, x0 + 8, x1 + 8, fx + 8);
    const uint32_t d = row.diffuse;
    const __m256i a = pick(s.alpha, _mm256_packus_epi32(_mm256_srli_epi32(t0, 24), _mm256_srli_epi32(t1, 24)),
                           static_cast<int>(d >> 24));
    draw = _mm256_andnot_si256(_mm256_cmpeq_epi16(a, _mm256_setzero_si256()), draw); // alpha 0 keeps the pixel
    if (_mm256_testz_si256(draw, draw)) return;
    const __m256i r = pick(s.rgb, channel(t0, t1, 16), static_cast<int>((d >> 16) & 0xFF));
    const __m256i g = pick(s.rgb, channel(t0, t1, 8), static_cast<int>((d >> 8) & 0xFF));
    const __m256i b = pick(s.rgb, channel(t0, t1, 0), static_cast<int>(d & 0xFF));
    const __m256i old = loadSixteen(color);
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    const __m256i r5 = quotient31(blendSum(r, widen(_mm256_srli_epi16(old, 11), 31, 33826), a, inverse));
    const __m256i g6 = quotient63(
        blendSum(g, widen(_mm256_and_si256(_mm256_srli_epi16(old, 5), _mm256_set1_epi16(0x3F)), 63, 16645), a, inverse));
    const __m256i b5 =
        quotient31(blendSum(b, widen(_mm256_and_si256(old, _mm256_set1_epi16(0x1F)), 31, 33826), a, inverse));
    const __m256i pixel = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r5, 11), _mm256_slli_epi16(g6, 5)), b5);
    storeSixteen(color, _mm256_blendv_epi8(old, pixel, draw));
}

} // namespace

AVX2 bool spriteRowAvx2(const SpriteRowSetup& s, const SpriteRow& row) {
    const int n = row.count;
    // Columns much farther apart than the pixels: the stages sample them texel by texel.
    if (row.hi - row.lo + 1 > 4 * n + 16) return false;
    blendColumnsAvx2(row.row0, row.row1, row.fy, row.lo, row.hi, row.columns);
    // Lanes in the texels' order: 0–3, 8–11, 4–7, 12–15.
    const __m256i index = _mm256_setr_epi16(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    for (int i = 0; i < n; i += 16) {
        const int rest = n - i;
        const __m256i live = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(std::min(rest, 16))), index);
        uint16_t* depth = row.depth ? row.depth + i : nullptr;
        if (row.room - i >= 16) { // the lanes past the row are read and written back as they are
            sixteen(s, row, row.color + i, depth, row.x0 + i, row.x1 + i, row.fx + i, live, rest <= 8);
            continue;
        }
        // At the right edge: through copies.
        uint16_t color[16] = {}, depths[16] = {};
        for (int k = 0; k < rest; ++k) {
            color[k] = row.color[i + k];
            if (depth) depths[k] = depth[k];
        }
        sixteen(s, row, color, depth ? depths : nullptr, row.x0 + i, row.x1 + i, row.fx + i, live, rest <= 8);
        for (int k = 0; k < rest; ++k) {
            row.color[i + k] = color[k];
            if (depth) depth[k] = depths[k];
        }
    }
    return true;
}

} // namespace d3d8
