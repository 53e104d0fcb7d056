// Everything after this include, up to avx2_end.h, is compiled for AVX2 (GCC's
// pragma, or clang's attribute over every function). Included by the one
// file of each kernel family that instantiates its kernels for AVX2, after
// what they build on (compiled as the rest of the program is) and before the
// AVX2 lane set and the kernels, so that no AVX2 instruction can reach code
// that runs elsewhere. No include guard: a begin for each end.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
