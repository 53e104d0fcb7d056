// What every lane set (lanes_*.h) shares: its descriptors as the kernels
// take them, and the operations that are the same code over every lane set.
// A lane set names its registers in a struct Registers (Int, the one
// register type of every integer kind; Float; bytes, the width) and defines
// its operations in the namespace of that struct: Vec and Tag carry it, so
// the kernels' unqualified calls find the lane set's operations by their
// arguments. LANE marks an operation; each lane set undefines it at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#define LANE [[gnu::always_inline]] inline

namespace d3d8::simd {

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
    using Du16 = Tag<uint16_t>;                  \
    using Du32 = Tag<uint32_t>;                  \
    using Di32 = Tag<int32_t>;                   \
    using Df32 = Tag<float>;                     \
    using simd::Rgb

// The lane set of registers R as the kernels take it.
template <class R>
struct LaneSet {
    using Du16 = Tag<R, uint16_t>;
    using Du32 = Tag<R, uint32_t>;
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

// Where the registers are 128 bits, a register of 32-bit lanes holds one
// pixel's four channels, and narrowing keeps the words in order: pixels are
// read and written as they are, and PerPixel is one value in every lane.
template <class R>
concept Registers128 = R::bytes == 16;

// Words in the order ReorderDemote2To gives them, their indices in it, and
// Lanes(du16) mask bytes as words in that order.
template <Registers128 R>
LANE Vec<R, uint16_t> LoadPixels(Tag<R, uint16_t> d, const uint16_t* p) { return LoadU(d, p); }
template <Registers128 R>
LANE void StorePixels(Vec<R, uint16_t> v, Tag<R, uint16_t> d, uint16_t* p) { StoreU(v, d, p); }
template <Registers128 R>
LANE Vec<R, uint16_t> PixelIndices(Tag<R, uint16_t> d) { return Iota(d); }
template <Registers128 R>
LANE Vec<R, uint16_t> LoadMaskPixels(Tag<R, uint16_t> d, const uint8_t* p) { return LoadBytesAsWords(d, p); }

// The direct filter's loads, register K's pixels: value(k) in the lanes of
// each pixel k.
template <int K, Registers128 R, class T, class F>
LANE Vec<R, T> PerPixel(Tag<R, T> d, F value) { return Set(d, value(K)); }

} // namespace d3d8::simd
