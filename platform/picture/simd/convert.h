// The conversion over a lane set L: R5G6B5 into 32-bit pixels of a layout,
// a register of pixels at a time, each field widened by the one rule
// (rgb565_lanes.h), then placed by the layout's shifts; the row's last
// pixels, fewer than a register, by the plain kernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/picture/picture_kernels.h"
#include "platform/simd/rgb565_lanes.h"

namespace picture::kernels {

template <class L>
void Convert(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
             int targetPitchBytes, Layout32 layout) {
    const typename L::Du16 d16;
    const typename L::Du32 d32;
    const int lanes = Lanes(d16);
    const auto fill = Set(d32, layout.fill);
    const auto six = Set(d16, 0x3F);
    const auto five = Set(d16, 0x1F);
    const int red = static_cast<int>(layout.redShift);
    const int green = static_cast<int>(layout.greenShift);
    const int blue = static_cast<int>(layout.blueShift);
    const int whole = width - width % lanes;
    for (int y = 0; y < height; ++y) {
        const uint16_t* in = source + static_cast<size_t>(y) * sourcePitchPixels;
        uint8_t* row = target + static_cast<size_t>(y) * targetPitchBytes;
        for (int x = 0; x < whole; x += lanes) {
            const auto pixels = LoadU(d16, in + x);
            const auto r = rgb565::WidenLanes<31>(d16, ShiftRight<11>(pixels));
            const auto g = rgb565::WidenLanes<63>(d16, And(ShiftRight<5>(pixels), six));
            const auto b = rgb565::WidenLanes<31>(d16, And(pixels, five));
            const auto place = [&](auto promote) KERNEL_LAMBDA {
                return Or(Or(fill, ShiftLeftSame(promote(r), red)),
                          Or(ShiftLeftSame(promote(g), green), ShiftLeftSame(promote(b), blue)));
            };
            auto* out = reinterpret_cast<uint32_t*>(row + static_cast<size_t>(x) * 4);
            StoreU(place([&](auto v) KERNEL_LAMBDA { return PromoteLowerTo(d32, v); }), d32, out);
            StoreU(place([&](auto v) KERNEL_LAMBDA { return PromoteUpperTo(d32, v); }), d32, out + lanes / 2);
        }
        if (whole < width) ConvertPlain(in + whole, width - whole, 1, sourcePitchPixels, row + whole * 4, 0, layout);
    }
}

} // namespace picture::kernels
