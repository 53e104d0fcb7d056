// The device's loads that SSE2 and AVX2 spell alike but for the width,
// written once: pixel_lanes_sse2.h and pixel_lanes_avx2.h each include this
// file once, with X86_LANES and MM(op) defined as for platform/simd/lanes_x86.h.
// So this file has no include guard.

namespace simd::X86_LANES {

// Four registers of 32-bit channels (blue, green, red, alpha of Lanes / 4
// pixels each, every one 0..255) as bytes: in order for each 128 bits.
LANE Int ChannelBytes(Vec<int32_t> p0, Vec<int32_t> p1, Vec<int32_t> p2, Vec<int32_t> p3) {
    return MM(packus_epi16)(MM(packs_epi32)(p0.raw, p1.raw), MM(packs_epi32)(p2.raw, p3.raw));
}

// 128-bit halves both lane sets build their loads from: the four channel
// words of columns x0 and x1, paired (x0's low); and two texels' bytes
// interleaved (left's low).
LANE __m128i columnPair(const int16_t* columns, int32_t x0, int32_t x1) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x0)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x1)));
}
LANE __m128i texelPair(uint32_t left, uint32_t right) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(left)), _mm_cvtsi32_si128(static_cast<int>(right)));
}

} // namespace simd::X86_LANES
