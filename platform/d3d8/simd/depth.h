// The depth stage over the lane set L: depth values Lanes(d32) at a time, the
// same floats as the plain path (depthAt), and the LESSEQUAL test Lanes(du16)
// at a time. A last group past the span is taken whole when the row has room
// for it, its extra pixels neither passing nor written; the rest of a span
// at the row's right edge goes to the plain stage.
#pragma once

#include <algorithm>

#include "platform/d3d8/depth.h"
#include "platform/d3d8/simd/pixel_rules.h"

namespace d3d8::kernels {

template <class L>
void DepthValues(float row, float dz, float fx0, int count, uint16_t* out) {
    const typename L::Df32 df;
    const typename L::Di32 di;
    constexpr int N = Lanes(df);
    const auto vRow = Set(df, row), vDz = Set(df, dz), vFx0 = Set(df, fx0);
    int i = 0;
    for (; i + N <= count; i += N) {
        // fx0 + i exactly as the plain path has it: the pixel index is an exact float.
        const auto fx = Add(vFx0, ConvertTo(df, Add(Set(di, i), Iota(di))));
        const auto z = Min(Max(Add(vRow, Mul(vDz, fx)), Zero(df)), Set(df, 1.0f));
        StoreLanesAsWords(BitCast(typename L::Du32(), NearestInt(Mul(z, Set(df, 65535.0f)))), typename L::Du32(),
                          out + i);
    }
    for (; i < count; ++i) out[i] = depthAt(row, dz, fx0, i);
}

// LESSEQUAL over the groups; zAt(i) gives the depths of the group at i.
// Returns how many passed, and leaves in *done how many pixels it has decided.
template <class L, class ZAt>
KERNEL_STEP int LessEqualGroups(const DepthSetup& s, uint16_t* row, ZAt zAt, int count, int room, uint8_t* mask,
                                int* done) {
    const typename L::Du16 d;
    constexpr int N = Lanes(d);
    int passed = 0, i = 0;
    for (; i < count && i + N <= room; i += N) {
        const auto z = zAt(i);
        const auto stored = LoadU(d, row + i);
        auto pass = Le(z, stored);
        if (i + N > count) pass = And(pass, Lt(Iota(d), Set(d, static_cast<uint16_t>(count - i))));
        StoreMaskBytes(pass, d, mask + i);
        passed += CountTrue(d, pass);
        if (s.write) StoreU(IfThenElse(pass, z, stored), d, row + i);
    }
    *done = std::min(i, count);
    return passed;
}

template <class L>
int DepthTestLessEqual(const DepthSetup& s, uint16_t* row, const uint16_t* z, int count, int room, uint8_t* mask) {
    const typename L::Du16 d;
    int done = 0;
    const int passed = LessEqualGroups<L>(
        s, row, [&](int i) KERNEL_LAMBDA { return LoadU(d, z + i); }, count, room, mask, &done);
    return passed + depthTestPlain(s, row + done, z + done, count - done, room - done, mask + done);
}

template <class L>
int DepthTestFlatLessEqual(const DepthSetup& s, uint16_t* row, uint16_t z, int count, int room, uint8_t* mask) {
    const auto flat = Set(typename L::Du16(), z);
    int done = 0;
    const int passed = LessEqualGroups<L>(s, row, [&](int) KERNEL_LAMBDA { return flat; }, count, room, mask, &done);
    return passed + depthTestFlatPlain(s, row + done, z, count - done, room - done, mask + done);
}

} // namespace d3d8::kernels
