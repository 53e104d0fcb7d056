// The end of the pipeline: the D16 depth test and write, blending, and the
// R5G6B5 output.
//
// Depth is round(z × 65535) of z clamped to 0..1. There is no alpha test, so the
// depth test and write run before shading, and a span that is hidden costs no
// texturing at all.
//
// A channel is written as round(value × 31 / 255) (63 for green), one rounding.
// Blended, the value is src × Fs + dst × Fd with bytes Fs, Fd (ZERO 0, ONE 255,
// SRCALPHA a, INVSRCALPHA 255 − a) and dst the back buffer's channel widened to
// a byte (round(d × 255 / 31)); the sum is rounded once straight to 5 or 6 bits:
// round(sum × 31 / 65025), saturated. So a blend at alpha 0 keeps the pixel, and
// one at alpha 255 writes what no blending would.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/d3d8/device_state.h"

namespace d3d8 {

namespace {

// Compares unsigned 16-bit depths, z being the new one and stored the one in the row. A func
// without a case here passes, D3DCMP_ALWAYS among them.
bool passes(DWORD func, uint16_t z, uint16_t stored) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return z < stored;
    case D3DCMP_EQUAL: return z == stored;
    case D3DCMP_LESSEQUAL: return z <= stored;
    case D3DCMP_GREATER: return z > stored;
    case D3DCMP_NOTEQUAL: return z != stored;
    case D3DCMP_GREATEREQUAL: return z >= stored;
    default: return true;
    }
}

// Scalar test for any func, deciding pixels start to count − 1. Indexes stay relative to the start
// of the span, so the callers pass the number of pixels the vector loop has decided and get the
// rest; with start equal to count it does nothing and returns 0. zAt yields the depth for an
// index, from an array or as a constant.
template <typename ZAt>
int depthLoop(const DepthSetup& s, uint16_t* row, ZAt zAt, int start, int count, uint8_t* mask) {
    int passed = 0;
    for (int i = start; i < count; ++i) {
        const uint16_t z = zAt(i);
        const bool pass = passes(s.func, z, row[i]);
        // The same 0xFF or 0 that the vector loop stores, so a mask may be filled partly by each.
        mask[i] = pass ? 0xFF : 0;
        passed += pass;
        // With write off the row stays untouched, while mask and count still report the result.
        if (pass && s.write) row[i] = z;
    }
    return passed;
}

#if D3D8_SSE2
// LESSEQUAL over eight pixels at a time: unsigned compare by flipping the top bit.
// A last group past the span is taken whole when the row has room for it, its
// extra pixels neither passing nor written.
template <typename ZAt>
int depthLessEqualSse(const DepthSetup& s, uint16_t* row, ZAt zAt, int count, int room, uint8_t* mask, int* done) {
    // SSE2 compares 16-bit lanes only as signed. Flipping the top bit keeps the unsigned order:
    // 0x7FFF and 0x8000 become −1 and 0, whereas unflipped 0x8000 would count as the smaller.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    int passed = 0, i = 0;
    // A group starts only if the row has eight pixels for it. With count 10 and room 16, groups at
    // 0 and 8 cover the span; with room 12 the loop stops at 8 and depthLoop takes pixels 8 and 9.
    // The mask must be writable to the end of the last group, since eight bytes are stored at a
    // time.
    for (; i < count && i + 8 <= room; i += 8) {
        const __m128i z = zAt(i);
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        // There is no less-or-equal compare, so this marks z > stored and the next step inverts
        // it; equal depths therefore pass.
        const __m128i farther = _mm_cmpgt_epi16(_mm_xor_si128(z, flip), _mm_xor_si128(stored, flip));
        __m128i pass = _mm_andnot_si128(farther, _mm_set1_epi16(-1));
        // With count 10 and i 8, count − i is 2, so only lanes 0 and 1 can pass; the other six get
        // mask 0 and keep their stored depth.
        if (i + 8 > count)
            pass = _mm_and_si128(pass, _mm_cmplt_epi16(lane, _mm_set1_epi16(static_cast<short>(count - i))));
        // Signed saturation turns a passing lane's −1 into the byte 0xFF and leaves 0 as 0.
        const __m128i bytes = _mm_packs_epi16(pass, _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(mask + i), bytes);
        // Each passing byte is cut down to 1, and the sum of differences from zero adds up all
        // eight, giving 0 to 8.
        passed += _mm_cvtsi128_si32(_mm_sad_epu8(_mm_and_si128(bytes, _mm_set1_epi8(1)), _mm_setzero_si128()));
        if (s.write) {
            // Passing lanes take z and the others put back what was loaded, so the full
            // eight-pixel store changes nothing else.
            const __m128i updated = _mm_or_si128(_mm_and_si128(pass, z), _mm_andnot_si128(pass, stored));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), updated);
        }
    }
    *done = std::min(i, count);
    return passed;
}
#endif

// One channel's field of the pixel for every byte, by the one narrowing.
template <uint32_t (*narrow)(uint32_t), int shift> constexpr std::array<uint16_t, 256> channelTable() {
    std::array<uint16_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) t[v] = static_cast<uint16_t>(narrow(v) << shift);
    return t;
}
// Built at compile time. The shifts put red in bits 11–15, green in 5–10 and blue in 0–4, so pack
// can join the three entries by OR without overlap.
constexpr auto RedOut = channelTable<to5, 11>();
constexpr auto GreenOut = channelTable<to6, 5>();
constexpr auto BlueOut = channelTable<to5, 0>();

// The masks keep each index within 0..255, and the alpha byte of c is dropped.
uint16_t pack(uint32_t c) { return RedOut[(c >> 16) & 0xFF] | GreenOut[(c >> 8) & 0xFF] | BlueOut[c & 0xFF]; }

// alpha must be 0..255, or the unsigned 255 − alpha wraps. A blend mode without a case counts as
// ONE.
uint32_t factor(DWORD blend, uint32_t alpha) {
    switch (blend) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return 255 - alpha;
    default: return 255; // D3DBLEND_ONE
    }
}

// round(sum × levels / 65025), saturated at levels.
uint32_t blendChannel(uint32_t src, uint32_t dst, uint32_t fs, uint32_t fd, uint32_t levels) {
    // 32512 is half of 65025 rounded down, which makes the truncating division round. For src 200,
    // dst 100, fs 128, fd 127 and 31 levels the sum is 38300, × 31 is 1187300, + 32512 is 1219812,
    // and the quotient is 18. The largest numerator, 8225662 at 63 levels, is far from
    // overflowing.
    const uint32_t v = ((src * fs + dst * fd) * levels + 32512) / 65025;
    // ONE with ONE can reach twice full scale: 255 and 255 at 31 levels give 62, which uncapped
    // would spill into the next field of the pixel.
    return v < levels ? v : levels;
}

uint16_t blendPixel(uint32_t c, uint16_t d, DWORD srcBlend, DWORD destBlend) {
    const uint32_t a = c >> 24;
    // Both factors come from the source's alpha, as an R5G6B5 destination has none.
    const uint32_t fs = factor(srcBlend, a), fd = factor(destBlend, a);
    // Destination fields are widened to bytes first, so that source and destination are weighted
    // on one scale.
    const uint32_t r = blendChannel((c >> 16) & 0xFF, from5(d >> 11), fs, fd, 31);
    const uint32_t g = blendChannel((c >> 8) & 0xFF, from6((d >> 5) & 0x3F), fs, fd, 63);
    const uint32_t b = blendChannel(c & 0xFF, from5(d & 0x1F), fs, fd, 31);
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

#if D3D8_SSE2
// floor(x / 255) for 0 <= x < 65535, in 32-bit lanes.
inline __m128i divide255(__m128i x) {
    // 8032 (255 × 31 + 127) gives 8032 + 1 + 31 = 8064, and >> 8 makes 31. At the step, 254 gives
    // 255 >> 8 = 0 and 255 gives 256 >> 8 = 1.
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
}

// Four ARGB words to four R5G6B5 pixels (in the low half), each channel round(v × levels / 255).
inline __m128i packPixels(__m128i c) {
    // 127 is half of 255 rounded down; added before divide255 it turns the floor into rounding to
    // nearest.
    const __m128i byte = _mm_set1_epi32(0xFF), half = _mm_set1_epi32(127);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(c, 16), byte);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(c, 8), byte);
    const __m128i b = _mm_and_si128(c, byte);
    // A 16-bit multiply is enough in these 32-bit lanes: the upper halves are zero and the largest
    // product, 255 × 63 = 16065, fits. With half added it is 16192, well inside divide255's range.
    const __m128i r5 = divide255(_mm_add_epi32(_mm_mullo_epi16(r, _mm_set1_epi32(31)), half));
    const __m128i g6 = divide255(_mm_add_epi32(_mm_mullo_epi16(g, _mm_set1_epi32(63)), half));
    const __m128i b5 = divide255(_mm_add_epi32(_mm_mullo_epi16(b, _mm_set1_epi32(31)), half));
    const __m128i p = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r5, 11), _mm_slli_epi32(g6, 5)), b5);
    // 32-bit lanes to 16 bits without saturation: sign-extend the low half, then pack.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p, 16), 16), _mm_setzero_si128());
}

// Its cases must agree with those of factor, because the last pixels of a span may go through
// blendPixel instead.
inline __m128 factorVector(DWORD blend, __m128 alpha) {
    switch (blend) {
    case D3DBLEND_ZERO: return _mm_setzero_ps();
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return _mm_sub_ps(_mm_set1_ps(255.0f), alpha);
    default: return _mm_set1_ps(255.0f);
    }
}

// The blend of four pixels in floats. Every value is an integer below 2^24, so
// products and sums are exact; the quotient by 65025 (31 × 255 × 255 / 31) is
// correctly rounded and at least 1/65025 from the next integer unless it is one,
// so truncating it gives exactly floor((sum × levels + 32512) / 65025).
inline __m128i blendPixels(__m128i c, __m128i old, DWORD srcBlend, DWORD destBlend) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    // Interleaving with zeros widens the four pixels in the low half of old to 32-bit lanes
    // without a sign, so d >> 11 below is red alone and needs no mask.
    const __m128i d = _mm_unpacklo_epi16(old, _mm_setzero_si128());
    const __m128 alpha = _mm_cvtepi32_ps(_mm_srli_epi32(c, 24));
    const __m128 fs = factorVector(srcBlend, alpha), fd = factorVector(destBlend, alpha);
    // round(v × 255 / levels) = floor((255 v + (levels − 1) / 2) / levels), the division
    // as a multiply: (x × m) >> 20 with m = ceil(2^20 / levels) is exact over the range.
    auto widen = [](__m128i v, int levels, int multiplier) {
        // For v 16 at 31 levels, x is 4080 + 15 = 4095.
        const __m128i x = _mm_add_epi32(_mm_mullo_epi16(v, _mm_set1_epi32(255)), _mm_set1_epi32((levels - 1) / 2));
        // Taking the high half is a shift by 16, and 4 more make 20: 4095 × 33826 gives 2113, then
        // 132, the rounding of 131.6. The multiply must be the unsigned one, since 33826 does not
        // fit a signed 16-bit lane.
        const __m128i q = _mm_srli_epi32(_mm_mulhi_epu16(x, _mm_set1_epi32(multiplier)), 4);
        return _mm_cvtepi32_ps(q);
    };
    auto channel = [&](__m128i src, __m128 dst, float levels) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(src), fs), _mm_mul_ps(dst, fd));
        const __m128 q =
            _mm_div_ps(_mm_add_ps(_mm_mul_ps(sum, _mm_set1_ps(levels)), _mm_set1_ps(32512.0f)), _mm_set1_ps(65025.0f));
        // levels is a whole number, so capping before the truncation gives the same result as
        // blendChannel's cap after it.
        return _mm_cvttps_epi32(_mm_min_ps(q, _mm_set1_ps(levels)));
    };
    const __m128i r =
        channel(_mm_and_si128(_mm_srli_epi32(c, 16), byte), widen(_mm_srli_epi32(d, 11), 31, 33826), 31.0f);
    const __m128i g = channel(_mm_and_si128(_mm_srli_epi32(c, 8), byte),
                              widen(_mm_and_si128(_mm_srli_epi32(d, 5), _mm_set1_epi32(0x3F)), 63, 16645), 63.0f);
    const __m128i b = channel(_mm_and_si128(c, byte), widen(_mm_and_si128(d, _mm_set1_epi32(0x1F)), 31, 33826), 31.0f);
    const __m128i p = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 11), _mm_slli_epi32(g, 5)), b);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p, 16), 16), _mm_setzero_si128());
}
#endif

#if D3D8_AVX2
// The same integers eight pixels at a time, for processors that have AVX2.
__attribute__((target("avx2"))) inline __m256i divide255Wide(__m256i x) {
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 8)), 8);
}

// Unlike packPixels this leaves each pixel in its own 32-bit lane, so that writeSpanWide can put
// kept destination pixels back lane by lane before it narrows.
__attribute__((target("avx2"))) inline __m256i packPixelsWide(__m256i c) {
    const __m256i byte = _mm256_set1_epi32(0xFF), half = _mm256_set1_epi32(127);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(c, 16), byte);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(c, 8), byte);
    const __m256i b = _mm256_and_si256(c, byte);
    const __m256i r5 = divide255Wide(_mm256_add_epi32(_mm256_mullo_epi16(r, _mm256_set1_epi32(31)), half));
    const __m256i g6 = divide255Wide(_mm256_add_epi32(_mm256_mullo_epi16(g, _mm256_set1_epi32(63)), half));
    const __m256i b5 = divide255Wide(_mm256_add_epi32(_mm256_mullo_epi16(b, _mm256_set1_epi32(31)), half));
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r5, 11), _mm256_slli_epi32(g6, 5)), b5);
}

// Must choose as factor and factorVector do: a span of 15 pixels with no room beyond it is
// finished by eight, four and three pixels on the three paths.
__attribute__((target("avx2"))) inline __m256 factorWide(DWORD blend, __m256 alpha) {
    switch (blend) {
    case D3DBLEND_ZERO: return _mm256_setzero_ps();
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return _mm256_sub_ps(_mm256_set1_ps(255.0f), alpha);
    default: return _mm256_set1_ps(255.0f);
    }
}

// Widens a 5- or 6-bit field to a byte, as a float. multiplier has to be 2^20 / levels rounded up,
// so it changes with levels: a full green field gives 16065 + 31 = 16096, and 16096 × 16645 >> 20
// is 255.
__attribute__((target("avx2"))) inline __m256 widenWide(__m256i v, int levels, int multiplier) {
    const __m256i x =
        _mm256_add_epi32(_mm256_mullo_epi16(v, _mm256_set1_epi32(255)), _mm256_set1_epi32((levels - 1) / 2));
    return _mm256_cvtepi32_ps(_mm256_srli_epi32(_mm256_mulhi_epu16(x, _mm256_set1_epi32(multiplier)), 4));
}

__attribute__((target("avx2"))) inline __m256i blendChannelWide(__m256i src, __m256 dst, __m256 fs, __m256 fd,
                                                                float levels) {
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(src), fs), _mm256_mul_ps(dst, fd));
    // The numerator is at most 8225662, below 2^24, so the division is the only step that can
    // round.
    const __m256 q = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(sum, _mm256_set1_ps(levels)), _mm256_set1_ps(32512.0f)),
                                   _mm256_set1_ps(65025.0f));
    return _mm256_cvttps_epi32(_mm256_min_ps(q, _mm256_set1_ps(levels)));
}

// Eight pixels as R5G6B5 in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i blendPixelsWide(__m256i c, __m256i d, DWORD srcBlend, DWORD destBlend) {
    // c holds ARGB words, and d the R5G6B5 pixels already widened to 32-bit lanes with zero upper
    // halves.
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256 alpha = _mm256_cvtepi32_ps(_mm256_srli_epi32(c, 24));
    const __m256 fs = factorWide(srcBlend, alpha), fd = factorWide(destBlend, alpha);
    const __m256i r = blendChannelWide(_mm256_and_si256(_mm256_srli_epi32(c, 16), byte),
                                       widenWide(_mm256_srli_epi32(d, 11), 31, 33826), fs, fd, 31.0f);
    const __m256i g = blendChannelWide(
        _mm256_and_si256(_mm256_srli_epi32(c, 8), byte),
        widenWide(_mm256_and_si256(_mm256_srli_epi32(d, 5), _mm256_set1_epi32(0x3F)), 63, 16645), fs, fd, 63.0f);
    const __m256i b = blendChannelWide(
        _mm256_and_si256(c, byte), widenWide(_mm256_and_si256(d, _mm256_set1_epi32(0x1F)), 31, 33826), fs, fd, 31.0f);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 11), _mm256_slli_epi32(g, 5)), b);
}

// Whole groups of eight while they fit the span (or, for the last, the row);
// returns how many pixels it has done.
__attribute__((target("avx2"))) int writeSpanWide(const BlendSetup& s, bool plain, bool overDestination, uint16_t* row,
                                                  const uint32_t* color, const uint8_t* mask, int count, int room) {
    // Count 10 with room 16 gives 16, so the last group runs past the span; with room 12 it gives
    // 8, and writeSpan's narrower loops take pixels 8 and 9.
    const int groups = std::min(count + 7, room) & ~7;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;
    for (; i < groups; i += 8) {
        // All eight colours are read even where the span ends inside the group, so color, and mask
        // if given, must be readable that far.
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + i));
        // A group whose eight alphas are all 0 would keep its destination, so it is skipped before
        // the row is read. A single non-zero alpha sends all eight through the blend.
        if (overDestination && _mm256_testz_si256(_mm256_srli_epi32(c, 24), _mm256_set1_epi32(0xFF))) continue;
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        // Needed for plain writes too: masked pixels and those past the span are restored from it.
        const __m256i d = _mm256_cvtepu16_epi32(old);
        __m256i pixels = plain ? packPixelsWide(c) : blendPixelsWide(c, d, s.src, s.dest);
        if (mask || i + 8 > count) {
            // Lane k stays writable while k < count − i, which is every lane of a group wholly
            // inside the span.
            __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lane);
            if (mask) {
                const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i)));
                // Any non-zero mask byte counts as passed; the and-not removes the zero ones from
                // the lanes still inside the span.
                keep = _mm256_andnot_si256(_mm256_cmpeq_epi32(bytes, _mm256_setzero_si256()), keep);
            }
            pixels = _mm256_blendv_epi8(d, pixels, keep);
        }
        // The pack works within each 128-bit half and leaves the pixels in quadwords 0 and 2; the
        // permutation 0x08 brings these together at the bottom. It saturates as unsigned, so
        // pixels up to 0xFFFF survive.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(pixels, pixels), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm256_castsi256_si128(packed));
    }
    // This can exceed count after a last group taken whole; the later loops in writeSpan then find
    // nothing left.
    return i;
}
#endif

} // namespace

#if D3D8_AVX2
// Returns how many depths it wrote, count rounded down to a multiple of eight. It knows no room,
// so it stores nothing past count and leaves the rest to depthValues.
__attribute__((target("avx2"))) int depthValuesWide(float row, float dz, float fx0, int count, uint16_t* out) {
    const __m256 vRow = _mm256_set1_ps(row), vDz = _mm256_set1_ps(dz), scale = _mm256_set1_ps(65535.0f);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), eight = _mm256_set1_ps(8.0f);
    __m256 fx = _mm256_add_ps(_mm256_set1_ps(fx0), _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    int i = 0;
    for (; i + 8 <= count; i += 8, fx = _mm256_add_ps(fx, eight)) {
        const __m256 z = _mm256_add_ps(vRow, _mm256_mul_ps(vDz, fx));
        // Clamping before scaling keeps the integer in 0..65535, and a NaN becomes 0 because max
        // then returns its second operand. The conversion follows the current rounding mode, by
        // default nearest with ties to even: z 0.5 is 32767.5 and gives 32768.
        const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(z, zero), one), scale));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    return i;
}

// a may be null, and then every pixel takes the single alpha. Like depthValuesWide it does whole
// groups only and returns the count done.
__attribute__((target("avx2"))) int colorWordsWide(const float* r, const float* g, const float* b, const float* a,
                                                   float alpha, int count, uint32_t* out) {
    const __m256 zero = _mm256_setzero_ps(), high = _mm256_set1_ps(255.0f);
    const __m256i flatAlpha = _mm256_set1_epi32(static_cast<int>(colorByte(alpha) << 24));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // The clamp keeps each channel in its own byte: a value of −3 would otherwise convert to a
        // word with its upper bits set and spoil the other channels in the OR.
        const __m256i cr = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(r + i), high), zero));
        const __m256i cg = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(g + i), high), zero));
        const __m256i cb = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(b + i), high), zero));
        const __m256i ca =
            a ? _mm256_slli_epi32(_mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(a + i), high), zero)),
                                  24)
              : flatAlpha;
        const __m256i word = _mm256_or_si256(_mm256_or_si256(ca, _mm256_slli_epi32(cr, 16)),
                                             _mm256_or_si256(_mm256_slli_epi32(cg, 8), cb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), word);
    }
    return i;
}
#endif

void depthValues(float row, float dz, float fx0, int count, uint16_t* out, bool wide) {
    int i = 0;
#if D3D8_AVX2
    // Each stage carries on from i: with wide set and count 15, eight pixels are done here, four
    // in the SSE2 loop and three in the scalar one.
    if (wide) i = depthValuesWide(row, dz, fx0, count, out);
#else
    (void)wide;
#endif
#if D3D8_SSE2
    const __m128 vRow = _mm_set1_ps(row), vDz = _mm_set1_ps(dz), scale = _mm_set1_ps(65535.0f);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), four = _mm_set1_ps(4.0f);
    // SSE2 packs 32-bit lanes to 16 bits only with signed saturation, which would cut 40000 to
    // 32767. Less 32768, the value 65535 becomes 32767, fits, and returns to 0xFFFF when the top
    // bit is flipped.
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i biasBack = _mm_set1_epi16(static_cast<short>(0x8000));
    // Starts at the first pixel the wide loop left, not at the start of the span.
    __m128 fx = _mm_add_ps(_mm_set1_ps(fx0 + static_cast<float>(i)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    for (; i + 4 <= count; i += 4, fx = _mm_add_ps(fx, four)) {
        const __m128 z = _mm_add_ps(vRow, _mm_mul_ps(vDz, fx));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(z, zero), one);
        const __m128i v = _mm_cvtps_epi32(_mm_mul_ps(clamped, scale));
        // 0..65535 to 16 bits: shift to signed range, pack with saturation, shift back.
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(v, bias), _mm_setzero_si128()), biasBack);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < count; ++i) out[i] = depthValue(row + dz * (fx0 + static_cast<float>(i)));
}

void colorWords(const float* r, const float* g, const float* b, const float* a, float alpha, int count, uint32_t* out,
                bool wide) {
    int i = 0;
#if D3D8_AVX2
    if (wide) i = colorWordsWide(r, g, b, a, alpha, count, out);
#else
    (void)wide;
#endif
    const uint32_t flatAlpha = colorByte(alpha) << 24;
#if D3D8_SSE2
    const __m128 zero = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
    const __m128i flatAlphaVector = _mm_set1_epi32(static_cast<int>(flatAlpha));
    auto channel = [&](const float* c) { return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(_mm_loadu_ps(c), high), zero)); };
    for (; i + 4 <= count; i += 4) {
        const __m128i ca = a ? _mm_slli_epi32(channel(a + i), 24) : flatAlphaVector;
        const __m128i word = _mm_or_si128(_mm_or_si128(ca, _mm_slli_epi32(channel(r + i), 16)),
                                          _mm_or_si128(_mm_slli_epi32(channel(g + i), 8), channel(b + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), word);
    }
#endif
    for (; i < count; ++i)
        out[i] = (a ? colorByte(a[i]) << 24 : flatAlpha) | (colorByte(r[i]) << 16) | (colorByte(g[i]) << 8) |
                 colorByte(b[i]);
}

// Fills mask for the whole span and returns how many pixels passed, so 0 means that nothing of it
// is visible.
int depthSpan(const DepthSetup& s, uint16_t* row, const uint16_t* z, int count, int room, uint8_t* mask) {
    int passed = 0, done = 0;
#if D3D8_SSE2
    // Only LESSEQUAL has a vector loop; any other func leaves done at 0, and depthLoop decides the
    // whole span.
    if (s.func == D3DCMP_LESSEQUAL)
        passed = depthLessEqualSse(
            s, row, [z](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + i)); }, count, room, mask,
            &done);
#else
    (void)room;
#endif
    return passed + depthLoop(
                        s, row, [z](int i) { return z[i]; }, done, count, mask);
}

// The same split as depthSpan, with one depth for all pixels, so no array of depths has to be
// filled.
int depthSpanFlat(const DepthSetup& s, uint16_t* row, uint16_t z, int count, int room, uint8_t* mask) {
    int passed = 0, done = 0;
#if D3D8_SSE2
    if (s.func == D3DCMP_LESSEQUAL) {
        const __m128i flat = _mm_set1_epi16(static_cast<short>(z));
        passed = depthLessEqualSse(
            s, row, [flat](int) { return flat; }, count, room, mask, &done);
    }
#else
    (void)room;
#endif
    return passed + depthLoop(
                        s, row, [z](int) { return z; }, done, count, mask);
}

void writeSpan(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count,
               [[maybe_unused]] int room) {
    // ONE with ZERO weighs the source by 255 and the destination by 0, which equals a write
    // without blending, so the cheaper packing serves both.
    const bool plain = !s.enable || (s.src == D3DBLEND_ONE && s.dest == D3DBLEND_ZERO);
    // Source alpha over the destination: four transparent pixels leave it as it is.
    [[maybe_unused]] const bool overDestination =
        !plain && s.src == D3DBLEND_SRCALPHA && s.dest == D3DBLEND_INVSRCALPHA;
    int i = 0;
#if D3D8_AVX2
    if (s.wide) i = writeSpanWide(s, plain, overDestination, row, color, mask, count, room);
#endif
#if D3D8_SSE2
    // Whole groups of four, the last one too when the row has room for it: its
    // pixels past the span are written back as they were.
    const int groups = std::min(count + 3, room) & ~3;
    // Lanes 4–7 do not matter, as only the low four pixels are stored.
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 0, 0, 0, 0);
    for (; i < groups; i += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + i));
        if (overDestination &&
            (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(c, 24), _mm_setzero_si128())) == 0xFFFF))
            continue;
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i));
        __m128i pixels = plain ? packPixels(c) : blendPixels(c, old, s.src, s.dest);
        // With no mask and the group wholly inside the span there is nothing to preserve, so all
        // four pixels go straight out.
        if (!mask && i + 4 <= count) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), pixels);
            continue;
        }
        if (mask || i + 4 > count) {
            // Limiting count − i to 4 keeps a long span from overflowing the 16-bit lane.
            __m128i keep = _mm_cmplt_epi16(lane, _mm_set1_epi16(static_cast<short>(std::min(count - i, 4))));
            if (mask) {
                int32_t bytes;
                // Copies exactly four mask bytes, with no demand on alignment.
                std::memcpy(&bytes, mask + i, 4);
                // Widened with zeros, 0xFF becomes 255 and not −1, so the signed compare with zero
                // sees every non-zero byte as passed.
                keep = _mm_and_si128(keep,
                                     _mm_cmpgt_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128()),
                                                     _mm_setzero_si128()));
            }
            pixels = _mm_or_si128(_mm_and_si128(keep, pixels), _mm_andnot_si128(keep, old));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), pixels);
    }
#endif
    // Takes what the vector loops left, or the whole span where none is compiled in. Here masked
    // pixels are skipped outright and not written back.
    for (; i < count; ++i) {
        if (mask && !mask[i]) continue;
        row[i] = plain ? pack(color[i]) : blendPixel(color[i], row[i], s.src, s.dest);
    }
}

} // namespace d3d8
