// The registers and the operations SSE2 and AVX2 spell alike but for the
// width, written once. lanes_sse2.h and lanes_avx2.h each include this file
// once, after defining
//   X86_LANES  the lane set's namespace (sse2, avx2);
//   MM(op)     an intrinsic of its width: _mm_op or _mm256_op;
//   MM_SI(op)  a whole-register one: _mm_op_si128 or _mm256_op_si256;
// then add what each spells its own way. So this file has no include guard.
// What an operation means, where its name does not say it, is said here or
// in lanes_sse2.h.

namespace simd::X86_LANES {

struct Registers {
    using Int = decltype(MM_SI(setzero)());
    using Float = decltype(MM(setzero_ps)());
    static constexpr int bytes = sizeof(Int);
};
LANE_SET_DESCRIPTORS;
using Int = Registers::Int;

// Setting, loading and storing.
template <class T>
LANE Vec<T> Zero(Tag<T>) { return {MM_SI(setzero)()}; }
LANE Vec<float> Zero(Df32) { return {MM(setzero_ps)()}; }
// A register passed through an empty statement the compiler cannot see
// into: a constant made by Set is then a result, made once where the kernel
// first needs it (hoisted out of the loops) and kept in a register or read
// from the stack by the instruction using it, instead of built again from an
// immediate (three instructions) inside every loop where registers run
// short, as GCC does. The lanes' values are the same. Only where measured to
// pay (the kernels say where), and only for GCC: clang keeps such constants
// by itself, and Held is then the register as it is.
template <class T>
LANE Vec<T> Held(Vec<T> v) {
#if defined(__GNUC__) && !defined(__clang__)
    asm("" : "+x"(v.raw));
#endif
    return v;
}
LANE Vec<uint16_t> Set(Du16, uint16_t v) { return {MM(set1_epi16)(static_cast<short>(v))}; }
template <class T>
LANE Vec<T> Set(Tag<T>, typename Tag<T>::Lane v) { return {MM(set1_epi32)(static_cast<int>(v))}; }
LANE Vec<float> Set(Df32, float v) { return {MM(set1_ps)(v)}; }
template <class T>
LANE Vec<T> LoadU(Tag<T>, const T* p) { return {MM_SI(loadu)(reinterpret_cast<const Int*>(p))}; }
LANE Vec<float> LoadU(Df32, const float* p) { return {MM(loadu_ps)(p)}; }
template <class T>
LANE void StoreU(Vec<T> v, Tag<T>, T* p) { MM_SI(storeu)(reinterpret_cast<Int*>(p), v.raw); }

// Arithmetic, wrapping.
LANE Vec<uint16_t> Add(Vec<uint16_t> a, Vec<uint16_t> b) { return {MM(add_epi16)(a.raw, b.raw)}; }
LANE Vec<uint16_t> Sub(Vec<uint16_t> a, Vec<uint16_t> b) { return {MM(sub_epi16)(a.raw, b.raw)}; }
LANE Vec<uint16_t> Mul(Vec<uint16_t> a, Vec<uint16_t> b) { return {MM(mullo_epi16)(a.raw, b.raw)}; }
LANE Vec<uint16_t> MulHigh(Vec<uint16_t> a, Vec<uint16_t> b) { return {MM(mulhi_epu16)(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Add(Vec<T> a, Vec<T> b) { return {MM(add_epi32)(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Sub(Vec<T> a, Vec<T> b) { return {MM(sub_epi32)(a.raw, b.raw)}; }
LANE Vec<float> Add(Vec<float> a, Vec<float> b) { return {MM(add_ps)(a.raw, b.raw)}; }
LANE Vec<float> Sub(Vec<float> a, Vec<float> b) { return {MM(sub_ps)(a.raw, b.raw)}; }
LANE Vec<float> Mul(Vec<float> a, Vec<float> b) { return {MM(mul_ps)(a.raw, b.raw)}; }
LANE Vec<float> Div(Vec<float> a, Vec<float> b) { return {MM(div_ps)(a.raw, b.raw)}; }
// a < b ? a : b, and a > b ? a : b: a NaN gives b.
LANE Vec<float> Min(Vec<float> a, Vec<float> b) { return {MM(min_ps)(a.raw, b.raw)}; }
LANE Vec<float> Max(Vec<float> a, Vec<float> b) { return {MM(max_ps)(a.raw, b.raw)}; }
// Pairs of signed words multiplied and summed into 32-bit lanes (pmaddwd).
LANE Vec<int32_t> WidenMulPairwiseAdd(Di32, Vec<uint16_t> a, Vec<uint16_t> b) { return {MM(madd_epi16)(a.raw, b.raw)}; }

// Shifts: logical for unsigned lanes, arithmetic for signed ones.
template <int N>
LANE Vec<uint16_t> ShiftLeft(Vec<uint16_t> v) { return {MM(slli_epi16)(v.raw, N)}; }
template <int N>
LANE Vec<uint16_t> ShiftRight(Vec<uint16_t> v) { return {MM(srli_epi16)(v.raw, N)}; }
template <int N, class T>
LANE Vec<T> ShiftLeft(Vec<T> v) { return {MM(slli_epi32)(v.raw, N)}; }
template <int N>
LANE Vec<uint32_t> ShiftRight(Vec<uint32_t> v) { return {MM(srli_epi32)(v.raw, N)}; }
template <int N>
LANE Vec<int32_t> ShiftRight(Vec<int32_t> v) { return {MM(srai_epi32)(v.raw, N)}; }
// Every lane by the same count, known only when the kernel runs.
LANE Vec<uint32_t> ShiftLeftSame(Vec<uint32_t> v, int bits) { return {MM(sll_epi32)(v.raw, _mm_cvtsi32_si128(bits))}; }

// Bits; a mask is a lane of all ones or all zeros.
template <class T>
LANE Vec<T> And(Vec<T> a, Vec<T> b) { return {MM_SI(and)(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> AndNot(Vec<T> notA, Vec<T> b) { return {MM_SI(andnot)(notA.raw, b.raw)}; }
template <class T>
LANE Vec<T> Or(Vec<T> a, Vec<T> b) { return {MM_SI(or)(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Xor(Vec<T> a, Vec<T> b) { return {MM_SI(xor)(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Not(Vec<T> v) { return {MM_SI(xor)(v.raw, MM(set1_epi32)(-1))}; }
// Every byte's top bit, one bit a byte: all of them set, and how many lanes of a word mask.
template <class T>
LANE bool AllTrue(Tag<T>, Vec<T> mask) { return static_cast<unsigned>(MM(movemask_epi8)(mask.raw)) == ~0u >> (32 - Registers::bytes); }
LANE int CountTrue(Du16, Vec<uint16_t> mask) { return __builtin_popcount(static_cast<unsigned>(MM(movemask_epi8)(mask.raw))) / 2; }

// Compares: unsigned words (the ordered ones each lane set's own), 32-bit lanes (Gt signed).
LANE Vec<uint16_t> Eq(Vec<uint16_t> a, Vec<uint16_t> b) { return {MM(cmpeq_epi16)(a.raw, b.raw)}; }
template <class T>
LANE Vec<T> Eq(Vec<T> a, Vec<T> b) { return {MM(cmpeq_epi32)(a.raw, b.raw)}; }
LANE Vec<int32_t> Gt(Vec<int32_t> a, Vec<int32_t> b) { return {MM(cmpgt_epi32)(a.raw, b.raw)}; }

// Widening and narrowing, each 128 bits by itself.
// Words of a and b interleaved in pairs, as 32-bit lanes (a low); the lower or upper half.
LANE Vec<uint32_t> ZipLower(Vec<uint16_t> a, Vec<uint16_t> b) { return {MM(unpacklo_epi16)(a.raw, b.raw)}; }
LANE Vec<uint32_t> ZipUpper(Vec<uint16_t> a, Vec<uint16_t> b) { return {MM(unpackhi_epi16)(a.raw, b.raw)}; }
// The 64-bit lanes of a and b interleaved (a first): the lower or upper lane of each.
LANE Vec<uint64_t> InterleaveLower(Vec<uint64_t> a, Vec<uint64_t> b) { return {MM(unpacklo_epi64)(a.raw, b.raw)}; }
LANE Vec<uint64_t> InterleaveUpper(Du64, Vec<uint64_t> a, Vec<uint64_t> b) { return {MM(unpackhi_epi64)(a.raw, b.raw)}; }
// The bytes of 32-bit lanes as words, the lower or upper half; and words 0..255 back to bytes (the inverse pair).
LANE Vec<uint16_t> PromoteLowerBytes(Vec<uint32_t> v) { return {MM(unpacklo_epi8)(v.raw, MM_SI(setzero)())}; }
LANE Vec<uint16_t> PromoteUpperBytes(Vec<uint32_t> v) { return {MM(unpackhi_epi8)(v.raw, MM_SI(setzero)())}; }
LANE Vec<uint32_t> DemoteBytes(Vec<uint16_t> lower, Vec<uint16_t> upper) { return {MM(packus_epi16)(lower.raw, upper.raw)}; }
// Floats and integers.
template <class T>
LANE Vec<float> ConvertTo(Df32, Vec<T> v) { return {MM(cvtepi32_ps)(v.raw)}; }
LANE Vec<int32_t> ConvertTo(Di32, Vec<float> v) { return {MM(cvttps_epi32)(v.raw)}; } // truncating
LANE Vec<int32_t> NearestInt(Vec<float> v) { return {MM(cvtps_epi32)(v.raw)}; }       // ties to even; −2^31 where it does not fit

} // namespace simd::X86_LANES
