// The one conversion between 8-bit channels and the R5G6B5 pixel, used by the
// device, the image loader, the present path and the snapshot tool, so that
// every one of them reads a pixel the same way.
//
// Narrowing rounds to nearest: round(v × 31 / 255) (63 for green). Widening is
// its exact inverse on the levels: round(x × 255 / 31) (63 for green), so 3 of
// 31 reads as 25, not 24 as repeating the top bits would give. Neither ever
// meets a tie: 2 × 255 × x and 2 × 31 × v are even, the divisors odd.
//
// The widening is one rule, its constants here, for a plain integer (here)
// and for the 16-bit lanes of any lane set (platform/simd/rgb565_lanes.h,
// included where a lane set's target is in force), without a division:
//   round(x × 255 / 31) = (x × 527 + 23) >> 6, round(x × 255 / 63) = (x × 259 + 33) >> 6
// for every field value x (tests/device_rounding_test.cpp checks each); the
// product and the sum stay below 2^14. The device, the present kernels and
// the snapshot tool all widen through it.
#pragma once

#include <cstdint>

namespace rgb565 {

template <int Levels>
struct Widening;
template <>
struct Widening<31> {
    static constexpr uint16_t multiplier = 527;
    static constexpr uint16_t offset = 23;
};
template <>
struct Widening<63> {
    static constexpr uint16_t multiplier = 259;
    static constexpr uint16_t offset = 33;
};
constexpr int WideningShift = 6;

template <int Levels>
constexpr uint32_t widen(uint32_t field) {
    return (field * Widening<Levels>::multiplier + Widening<Levels>::offset) >> WideningShift;
}

constexpr uint32_t to5(uint32_t byte) { return (byte * 31 + 127) / 255; }
constexpr uint32_t to6(uint32_t byte) { return (byte * 63 + 127) / 255; }
constexpr uint32_t from5(uint32_t field) { return widen<31>(field); }
constexpr uint32_t from6(uint32_t field) { return widen<63>(field); }

// The pixel of three fields already narrowed.
constexpr uint16_t pack(uint32_t r5, uint32_t g6, uint32_t b5) {
    return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
}

// An ARGB word's colour as a pixel (alpha is dropped).
constexpr uint16_t fromArgb(uint32_t argb) {
    return pack(to5((argb >> 16) & 0xFF), to6((argb >> 8) & 0xFF), to5(argb & 0xFF));
}

// A pixel as an opaque ARGB word.
constexpr uint32_t toArgb(uint16_t pixel) {
    return 0xFF000000u | (from5((pixel >> 11) & 0x1F) << 16) | (from6((pixel >> 5) & 0x3F) << 8) |
           from5(pixel & 0x1F);
}

} // namespace rgb565
