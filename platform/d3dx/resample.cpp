// The loader's filters. Pixel centres sit at half-integers, so a destination
// pixel x looks at the source position (x + 0.5) × source / destination − 0.5.
// Point, linear and none are short enough to write out here and read straight
// from the decoded words; triangle and box go through stb_image_resize in float
// so that the one rounding happens when the texel is stored.
#include "platform/d3dx/resample.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <stb/stb_image_resize.h>

namespace {

// Reads the decoded A8R8G8B8 words as r, g, b, a floats.
struct WordPixels {
    const SourceImage& image;
    UINT width() const { return image.width; }
    UINT height() const { return image.height; }
    void read(UINT x, UINT y, float* rgba) const {
        const uint32_t word = image.pixels[static_cast<size_t>(y) * image.width + x];
        rgba[0] = static_cast<float>(word >> 16 & 0xFF);
        rgba[1] = static_cast<float>(word >> 8 & 0xFF);
        rgba[2] = static_cast<float>(word & 0xFF);
        rgba[3] = static_cast<float>(word >> 24);
    }
};

struct FloatPixels {
    const FloatImage& image;
    UINT width() const { return image.width; }
    UINT height() const { return image.height; }
    void read(UINT x, UINT y, float* rgba) const { std::copy_n(image.at(x, y), 4, rgba); }
};

FloatImage blankImage(UINT width, UINT height) {
    FloatImage image;
    image.width = width;
    image.height = height;
    image.texels.assign(static_cast<size_t>(width) * height * 4, 0.0f);
    return image;
}

// No filtering: the top-left part of the source; where the destination is
// larger, transparent black.
template <class Pixels>
FloatImage copyTopLeft(const Pixels& source, UINT width, UINT height) {
    FloatImage out = blankImage(width, height);
    for (UINT y = 0; y < std::min(height, source.height()); ++y)
        for (UINT x = 0; x < std::min(width, source.width()); ++x) source.read(x, y, out.at(x, y));
    return out;
}

// The source pixel whose area holds the destination pixel's centre, in exact
// integer arithmetic: floor((x + 0.5) × source / destination).
UINT nearestIndex(UINT x, UINT sourceSize, UINT size) {
    return static_cast<UINT>((2 * uint64_t{x} + 1) * sourceSize / (2 * uint64_t{size}));
}

template <class Pixels>
FloatImage resamplePoint(const Pixels& source, UINT width, UINT height) {
    FloatImage out = blankImage(width, height);
    for (UINT y = 0; y < height; ++y) {
        const UINT sy = nearestIndex(y, source.height(), height);
        for (UINT x = 0; x < width; ++x) source.read(nearestIndex(x, source.width(), width), sy, out.at(x, y));
    }
    return out;
}

// Where a destination pixel's centre falls between two source pixels.
struct Tap {
    UINT first;
    UINT second;
    float weight; // of the second
};

Tap linearTap(UINT x, UINT sourceSize, UINT size) {
    float u = (static_cast<float>(x) + 0.5f) * static_cast<float>(sourceSize) / static_cast<float>(size) - 0.5f;
    u = std::clamp(u, 0.0f, static_cast<float>(sourceSize - 1));
    const UINT first = static_cast<UINT>(u); // u ≥ 0: truncation is the floor
    return {first, std::min(first + 1, sourceSize - 1), u - static_cast<float>(first)};
}

template <class Pixels>
FloatImage resampleLinear(const Pixels& source, UINT width, UINT height) {
    FloatImage out = blankImage(width, height);
    std::vector<Tap> columns(width);
    for (UINT x = 0; x < width; ++x) columns[x] = linearTap(x, source.width(), width);
    for (UINT y = 0; y < height; ++y) {
        const Tap row = linearTap(y, source.height(), height);
        for (UINT x = 0; x < width; ++x) {
            const Tap& column = columns[x];
            float p00[4], p01[4], p10[4], p11[4];
            source.read(column.first, row.first, p00);
            source.read(column.second, row.first, p01);
            source.read(column.first, row.second, p10);
            source.read(column.second, row.second, p11);
            float* texel = out.at(x, y);
            for (int c = 0; c < 4; ++c) {
                const float top = p00[c] * (1.0f - column.weight) + p01[c] * column.weight;
                const float bottom = p10[c] * (1.0f - column.weight) + p11[c] * column.weight;
                texel[c] = top * (1.0f - row.weight) + bottom * row.weight;
            }
        }
    }
    return out;
}

FloatImage resampleWithStb(const FloatImage& source, UINT width, UINT height, stbir_filter filter) {
    FloatImage out = blankImage(width, height);
    const int done = stbir_resize_float_generic(
        source.texels.data(), static_cast<int>(source.width), static_cast<int>(source.height), 0, out.texels.data(),
        static_cast<int>(width), static_cast<int>(height), 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
        filter, STBIR_COLORSPACE_LINEAR, nullptr);
    if (!done) throw std::bad_alloc(); // its only failure is a failed allocation
    return out;
}

FloatImage toFloatImage(const SourceImage& source) { return copyTopLeft(WordPixels{source}, source.width, source.height); }
const FloatImage& toFloatImage(const FloatImage& source) { return source; }

template <class Image, class Pixels>
FloatImage resample(const Image& image, const Pixels& source, UINT width, UINT height, DWORD filter) {
    // Every filter leaves a picture of the same size as it is.
    if (filter == D3DX_FILTER_NONE || (width == source.width() && height == source.height()))
        return copyTopLeft(source, width, height);
    switch (filter) {
    case D3DX_FILTER_POINT:
        return resamplePoint(source, width, height);
    case D3DX_FILTER_LINEAR:
        return resampleLinear(source, width, height);
    case D3DX_FILTER_TRIANGLE:
        return resampleWithStb(toFloatImage(image), width, height, STBIR_FILTER_TRIANGLE);
    default:
        return resampleWithStb(toFloatImage(image), width, height, STBIR_FILTER_BOX);
    }
}

} // namespace

FloatImage resampleImage(const SourceImage& source, UINT width, UINT height, DWORD filter) {
    return resample(source, WordPixels{source}, width, height, filter);
}

FloatImage resampleImage(const FloatImage& source, UINT width, UINT height, DWORD filter) {
    return resample(source, FloatPixels{source}, width, height, filter);
}
