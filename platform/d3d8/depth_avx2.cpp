// The depth stage in AVX2: depth values eight at a time, and the LESSEQUAL
// test sixteen at a time (the rest of a span by the SSE2 one). Every function
// here is compiled for AVX2 and called only where the processor has it.
#include <immintrin.h>

#include "platform/d3d8/depth.h"

#define AVX2 __attribute__((target("avx2")))

namespace d3d8 {

AVX2 void depthValuesAvx2(float row, float dz, float fx0, int count, uint16_t* out) {
    const __m256 vRow = _mm256_set1_ps(row), vDz = _mm256_set1_ps(dz), vFx0 = _mm256_set1_ps(fx0);
    const __m256 scale = _mm256_set1_ps(65535.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 fx = _mm256_add_ps(vFx0, _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(i), lanes)));
        const __m256 z = _mm256_add_ps(vRow, _mm256_mul_ps(vDz, fx));
        const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(z, zero), one), scale));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    for (; i < count; ++i) out[i] = depthAt(row, dz, fx0, i);
}

namespace {

// LESSEQUAL over whole groups of sixteen inside the span: z <= stored where
// min(z, stored) is z, unsigned. Returns how many passed; *done is how many it decided.
template <typename ZAt>
AVX2 int lessEqualSixteens(const DepthSetup& s, uint16_t* row, ZAt zAt, int count, uint8_t* mask, int* done) {
    int passed = 0, i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i z = zAt(i);
        const __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i pass = _mm256_cmpeq_epi16(_mm256_min_epu16(z, stored), z);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(pass, _mm256_setzero_si256()), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + i), _mm256_castsi256_si128(bytes));
        passed += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(pass))) / 2;
        if (s.write)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_blendv_epi8(stored, z, pass));
    }
    *done = i;
    return passed;
}

// The depths of a group: sixteen of their own, or one for all.
struct OwnDepths {
    const uint16_t* z;
    AVX2 __m256i operator()(int i) const { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z + i)); }
};
struct FlatDepth {
    __m256i z;
    AVX2 __m256i operator()(int) const { return z; }
};

} // namespace

AVX2 int depthTestLessEqualAvx2(const DepthSetup& s, uint16_t* row, const uint16_t* z, int count, int room,
                                uint8_t* mask) {
    int done = 0;
    const int passed = lessEqualSixteens(s, row, OwnDepths{z}, count, mask, &done);
    return passed + depthTestLessEqualSse2(s, row + done, z + done, count - done, room - done, mask + done);
}

AVX2 int depthTestFlatLessEqualAvx2(const DepthSetup& s, uint16_t* row, uint16_t z, int count, int room,
                                    uint8_t* mask) {
    int done = 0;
    const int passed = lessEqualSixteens(s, row, FlatDepth{_mm256_set1_epi16(static_cast<short>(z))}, count, mask, &done);
    return passed + depthTestFlatLessEqualSse2(s, row + done, z, count - done, room - done, mask + done);
}

} // namespace d3d8
