// The device's own loads and stores of its pixels, texels and columns, over
// the lane sets (platform/simd/): what only the device's kernels read and
// write, kept with them and out of the generic vocabulary. Each lane set's
// own are in pixel_lanes_<isa>.h, in that lane set's namespace, so that the
// kernels' unqualified calls find them as they find the generic ones; what is
// the same code over every 128-bit lane set is here.
#pragma once

#include <cstdint>

#include "platform/simd/lane_set.h"

namespace simd {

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

// The bilinear columns' loads where pixel K's second column follows its
// first, one pixel a register: from the columns' row and pixel K's first
// column, or from the address of pixel K's first column (at[K], made once for
// a sprite whose rows all read the same columns); both columns in one load
// (each lane set's adjacentColumnPair).
template <int K, Registers128 R>
LANE Vec<R, uint16_t> AdjacentColumnPairs(Tag<R, uint16_t> d, const int16_t* columns, const int32_t* x0) {
    return adjacentColumnPair(d, columns + 4 * x0[K]);
}
template <int K, Registers128 R>
LANE Vec<R, uint16_t> AdjacentColumnPairsAt(Tag<R, uint16_t> d, const int16_t* const* at) {
    return adjacentColumnPair(d, at[K]);
}

} // namespace simd
