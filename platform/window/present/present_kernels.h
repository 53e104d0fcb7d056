// The surface path's two kernels: the device's R5G6B5 picture into the
// window's own 32-bit pixel format, and a letterboxed, linearly filtered scale
// of a converted picture into a larger (or smaller) window.
//
// Like the device's pixel stages, each kernel is written plainly, as its rule
// reads, and on x86-64 again with SSE2 and AVX2 where that pays; every version
// gives the plain one's bytes (tests/window_present_kernels_test.cpp). The
// version is chosen once, by the same pixel path the device runs
// (LUMIVANE_PIXEL_PATH, else the fastest the processor runs).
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
// ones do), each partial sum is at most 32640 and exact, so both orders give
// the same bytes.
// Every byte of a pixel is filtered alike, so the kernel needs no knowledge of
// the format: a byte that is the same everywhere (alpha, padding) stays so.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d8/pixel_path.h"

namespace present {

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

// A scratch the scale keeps between rows: one row blended vertically, four
// 16-bit words a pixel.
struct ScaleScratch {
    std::vector<uint16_t> row;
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
Kernels KernelsFor(d3d8::PixelPath path);

// The plain kernels, the rule itself.
void ConvertPlain(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                  int targetPitchBytes, Layout32 layout);
void ScalePlain(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
                const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch);

// The vector kernels, on x86-64 only. The scales filter each source row across
// once (FilterAcrossSse2: words of at most 32640, four a target pixel) and
// blend two such rows down per target row (ScaleByRows).
void FilterAcrossSse2(const uint8_t* row, const std::vector<Tap>& xTaps, uint16_t* out);
void ScaleAvx2(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
               const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch);
void ConvertSse2(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                 int targetPitchBytes, Layout32 layout);
void ConvertAvx2(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                 int targetPitchBytes, Layout32 layout);
void ScaleSse2(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
               const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch);

// The columns-first scale's driver: each target row blends the words rows of
// its two source rows, each filtered across once and kept while the target
// rows move down the picture (two are kept: the taps only move down).
// A source one pixel wide has no second column to read: the plain scale takes it.
template <typename Across, typename Down>
void ScaleByRows(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
                 const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch, Across across,
                 Down down) {
    if (sourceWidth < 2) {
        ScalePlain(source, sourceWidth, sourcePitchBytes, target, targetPitchBytes, xTaps, yTaps, scratch);
        return;
    }
    const size_t words = xTaps.size() * 4;
    // Slack after each row: a register's read past the last pixel.
    scratch.row.assign(2 * (words + 16), 0);
    uint16_t* kept[2] = {scratch.row.data(), scratch.row.data() + words + 16};
    int keptRow[2] = {-1, -1};
    const auto row = [&](int sourceRow) -> const uint16_t* {
        for (int k = 0; k < 2; ++k)
            if (keptRow[k] == sourceRow) return kept[k];
        const int k = keptRow[0] < keptRow[1] ? 0 : 1; // the row above the other one
        across(source + static_cast<size_t>(sourceRow) * sourcePitchBytes, xTaps, kept[k]);
        keptRow[k] = sourceRow;
        return kept[k];
    };
    for (size_t y = 0; y < yTaps.size(); ++y) {
        const Tap tap = yTaps[y];
        const uint16_t* top = row(tap.index);
        const uint16_t* bottom = tap.weight == 0 ? top : row(tap.index + 1);
        down(top, bottom, tap.weight, target + y * static_cast<size_t>(targetPitchBytes), xTaps.size());
    }
}

} // namespace present
