// The program's one vector vocabulary: what every lane set (lanes_*.h)
// shares, its descriptors as the kernels take them, and the operations that
// are the same code over every lane set. The lane sets hold generic
// operations alone, with Highway's names and shapes; a kernel family's own
// loads of its pixels live with its kernels (the device's in
// platform/d3d8/simd/pixel_lanes*.h), in the lane set's namespace, so that
// the same unqualified calls find them.
// A lane set names its registers in a struct Registers (Int, the one
// register type of every integer kind; Float; bytes, the width) and defines
// its operations in the namespace of that struct: Vec and Tag carry it, so
// the kernels' unqualified calls find the lane set's operations by their
// arguments. LANE marks an operation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#define LANE [[gnu::always_inline]] inline
// A kernel's steps, and the lambdas inside them, are inlined into its loops:
// a call with a 256-bit argument costs as much as a step.
#define KERNEL_STEP [[gnu::always_inline]] inline
#define KERNEL_LAMBDA __attribute__((always_inline))

namespace simd {

template <class R, class T>
struct Vec {
    typename R::Int raw;
};
template <class R>
struct Vec<R, float> {
    typename R::Float raw;
};
template <class R, class T>
struct Tag {
    using Lane = T;
};

template <class V>
struct Rgb {
    V r, g, b;
};

// The names a lane set's operations use, declared in its namespace after its Registers.
#define LANE_SET_DESCRIPTORS                     \
    template <class T>                           \
    using Vec = simd::Vec<Registers, T>;         \
    template <class T>                           \
    using Tag = simd::Tag<Registers, T>;         \
    using Du8 = Tag<uint8_t>;                    \
    using Du16 = Tag<uint16_t>;                  \
    using Du32 = Tag<uint32_t>;                  \
    using Du64 = Tag<uint64_t>;                  \
    using Di32 = Tag<int32_t>;                   \
    using Df32 = Tag<float>;                     \
    using simd::Rgb

// The lane set of registers R as the kernels take it.
template <class R>
struct LaneSet {
    using Du8 = Tag<R, uint8_t>;
    using Du16 = Tag<R, uint16_t>;
    using Du32 = Tag<R, uint32_t>;
    using Du64 = Tag<R, uint64_t>;
    using Di32 = Tag<R, int32_t>;
    using Df32 = Tag<R, float>;
};

template <class R, class T>
constexpr int Lanes(Tag<R, T>) { return R::bytes / static_cast<int>(sizeof(T)); }

// The same bits as lanes of another kind.
template <class R, class T, class U>
LANE Vec<R, T> BitCast(Tag<R, T>, Vec<R, U> v) { return {v.raw}; }

// 0, 1, 2, … in order.
template <class R, class T>
LANE Vec<R, T> Iota(Tag<R, T> d) {
    static constexpr auto lanes = [] {
        std::array<T, R::bytes / sizeof(T)> inOrder{};
        for (size_t i = 0; i < inOrder.size(); ++i) inOrder[i] = static_cast<T>(i);
        return inOrder;
    }();
    return LoadU(d, lanes.data());
}

} // namespace simd
