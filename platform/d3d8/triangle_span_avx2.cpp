// The triangle span in AVX2, with the stages' own operations in the same
// order, so the same floats and the same integers:
//   - each attribute as (row + dx × (fx0 + i)) [× w], one rounding an operation;
//   - positions as round(u × 256n − 128), texel p >> 8 and the next, wrapped,
//     eight pixels a register;
//   - the texels across blended columns (bilinear_columns_avx2.h), eight a register;
//   - the diffuse bytes, modulate and the narrowing to R5G6B5 (blend.h),
//     sixteen pixels a register, one channel at a time.
// The loops are made once for each way of finding the columns, so that
// nothing in them asks for the draw's state.
// Every function here is compiled for AVX2 and called only where the processor has it.
#include <immintrin.h>

#include <algorithm>

#include "platform/d3d8/bilinear_columns_avx2.h"
#include "platform/d3d8/pixel_words_avx2.h"
#include "platform/d3d8/triangle_span.h"

// The loop's steps are lambdas, compiled for AVX2 and inlined into it.
#define AVX2_STEP __attribute__((target("avx2"), always_inline))

namespace d3d8 {

namespace {

// The span in three passes over the scratch, each a short loop that keeps
// the processor's units busy (one loop doing all three runs slower): the texel
// positions (unless given), the texels, then colour, combine and write. The
// loops' state is in locals: the stores into the back buffer may alias
// anything in memory, so nothing a loop reads again is left there.
template <bool FromU, bool Perspective>
AVX2 void runLoop(const TriangleSpanSetup& setup, const TriangleSpan& s) {
    const int count = s.count, room = s.room;
    const int groups = (count + 7) & ~7;
    const __m256 eightMore = _mm256_set1_ps(8.0f), fx0 = _mm256_set1_ps(s.fx0);
    const __m256 w = _mm256_set1_ps(s.w);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - (groups - 8)), lane); // of the last group
    const __m256i lo = _mm256_set1_epi32(s.range.lo);
    auto at = [&](__m256 row, __m256 dx, __m256 p) AVX2_STEP {
        const __m256 v = _mm256_add_ps(row, _mm256_mul_ps(dx, p));
        return Perspective ? _mm256_mul_ps(v, w) : v;
    };
    // Pixel indices counted in floats: integers below 2^24, each exact, as converting i would give them.
    const __m256 firstIndices = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);

    // Positions: the lanes past the span read the range's first column, which is blended.
    int32_t* x0 = s.x0;
    int32_t* x1 = s.x1;
    int32_t* fx = s.fx;
    alignas(32) int32_t lastX0[8] = {}, lastX1[8] = {}, lastFx[8] = {};
    if (FromU) {
        const __m256 scale = _mm256_set1_ps(static_cast<float>(s.width) * 256.0f), half = _mm256_set1_ps(128.0f);
        const __m256 uRow = _mm256_set1_ps(s.u.row), uDx = _mm256_set1_ps(s.u.dx);
        const __m256i wrap = _mm256_set1_epi32(s.width - 1), one = _mm256_set1_epi32(1);
        const __m256i fracMask = _mm256_set1_epi32(255);
        __m256 index = firstIndices;
        for (int i = 0; i < groups; i += 8) {
            const __m256 p = _mm256_add_ps(fx0, index);
            index = _mm256_add_ps(index, eightMore);
            const PositionsWide at8 = wrappedPositionsAvx2(at(uRow, uDx, p), scale, half, wrap, one, fracMask);
            __m256i a = at8.x0, b = at8.x1, f = at8.fx;
            if (i + 8 > count) {
                a = _mm256_blendv_epi8(lo, a, live);
                b = _mm256_blendv_epi8(lo, b, live);
                f = _mm256_and_si256(f, live);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(x0 + i), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(x1 + i), b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(fx + i), f);
        }
    } else if (groups > count) { // given ones: the last group's through a copy
        const int k = groups - 8;
        auto load = [&](const int32_t* v) AVX2_STEP {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k));
        };
        _mm256_store_si256(reinterpret_cast<__m256i*>(lastX0), _mm256_blendv_epi8(lo, load(x0), live));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lastX1), _mm256_blendv_epi8(lo, load(x1), live));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lastFx), _mm256_and_si256(load(fx), live));
    }

    // Texels.
    const int16_t* const columns = s.columns;
    uint32_t* const texels = s.texels;
    for (int i = 0; i < groups; i += 8) {
        const bool copied = !FromU && i + 8 > count;
        const __m256i t = copied ? acrossColumnsAvx2(columns, lastX0, lastX1, lastFx)
                                 : acrossColumnsAvx2(columns, x0 + i, x1 + i, fx + i);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels + i), t);
    }

    // Colour, combine, write: sixteen pixels a register, a channel at a time
    // in 16-bit lanes (in the order packing two registers of eight gives: 0–3,
    // 8–11, 4–7, 12–15). The alpha is not written, so it is not made.
    const Source source = setup.rgb;
    uint16_t* const color = s.color;
    const uint8_t* const mask = s.mask;
    const __m256 rRow = _mm256_set1_ps(s.r.row), rDx = _mm256_set1_ps(s.r.dx);
    const __m256 gRow = _mm256_set1_ps(s.g.row), gDx = _mm256_set1_ps(s.g.dx);
    const __m256 bRow = _mm256_set1_ps(s.b.row), bDx = _mm256_set1_ps(s.b.dx);
    const __m256 byteHigh = _mm256_set1_ps(255.0f);
    // The channel a source gives, of texel channel t and diffuse channel d.
    auto combine = [&](__m256i t, __m256i d) AVX2_STEP {
        return source == Source::Texel ? t : source == Source::Diffuse ? d : modulateWords(t, d);
    };
    // Sixteen pixels from pixel i, p and q the fx0 + i of their two halves, in order.
    auto pixels = [&](int i, __m256 p, __m256 q) AVX2_STEP {
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i + 8));
        const ChannelWords t = channelWords(t0, t1);
        // colorByte: the min makes a NaN, an infinity or anything above 255
        // into 255; what is below 0 rounds to a negative integer (or converts
        // to the integer indefinite, negative too) and the unsigned pack makes it 0.
        auto diffuse = [&](__m256 row, __m256 dx) AVX2_STEP {
            return _mm256_packus_epi32(_mm256_cvtps_epi32(_mm256_min_ps(at(row, dx, p), byteHigh)),
                                       _mm256_cvtps_epi32(_mm256_min_ps(at(row, dx, q), byteHigh)));
        };
        const __m256i r = combine(t.r, diffuse(rRow, rDx));
        const __m256i g = combine(t.g, diffuse(gRow, gDx));
        const __m256i b = combine(t.b, diffuse(bRow, bDx));
        return _mm256_permute4x64_epi64(pixelWords(r, g, b), 0xD8);
    };
    // Where sixteen pixels from pixel i are written: live (those of the span) and passed.
    const __m256i index16 = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    auto keepAt = [&](int i) AVX2_STEP {
        __m256i keep = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(std::min(count - i, 16))), index16);
        if (mask) {
            const __m256i bytes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i)));
            keep = _mm256_andnot_si256(_mm256_cmpeq_epi16(bytes, _mm256_setzero_si256()), keep);
        }
        return keep;
    };
    auto store = [&](uint16_t* row, __m256i px, __m256i keep, bool all) AVX2_STEP {
        if (!all) px = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), px, keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), px);
    };
    __m256 index = firstIndices;
    for (int i = 0; i < count; i += 16) {
        const __m256 p = _mm256_add_ps(fx0, index);
        index = _mm256_add_ps(index, eightMore);
        const __m256 q = _mm256_add_ps(fx0, index);
        index = _mm256_add_ps(index, eightMore);
        const __m256i px = pixels(i, p, q);
        const bool all = !mask && i + 16 <= count;
        if (room - i >= 16) {
            store(color + i, px, all ? px : keepAt(i), all);
            continue;
        }
        // At the right edge of the row: through a copy.
        const int rest = room - i;
        alignas(32) uint16_t row[16] = {};
        std::copy_n(color + i, rest, row);
        store(row, px, keepAt(i), false);
        std::copy_n(row, rest, color + i);
    }
}

} // namespace

AVX2 void triangleSpanAvx2(const TriangleSpanSetup& setup, const TriangleSpan& s) {
    blendColumnsAvx2(s.row0, s.row1, s.fy, s.range.lo, s.range.hi, s.columns);
    if (s.range.alsoFirst) blendColumnsAvx2(s.row0, s.row1, s.fy, 0, 0, s.columns);
    if (!s.fromU)
        runLoop<false, false>(setup, s); // separable triangles are affine
    else if (s.perspective)
        runLoop<true, true>(setup, s);
    else
        runLoop<true, false>(setup, s);
}

} // namespace d3d8
