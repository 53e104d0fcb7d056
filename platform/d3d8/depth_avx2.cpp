// The depth stage in AVX2: depth values eight at a time (the test is the SSE2
// one). Every function here is compiled for AVX2 and called only where the
// processor has it.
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

} // namespace d3d8
