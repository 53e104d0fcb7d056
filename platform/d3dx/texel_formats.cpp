// Texel packing. A channel v in 0..255 becomes round(v × max / 255) for a
// field of max + 1 levels: one multiplication, one division and one rounding
// to nearest (ties to even). For whole-number inputs no 5- or 6-bit result is
// ever a tie, since 62·v and 126·v are even and 255 × an odd number is odd.
#include "platform/d3dx/texel_formats.h"

#include <algorithm>
#include <cstring>

#include "platform/rgb565.h"

namespace {

// Round to nearest, ties to even, for 0 ≤ v < 2^23: adding 2^23 leaves no
// fraction bits, so the addition itself rounds in the default mode (to
// nearest, ties to even) and the subtraction is exact. It is what
// std::nearbyint gives for these values, without a call into the maths
// library for every channel of every texel.
float roundToInteger(float v) { return (v + 8388608.0f) - 8388608.0f; }

uint32_t scaleChannel(float value, float maxValue) {
    const float v = std::clamp(value, 0.0f, 255.0f);
    return static_cast<uint32_t>(roundToInteger(v * maxValue / 255.0f));
}

uint32_t byteChannel(float value) { return static_cast<uint32_t>(roundToInteger(std::clamp(value, 0.0f, 255.0f))); }

uint32_t packR5G6B5(const float* rgba) {
    return rgb565::pack(scaleChannel(rgba[0], 31.0f), scaleChannel(rgba[1], 63.0f), scaleChannel(rgba[2], 31.0f));
}

uint32_t packA1R5G5B5(const float* rgba) {
    return (rgba[3] >= 127.5f ? 0x8000u : 0u) | scaleChannel(rgba[0], 31.0f) << 10 |
           scaleChannel(rgba[1], 31.0f) << 5 | scaleChannel(rgba[2], 31.0f);
}

uint32_t packX8R8G8B8(const float* rgba) {
    return 0xFF000000u | byteChannel(rgba[0]) << 16 | byteChannel(rgba[1]) << 8 | byteChannel(rgba[2]);
}

uint32_t packA8R8G8B8(const float* rgba) {
    return byteChannel(rgba[3]) << 24 | byteChannel(rgba[0]) << 16 | byteChannel(rgba[1]) << 8 | byteChannel(rgba[2]);
}

// One loop per format, so that the format is not asked again for every texel.
template <class Word, uint32_t (*pack)(const float*)>
void storeRows(const FloatImage& image, uint8_t* bits, int32_t pitch) {
    for (UINT y = 0; y < image.height; ++y) {
        uint8_t* row = bits + static_cast<ptrdiff_t>(y) * pitch;
        const float* texel = image.at(0, y);
        for (UINT x = 0; x < image.width; ++x, texel += 4) {
            const auto word = static_cast<Word>(pack(texel));
            std::memcpy(row + static_cast<size_t>(x) * sizeof(Word), &word, sizeof(Word));
        }
    }
}

} // namespace

bool isLoaderFormat(D3DFORMAT format) {
    return format == D3DFMT_R5G6B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_X8R8G8B8 ||
           format == D3DFMT_A8R8G8B8;
}

uint32_t packTexel(D3DFORMAT format, const float* rgba) {
    switch (format) {
    case D3DFMT_R5G6B5:
        return packR5G6B5(rgba);
    case D3DFMT_A1R5G5B5:
        return packA1R5G5B5(rgba);
    case D3DFMT_X8R8G8B8:
        return packX8R8G8B8(rgba);
    case D3DFMT_A8R8G8B8:
        return packA8R8G8B8(rgba);
    default:
        return 0;
    }
}

void storeTexels(const FloatImage& image, D3DFORMAT format, uint8_t* bits, int32_t pitch) {
    switch (format) {
    case D3DFMT_R5G6B5:
        return storeRows<uint16_t, packR5G6B5>(image, bits, pitch);
    case D3DFMT_A1R5G5B5:
        return storeRows<uint16_t, packA1R5G5B5>(image, bits, pitch);
    case D3DFMT_X8R8G8B8:
        return storeRows<uint32_t, packX8R8G8B8>(image, bits, pitch);
    case D3DFMT_A8R8G8B8:
        return storeRows<uint32_t, packA8R8G8B8>(image, bits, pitch);
    default:
        return;
    }
}
