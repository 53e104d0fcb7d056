// Resampling pictures for textures and their mip levels, with the loader's
// filters: none (copy the top-left part), point (nearest), linear (bilinear),
// triangle and box (stb_image_resize).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx/d3dx8.h"
#include "platform/d3dx/image_file.h"

// A picture being resampled: straight (not premultiplied) red, green, blue and
// alpha floats in 0..255, four to a pixel, row by row from the top.
struct FloatImage {
    UINT width = 0;
    UINT height = 0;
    std::vector<float> texels;

    const float* at(UINT x, UINT y) const { return texels.data() + (static_cast<size_t>(y) * width + x) * 4; }
    float* at(UINT x, UINT y) { return texels.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// filter is one of D3DX_FILTER_NONE .. D3DX_FILTER_BOX. Every channel is
// filtered on its own; edges are clamped. Sizes are at least 1.
FloatImage resampleImage(const SourceImage& source, UINT width, UINT height, DWORD filter);
FloatImage resampleImage(const FloatImage& source, UINT width, UINT height, DWORD filter);
