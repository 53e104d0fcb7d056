// The end of what avx2_begin.h compiles for AVX2. No include guard.
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
