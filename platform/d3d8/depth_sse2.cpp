// The depth stage in SSE2: depth values four at a time, and the LESSEQUAL test
// eight at a time. The same integers as the plain path.
#include <emmintrin.h>

#include "platform/d3d8/depth.h"

namespace d3d8 {

namespace {

// LESSEQUAL over eight pixels at a time: unsigned compare by flipping the top
// bit. A last group past the span is taken whole when the row has room for it,
// its extra pixels neither passing nor written. Returns how many passed and
// leaves in *done how many pixels it has decided.
template <typename ZAt>
int lessEqualGroups(const DepthSetup& s, uint16_t* row, ZAt zAt, int count, int room, uint8_t* mask, int* done) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    int passed = 0, i = 0;
    for (; i < count && i + 8 <= room; i += 8) {
        const __m128i z = zAt(i);
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i farther = _mm_cmpgt_epi16(_mm_xor_si128(z, flip), _mm_xor_si128(stored, flip));
        __m128i pass = _mm_andnot_si128(farther, _mm_set1_epi16(-1));
        if (i + 8 > count)
            pass = _mm_and_si128(pass, _mm_cmplt_epi16(lane, _mm_set1_epi16(static_cast<short>(count - i))));
        const __m128i bytes = _mm_packs_epi16(pass, _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(mask + i), bytes);
        passed += _mm_cvtsi128_si32(_mm_sad_epu8(_mm_and_si128(bytes, _mm_set1_epi8(1)), _mm_setzero_si128()));
        if (s.write) {
            const __m128i updated = _mm_or_si128(_mm_and_si128(pass, z), _mm_andnot_si128(pass, stored));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), updated);
        }
    }
    *done = i < count ? i : count;
    return passed;
}

} // namespace

void depthValuesSse2(float row, float dz, float fx0, int count, uint16_t* out) {
    const __m128 vRow = _mm_set1_ps(row), vDz = _mm_set1_ps(dz), vFx0 = _mm_set1_ps(fx0);
    const __m128 scale = _mm_set1_ps(65535.0f), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i biasBack = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        // fx0 + i exactly as the plain path has it: the pixel index is an exact float.
        const __m128 fx = _mm_add_ps(vFx0, _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(i), lanes)));
        const __m128 z = _mm_add_ps(vRow, _mm_mul_ps(vDz, fx));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(z, zero), one);
        const __m128i v = _mm_cvtps_epi32(_mm_mul_ps(clamped, scale));
        // 0..65535 to 16 bits: shift to signed range, pack with saturation, shift back.
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(v, bias), _mm_setzero_si128()), biasBack);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
    }
    for (; i < count; ++i) out[i] = depthAt(row, dz, fx0, i);
}

int depthTestLessEqualSse2(const DepthSetup& s, uint16_t* row, const uint16_t* z, int count, int room,
                           uint8_t* mask) {
    int done = 0;
    const int passed = lessEqualGroups(
        s, row, [z](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + i)); }, count, room, mask,
        &done);
    return passed + depthTestPlain(s, row + done, z + done, count - done, room - done, mask + done);
}

int depthTestFlatLessEqualSse2(const DepthSetup& s, uint16_t* row, uint16_t z, int count, int room, uint8_t* mask) {
    int done = 0;
    const __m128i flat = _mm_set1_epi16(static_cast<short>(z));
    const int passed = lessEqualGroups(s, row, [flat](int) { return flat; }, count, room, mask, &done);
    return passed + depthTestFlatPlain(s, row + done, z, count - done, room - done, mask + done);
}

} // namespace d3d8
