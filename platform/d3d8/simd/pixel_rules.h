// The integer rules every vector kernel shares, written once over the lane
// set L (lanes_*.h), each giving the plain path's integers for every input
// of its range:
//   - Widen: a 5- or 6-bit field to a byte, the one rule of rgb565.h
//     (rgb565_lanes.h);
//   - Narrow and PackWords: a byte to 5 or 6 bits, round(v × levels / 255), as
//     narrowToFive and narrowToSix (blend.h), and three such words as R5G6B5;
//   - Modulate: modulateByte, (t × d + 128 + ((t × d + 128) >> 8)) >> 8, each
//     product below 2^16;
//   - the blend quotient floor((sum × levels + 32512) / 65025) of a sum
//     src × a + dst × (255 − a) <= 65025: blendQuotient63 and blendQuotient31
//     (sprite_row.h, each tested over that whole range);
//   - DepthPasses: the comparison of unsigned words.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8types.h"
#include "platform/simd/lane_set.h"
#include "platform/simd/rgb565_lanes.h"


namespace d3d8::kernels {

// A step's constant: Set, or with Hold (a loop where it is measured to pay,
// the sprite rows') held (the lane sets' Held).
template <bool Hold, class D>
KERNEL_STEP auto Constant(D d, typename D::Lane v) {
    if constexpr (Hold)
        return Held(Set(d, v));
    else
        return Set(d, v);
}

template <class L, int Levels, bool Hold = false, class V>
KERNEL_STEP V Widen(V v) {
    return rgb565::WidenLanes<Levels, Hold>(typename L::Du16(), v);
}

// Hold: the multipliers held, so that GCC keeps the one multiply instead of
// the shifts and adds it would spell a known multiplier as (the write stage's).
template <class L, int Levels, bool Hold = false, class V>
KERNEL_STEP V Narrow(V v) {
    static_assert(Levels == 31 || Levels == 63);
    const typename L::Du16 d;
    if constexpr (Levels == 31)
        return ShiftRight<11>(Add(Mul(v, Constant<Hold>(d, 249)), Set(d, 1014)));
    else
        return ShiftRight<10>(Add(Mul(v, Constant<Hold>(d, 253)), Set(d, 505)));
}

// R5G6B5 of three words of 5, 6 and 5 bits.
template <class V>
KERNEL_STEP V Pack565(V r5, V g6, V b5) {
    return Or(Or(ShiftLeft<11>(r5), ShiftLeft<5>(g6)), b5);
}
// R5G6B5 of bytes in 16-bit lanes.
template <class L, bool Hold = false, class V>
KERNEL_STEP V PackWords(V r, V g, V b) {
    return Pack565(Narrow<L, 31, Hold>(r), Narrow<L, 63, Hold>(g), Narrow<L, 31, Hold>(b));
}

// With the 128 in every lane given (a kernel that makes it once, out of its loops).
template <class V>
KERNEL_STEP V Modulate(V t, V d, V half) {
    const V p = Add(Mul(t, d), half);
    return ShiftRight<8>(Add(p, ShiftRight<8>(p)));
}
template <class L, class V>
KERNEL_STEP V Modulate(V t, V d) {
    return Modulate(t, d, Set(typename L::Du16(), 128));
}

// blendQuotient63: a 16-bit multiply-high.
template <class L, bool Hold = false, class V>
KERNEL_STEP V Quotient63(V sum) {
    const typename L::Du16 d;
    return ShiftRight<10>(Add(MulHigh(sum, Constant<Hold>(d, 65019)), Constant<Hold>(d, 512)));
}
// blendQuotient31: the product's high word, plus 1023, plus the carry out of
// its low word (Ge gives all ones where the low word is at least 2048), shifted right by 11.
template <class L, bool Hold = false, class V>
KERNEL_STEP V Quotient31(V sum) {
    const typename L::Du16 d;
    const V multiplier = Constant<Hold>(d, 63987);
    const V carry = Ge(Mul(sum, multiplier), Constant<Hold>(d, 2048));
    return ShiftRight<11>(Sub(Add(MulHigh(sum, multiplier), Constant<Hold>(d, 1023)), carry));
}

// Where z passes against stored by the comparison (D3DCMP_*), unsigned.
template <class L, class V>
KERNEL_STEP V DepthPasses(DWORD func, V z, V stored) {
    const typename L::Du16 d;
    switch (func) {
    case D3DCMP_NEVER: return Zero(d);
    case D3DCMP_LESS: return Lt(z, stored);
    case D3DCMP_EQUAL: return Eq(z, stored);
    case D3DCMP_LESSEQUAL: return Le(z, stored);
    case D3DCMP_GREATER: return Gt(z, stored);
    case D3DCMP_NOTEQUAL: return Not(Eq(z, stored));
    case D3DCMP_GREATEREQUAL: return Ge(z, stored);
    default: return Not(Zero(d));
    }
}

} // namespace d3d8::kernels
