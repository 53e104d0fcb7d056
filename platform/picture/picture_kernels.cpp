// The plain kernels, the taps and the placement, and the choice of kernels by
// pixel path.
#include "platform/picture/picture_kernels.h"

#include "platform/rgb565.h"

namespace picture {

std::vector<Tap> LinearTaps(int source, int target) {
    std::vector<Tap> taps(static_cast<size_t>(target > 0 ? target : 0));
    if (source <= 1) return taps; // one pixel: index 0, weight 0 everywhere
    for (int i = 0; i < target; ++i) {
        // The centre of target pixel i, (i + ½) × source / target − ½, in 1/128
        // of a source pixel, rounded down; before the first centre it is the first.
        const int64_t numerator = (2 * int64_t{i} + 1) * source * 128 - int64_t{target} * 128;
        const int64_t position = numerator <= 0 ? 0 : numerator / (2 * int64_t{target});
        int index = static_cast<int>(position >> 7);
        int weight = static_cast<int>(position & 127);
        if (index >= source - 1) { // at or past the last centre: the last pixel whole
            index = source - 2;
            weight = 128;
        }
        taps[static_cast<size_t>(i)] = {index, weight};
    }
    return taps;
}

Placement Letterbox(int pictureWidth, int pictureHeight, int displayWidth, int displayHeight) {
    Placement place{0, 0, displayWidth, displayHeight};
    if (pictureWidth <= 0 || pictureHeight <= 0) return place;
    const int64_t w = pictureWidth;
    const int64_t h = pictureHeight;
    if (int64_t{displayWidth} * h >= int64_t{displayHeight} * w) {
        // Wider than the picture (or the same shape): the whole height, bars at the sides.
        place.width = static_cast<int>((2 * w * displayHeight + h) / (2 * h));
        place.x = (displayWidth - place.width) / 2;
    } else {
        place.height = static_cast<int>((2 * h * displayWidth + w) / (2 * w));
        place.y = (displayHeight - place.height) / 2;
    }
    return place;
}

void ConvertPlain(const uint16_t* source, int width, int height, int sourcePitchPixels, uint8_t* target,
                  int targetPitchBytes, Layout32 layout) {
    for (int y = 0; y < height; ++y) {
        const uint16_t* in = source + static_cast<size_t>(y) * sourcePitchPixels;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetPitchBytes);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = in[x];
            out[x] = layout.fill | rgb565::from5(pixel >> 11) << layout.redShift |
                     rgb565::from6((pixel >> 5) & 0x3F) << layout.greenShift |
                     rgb565::from5(pixel & 0x1F) << layout.blueShift;
        }
    }
}

void ScalePlain(const uint8_t* source, int sourceWidth, int sourcePitchBytes, uint8_t* target, int targetPitchBytes,
                const std::vector<Tap>& xTaps, const std::vector<Tap>& yTaps, ScaleScratch& scratch) {
    scratch.row.resize(static_cast<size_t>(sourceWidth) * 4);
    uint16_t* blended = scratch.row.data();
    for (size_t y = 0; y < yTaps.size(); ++y) {
        const Tap down = yTaps[y];
        const uint8_t* a = source + static_cast<size_t>(down.index) * sourcePitchBytes;
        const uint8_t* b = down.weight == 0 ? a : a + sourcePitchBytes;
        // The two rows, each byte.
        for (int i = 0; i < sourceWidth * 4; ++i)
            blended[i] = static_cast<uint16_t>(a[i] * (128 - down.weight) + b[i] * down.weight);
        // Then the two columns, each byte, with the one rounding.
        uint8_t* out = target + y * static_cast<size_t>(targetPitchBytes);
        for (const Tap across : xTaps) {
            const uint16_t* left = blended + static_cast<size_t>(across.index) * 4;
            const uint16_t* right = across.weight == 0 ? left : left + 4;
            for (int c = 0; c < 4; ++c)
                *out++ = static_cast<uint8_t>((left[c] * (128 - across.weight) + right[c] * across.weight + 8192) >> 14);
        }
    }
}

Kernels KernelsFor(simd::PixelPath path) {
    switch (path) {
        LUMIVANE_VECTOR_PATH_TABLES
    default: return {ConvertPlain, ScalePlain};
    }
}

} // namespace picture
