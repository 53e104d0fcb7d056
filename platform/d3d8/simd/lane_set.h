// What every lane set (lanes_*.h) shares: its descriptors as the kernels take
// them, and the three channels ChannelWords gives. Each lane set defines its
// own Tag<T> and Vec<T> in its own namespace, so that the kernels' unqualified
// calls find that lane set's operations by their arguments.
#pragma once

#include <cstdint>

namespace d3d8::simd {

template <template <class> class Tag>
struct LaneSet {
    using Du16 = Tag<uint16_t>;
    using Du32 = Tag<uint32_t>;
    using Di32 = Tag<int32_t>;
    using Df32 = Tag<float>;
};

template <class V>
struct Rgb {
    V r, g, b;
};

} // namespace d3d8::simd
