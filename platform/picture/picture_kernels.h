// The picture's way from the device to a window's pixels, the two kernels of
// the present: the device's R5G6B5 picture into the window's own 32-bit pixel
// format, and a letterboxed, linearly filtered scale of a converted picture
// into a larger (or smaller) window.
//
// Like the device's pixel stages, each kernel is written plainly, as its rule
// reads (here), and once more as one template over the lane sets
// (simd/convert.h, simd/scale.h), instantiated for SSE2 and AVX2 on x86-64
// and for NEON on arm64; every version gives the plain one's bytes
// (tests/present_kernels_test.cpp). The version is chosen once, by the
// same pixel path the device runs (LUMIVANE_PIXEL_PATH, else the fastest the
// processor runs).
//
// The conversion widens each channel by the project's one rule (rgb565.h):
// round(x × 255 / 31), round(x × 255 / 63) for green.
//
// The scale samples the picture at the centre of each window pixel, with the
// picture's edge pixels repeated beyond it, and weighs the two nearest rows
// and columns in 1/128 steps: per byte of the pixel, the sum of the four
// neighbours, each times its two weights, rounded once,
//   ((a × (128 − fy) + b × fy) × (128 − fx) + (c × (128 − fy) + d × fy) × fx + 8192) >> 14.
// Taken rows first (as the plain kernel does) or columns first (as the vector
// ones do: each source row filtered across once, two such rows blended down
// per target row), each partial sum is at most 32640 and exact, so both
// orders give the same bytes.
// Every byte of a pixel is filtered alike, so the kernel needs no knowledge of
// the format: a byte that is the same everywhere (alpha, padding) stays so.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/simd/pixel_path.h"

namespace picture {

// Where a 32-bit window pixel keeps its 8-bit red, green and blue, and the bits
// every pixel carries besides (an opaque alpha).
struct Layout32 {
    uint32_t redShift = 16;
    uint32_t greenShift = 8;
    uint32_t blueShift = 0;
    uint32_t fill = 0;
};

// One tap pair along an axis: the two neighbours index and index + 1 of the
// picture, weighed 128 − weight and weight.
struct Tap {
    int index = 0;
    int weight = 0;
};

// The taps of every target position along one axis of `source` pixels drawn
// over `target` pixels. Indices stay below source − 1 (a position at or past
// the last pixel takes it with the whole weight), so index + 1 is always a
// pixel; a source of one pixel gives index 0, weight 0.
std::vector<Tap> LinearTaps(int source, int target);

// Where a picture of w × h goes on a display of W × H, its shape kept: the
// whole height with bars at the sides, or the whole width with bars above and
// below. Sizes are rounded to the nearest pixel, bars split evenly (the
// odd pixel to the right or below).
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Placement Letterbox(int pictureWidth, int pictureHeight, int displayWidth, int displayHeight);

// The picture's rows into 32-bit pixels of the given layout.
using ConvertFunction = void (*)(const uint16_t* source, int width, int height, int sourcePitchPixels,
                                 uint8_t* target, int targetPitchBytes, Layout32 layout);

// A scratch the scale keeps between rows and calls: one row blended
// vertically, four 16-bit words a pixel; and for the vector scale the two
// rows filtered across, each target pixel's two source pixels side by side,
// and the taps' weights as words.
struct ScaleScratch {
    std::vector<uint16_t> row;
    std::vector<uint32_t> pairs;
    std::vector<uint16_t> leftWeights;
    std::vector<uint16_t> rightWeights;
};

// A picture of 32-bit pixels (sourceWidth × sourceHeight) scaled over
// targetWidth × targetHeight 32-bit pixels, by the taps given (xTaps has
// targetWidth entries, yTaps targetHeight).
using ScaleFunction = void (*)(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target,
                               int targetPitchBytes, const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps,
                               ScaleScratch& scratch);

struct Kernels {
    ConvertFunction convert;
    ScaleFunction scale;
};

// The kernels of a pixel path (the plain ones where a path has none of its own).
Kernels KernelsFor(simd::PixelPath path);

// The plain kernels, the rule itself.
void ConvertPlain(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                  int targetPitchBytes, Layout32 layout);
void ScalePlain(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
                const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch);

// The vector paths' kernels, each defined where they are instantiated
// (simd/kernels_<isa>.cpp).
extern const Kernels sse2Kernels;
extern const Kernels avx2Kernels;
extern const Kernels neonKernels;

} // namespace picture
