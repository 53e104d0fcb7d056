// The sprite row in SSE2: eight pixels a register through depth, bilinear
// texels, combine, blend and pack, in 16-bit lanes, the same integers as the
// plain row (the rules are the AVX2 row's, sprite_row_avx2.cpp):
//   - down first, once per texel column the row reads, into words less 32768;
//     then across, a pixel's two columns by (256 − fx, fx) in one pmaddwd,
//     (sum + 32768 × 256 + 32768) >> 16;
//   - modulate and the blend's products in 16-bit lanes (each below 2^16);
//   - the blend's quotients as blendQuotient31 and blendQuotient63.
// SSE2 has no unsigned word compare, no byte select and no unsigned 32-bit
// pack: depth compares words flipped by 32768 as signed ones, selects are
// and/andnot/or, and every value packed from 32 bits is below 2^15, so the
// signed pack keeps it.
#include <emmintrin.h>

#include <algorithm>

#include "platform/d3d8/bilinear_columns_sse2.h"
#include "platform/d3d8/pixel_words_sse2.h"
#include "platform/d3d8/sprite_row.h"

namespace d3d8 {

namespace {

using sse2::blendColumns;
using sse2::Channels;
using sse2::modulateWords;
using sse2::select;
using sse2::texels;

inline __m128i pick(Source source, __m128i t, int d) {
    const __m128i dv = _mm_set1_epi16(static_cast<short>(d));
    return source == Source::Texel ? t : source == Source::Diffuse ? dv : modulateWords(t, dv);
}

// round(v × 255 / levels) of a 5- or 6-bit field, as the write stage has it.
inline __m128i widen(__m128i v, int levels, int multiplier) {
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(255)),
                                    _mm_set1_epi16(static_cast<short>((levels - 1) / 2)));
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(multiplier))), 4);
}

// blendQuotient31 of four 32-bit lanes.
inline __m128i quotient31Lanes(__m128i s) {
    const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(s), _mm_set1_ps(31.0f)), _mm_set1_ps(32512.0f));
    return _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.0f / 65025.0f)));
}

inline __m128i quotient31(__m128i sum) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_packs_epi32(quotient31Lanes(_mm_unpacklo_epi16(sum, zero)),
                           quotient31Lanes(_mm_unpackhi_epi16(sum, zero)));
}

inline __m128i quotient63(__m128i sum) {
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(65019))), _mm_set1_epi16(512)), 10);
}

// src × a + dst × (255 − a), at most 65025.
inline __m128i blendSum(__m128i src, __m128i dst, __m128i a, __m128i inverse) {
    return _mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, inverse));
}

// The depth pass of eight unsigned lanes by the comparison, on words flipped by 32768.
inline __m128i passing(DWORD func, __m128i z, __m128i stored) {
    const __m128i all = _mm_set1_epi16(-1), flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i zs = _mm_xor_si128(z, flip), ss = _mm_xor_si128(stored, flip);
    switch (func) {
    case D3DCMP_NEVER: return _mm_setzero_si128();
    case D3DCMP_LESS: return _mm_cmplt_epi16(zs, ss);
    case D3DCMP_EQUAL: return _mm_cmpeq_epi16(z, stored);
    case D3DCMP_LESSEQUAL: return _mm_xor_si128(_mm_cmpgt_epi16(zs, ss), all);
    case D3DCMP_GREATER: return _mm_cmpgt_epi16(zs, ss);
    case D3DCMP_NOTEQUAL: return _mm_xor_si128(_mm_cmpeq_epi16(z, stored), all);
    case D3DCMP_GREATEREQUAL: return _mm_xor_si128(_mm_cmplt_epi16(zs, ss), all);
    default: return all;
    }
}

// Eight pixels whose arrays all hold eight entries; live marks those of the row.
inline void eight(const SpriteRowSetup& s, const SpriteRow& row, uint16_t* color, uint16_t* depth, const int32_t* x0,
                  const int32_t* x1, const int32_t* fx, __m128i live) {
    __m128i draw = live;
    if (depth) {
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
        const __m128i z = _mm_set1_epi16(static_cast<short>(row.z));
        draw = _mm_and_si128(draw, passing(s.depth.func, z, stored));
        if (_mm_movemask_epi8(draw) == 0) return;
        if (s.depth.write) _mm_storeu_si128(reinterpret_cast<__m128i*>(depth), select(draw, z, stored));
    }
    const Channels t = texels(row.columns, x0, x1, fx);
    const uint32_t d = row.diffuse;
    const __m128i a = pick(s.alpha, t.a, static_cast<int>(d >> 24));
    draw = _mm_andnot_si128(_mm_cmpeq_epi16(a, _mm_setzero_si128()), draw); // alpha 0 keeps the pixel
    if (_mm_movemask_epi8(draw) == 0) return;
    const __m128i r = pick(s.rgb, t.r, static_cast<int>((d >> 16) & 0xFF));
    const __m128i g = pick(s.rgb, t.g, static_cast<int>((d >> 8) & 0xFF));
    const __m128i b = pick(s.rgb, t.b, static_cast<int>(d & 0xFF));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color));
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
    const __m128i r5 = quotient31(blendSum(r, widen(_mm_srli_epi16(old, 11), 31, 33826), a, inverse));
    const __m128i g6 = quotient63(
        blendSum(g, widen(_mm_and_si128(_mm_srli_epi16(old, 5), _mm_set1_epi16(0x3F)), 63, 16645), a, inverse));
    const __m128i b5 = quotient31(blendSum(b, widen(_mm_and_si128(old, _mm_set1_epi16(0x1F)), 31, 33826), a, inverse));
    const __m128i pixel = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r5, 11), _mm_slli_epi16(g6, 5)), b5);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(color), select(draw, pixel, old));
}

} // namespace

bool spriteRowSse2(const SpriteRowSetup& s, const SpriteRow& row) {
    const int n = row.count;
    // Columns much farther apart than the pixels: the stages sample them texel by texel.
    if (row.hi - row.lo + 1 > 4 * n + 16) return false;
    blendColumns(row.row0, row.row1, row.fy, row.lo, row.hi, row.columns);
    const __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    for (int i = 0; i < n; i += 8) {
        const int rest = n - i;
        const __m128i live = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(std::min(rest, 8))), index);
        uint16_t* depth = row.depth ? row.depth + i : nullptr;
        if (row.room - i >= 8) { // the lanes past the row are read and written back as they are
            eight(s, row, row.color + i, depth, row.x0 + i, row.x1 + i, row.fx + i, live);
            continue;
        }
        // At the right edge: through copies.
        uint16_t color[8] = {}, depths[8] = {};
        for (int k = 0; k < rest; ++k) {
            color[k] = row.color[i + k];
            if (depth) depths[k] = depth[k];
        }
        eight(s, row, color, depth ? depths : nullptr, row.x0 + i, row.x1 + i, row.fx + i, live);
        for (int k = 0; k < rest; ++k) {
            row.color[i + k] = color[k];
            if (depth) depth[k] = depths[k];
        }
    }
    return true;
}

} // namespace d3d8
