// The write stage: the colours of a span blended with the back buffer and
// written as R5G6B5.
//
// A channel is written as round(value × 31 / 255) (63 for green), one rounding.
// Blended, the value is src × Fs + dst × Fd with bytes Fs, Fd (ZERO 0, ONE 255,
// SRCALPHA a, INVSRCALPHA 255 − a) and dst the back buffer's channel widened to
// a byte (round(d × 255 / 31)); the sum is rounded once straight to 5 or 6 bits:
// round(sum × 31 / 65025), saturated. So a blend at alpha 0 keeps the pixel, and
// one at alpha 255 writes what no blending would.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8types.h"

namespace d3d8 {

struct BlendSetup {
    bool enable = false;
    DWORD src = D3DBLEND_ONE;
    DWORD dest = D3DBLEND_ZERO;
};

// Whether the pixels are written as they come: no blending, or ONE and ZERO.
inline bool writesUnblended(const BlendSetup& s) {
    return !s.enable || (s.src == D3DBLEND_ONE && s.dest == D3DBLEND_ZERO);
}
// Source alpha over the destination: a pixel of alpha 0 leaves the back buffer as it is.
inline bool blendsOverDestination(const BlendSetup& s) {
    return !writesUnblended(s) && s.src == D3DBLEND_SRCALPHA && s.dest == D3DBLEND_INVSRCALPHA;
}

// The pixel that colour c blended over back-buffer pixel d gives.
uint16_t blendPixel(uint32_t c, uint16_t d, DWORD srcBlend, DWORD destBlend);

// round(v × 31 / 255) and round(v × 63 / 255) of a byte as a multiply, an add
// and a shift in 16 bits, as the vector paths narrow: exact for every byte
// (tested for all 256).
constexpr uint32_t narrowToFive(uint32_t byte) { return (byte * 249 + 1014) >> 11; }
constexpr uint32_t narrowToSix(uint32_t byte) { return (byte * 253 + 505) >> 10; }

// Writes the colours of the pixels whose mask is set (all when mask is null).
// room is how many pixels the row holds from colorRow on (at least count): a
// vector path handles a last group of a register's 32-bit lanes (four for
// SSE2, eight for AVX2) whole when it fits,
// writing its pixels past the span back as they were.
using WriteFn = void (*)(const BlendSetup& setup, uint16_t* colorRow, const uint32_t* color, const uint8_t* mask,
                         int count, int room);

// The implementations: unblended (packed) or blended, by path.
void writePackedPlain(const BlendSetup&, uint16_t* colorRow, const uint32_t* color, const uint8_t* mask, int count,
                      int room);
void writeBlendedPlain(const BlendSetup&, uint16_t* colorRow, const uint32_t* color, const uint8_t* mask, int count,
                       int room);
} // namespace d3d8
