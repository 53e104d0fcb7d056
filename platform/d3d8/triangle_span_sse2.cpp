// The triangle span in SSE2, with the stages' own operations in the same
// order, so the same floats and the same integers (the AVX2 span's rules,
// triangle_span_avx2.cpp):
//   - each attribute as (row + dx × (fx0 + i)) [× w], four pixels a register;
//   - positions as round(u × 256n − 128), texel p >> 8 and the next, wrapped;
//   - the texels across blended columns, eight pixels at a time, a channel a
//     register of words (bilinear_columns_sse2.h);
//   - the diffuse bytes, modulate and the narrowing to R5G6B5 in 16-bit lanes.
// Two passes: the positions, then the rest, whose texels come out a channel
// at a time already. SSE2 has no unsigned 32-bit pack and no byte select:
// every value packed is below 2^15 or clamped after, and selects are and/andnot/or.
#include <emmintrin.h>

#include <algorithm>

#include "platform/d3d8/bilinear_columns_sse2.h"
#include "platform/d3d8/pixel_words_sse2.h"
#include "platform/d3d8/blend.h"
#include "platform/d3d8/triangle_span.h"

namespace d3d8 {

namespace {

using sse2::modulateWords;
using sse2::narrowWords;
using sse2::select;

template <bool FromU, bool Perspective>
void runLoop(const TriangleSpanSetup& setup, const TriangleSpan& s) {
    const int count = s.count, room = s.room;
    const int groups = (count + 7) & ~7;
    const __m128 fx0 = _mm_set1_ps(s.fx0), four = _mm_set1_ps(4.0f), w = _mm_set1_ps(s.w);
    auto at = [&](__m128 row, __m128 dx, __m128 p) {
        const __m128 v = _mm_add_ps(row, _mm_mul_ps(dx, p));
        return Perspective ? _mm_mul_ps(v, w) : v;
    };
    // Pixel indices counted in floats: integers below 2^24, each exact, as converting i would give them.
    const __m128 firstIndices = _mm_setr_ps(0, 1, 2, 3);

    // Positions, eight a group; the entries past the span read the range's
    // first column, which is blended.
    int32_t* x0 = s.x0;
    int32_t* x1 = s.x1;
    int32_t* fx = s.fx;
    alignas(16) int32_t lastX0[8], lastX1[8], lastFx[8];
    if (FromU) {
        const __m128 scale = _mm_set1_ps(static_cast<float>(s.width) * 256.0f), half = _mm_set1_ps(128.0f);
        const __m128 uRow = _mm_set1_ps(s.u.row), uDx = _mm_set1_ps(s.u.dx);
        const __m128i wrap = _mm_set1_epi32(s.width - 1), one = _mm_set1_epi32(1), fracMask = _mm_set1_epi32(255);
        __m128 index = firstIndices;
        for (int i = 0; i < groups; i += 4) {
            const __m128 p = _mm_add_ps(fx0, index);
            index = _mm_add_ps(index, four);
            const sse2::Positions at4 = sse2::wrappedPositions(at(uRow, uDx, p), scale, half, wrap, one, fracMask);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x0 + i), at4.x0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x1 + i), at4.x1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(fx + i), at4.fx);
        }
        for (int i = count; i < groups; ++i) {
            x0[i] = x1[i] = s.range.lo;
            fx[i] = 0;
        }
    } else if (groups > count) { // given ones: the last group's through a copy
        const int k = groups - 8;
        for (int i = 0; i < 8; ++i) {
            const bool in = k + i < count;
            lastX0[i] = in ? x0[k + i] : s.range.lo;
            lastX1[i] = in ? x1[k + i] : s.range.lo;
            lastFx[i] = in ? fx[k + i] : 0;
        }
    }

    // Texels, colour, combine, write: eight pixels a register, a channel at a time.
    const Source source = setup.rgb;
    uint16_t* const color = s.color;
    const uint8_t* const mask = s.mask;
    const int16_t* const columns = s.columns;
    const __m128 rRow = _mm_set1_ps(s.r.row), rDx = _mm_set1_ps(s.r.dx);
    const __m128 gRow = _mm_set1_ps(s.g.row), gDx = _mm_set1_ps(s.g.dx);
    const __m128 bRow = _mm_set1_ps(s.b.row), bDx = _mm_set1_ps(s.b.dx);
    const __m128 byteHigh = _mm_set1_ps(255.0f);
    const __m128i zero = _mm_setzero_si128();
    const __m128i index8 = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    auto combine = [&](__m128i t, __m128i d) {
        return source == Source::Texel ? t : source == Source::Diffuse ? d : modulateWords(t, d);
    };
    // colorByte: the min makes a NaN, an infinity or anything above 255 into
    // 255; what is below 0 rounds to a negative integer (or converts to the
    // integer indefinite, negative too), which the signed pack keeps negative
    // and the max makes 0.
    auto diffuse = [&](__m128 row, __m128 dx, __m128 p, __m128 q) {
        const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(_mm_min_ps(at(row, dx, p), byteHigh)),
                                              _mm_cvtps_epi32(_mm_min_ps(at(row, dx, q), byteHigh)));
        return _mm_max_epi16(words, zero);
    };
    __m128 index = firstIndices;
    for (int i = 0; i < count; i += 8) {
        const __m128 p = _mm_add_ps(fx0, index);
        index = _mm_add_ps(index, four);
        const __m128 q = _mm_add_ps(fx0, index);
        index = _mm_add_ps(index, four);
        const bool copied = !FromU && i + 8 > count;
        const sse2::Channels t = copied ? sse2::texels(columns, lastX0, lastX1, lastFx)
                                        : sse2::texels(columns, x0 + i, x1 + i, fx + i);
        const __m128i r = combine(t.r, diffuse(rRow, rDx, p, q));
        const __m128i g = combine(t.g, diffuse(gRow, gDx, p, q));
        const __m128i b = combine(t.b, diffuse(bRow, bDx, p, q));
        const __m128i pixels = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(narrowWords(r, 249, 1014, 11), 11),
                                                         _mm_slli_epi16(narrowWords(g, 253, 505, 10), 5)),
                                            narrowWords(b, 249, 1014, 11));
        // Where the pixels are written: those of the span that passed.
        __m128i keep = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(std::min(count - i, 8))), index8);
        if (mask) {
            const __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i)), zero);
            keep = _mm_andnot_si128(_mm_cmpeq_epi16(bytes, zero), keep);
        }
        const bool all = !mask && i + 8 <= count;
        if (room - i >= 8) {
            uint16_t* row = color + i;
            const __m128i out =
                all ? pixels : select(keep, pixels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), out);
            continue;
        }
        // At the right edge of the row: through a copy.
        const int rest = room - i;
        alignas(16) uint16_t row[8] = {};
        std::copy_n(color + i, rest, row);
        const __m128i out = select(keep, pixels, _mm_load_si128(reinterpret_cast<const __m128i*>(row)));
        _mm_store_si128(reinterpret_cast<__m128i*>(row), out);
        std::copy_n(row, rest, color + i);
    }
}

} // namespace

void triangleSpanSse2(const TriangleSpanSetup& setup, const TriangleSpan& s) {
    sse2::blendColumns(s.row0, s.row1, s.fy, s.range.lo, s.range.hi, s.columns);
    if (s.range.alsoFirst) sse2::blendColumns(s.row0, s.row1, s.fy, 0, 0, s.columns);
    if (!s.fromU)
        runLoop<false, false>(setup, s); // separable triangles are affine
    else if (s.perspective)
        runLoop<true, true>(setup, s);
    else
        runLoop<true, false>(setup, s);
}

} // namespace d3d8
