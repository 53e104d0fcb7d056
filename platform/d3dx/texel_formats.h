// Storing resampled texels in the texture formats the loader writes.
#pragma once

#include <cstdint>

#include "platform/d3dx/resample.h"

// True for R5G6B5, A1R5G5B5, X8R8G8B8 and A8R8G8B8.
bool isLoaderFormat(D3DFORMAT format);

// One texel from straight r, g, b, a in 0..255 (clamped): each channel scaled
// to its bit count and rounded to nearest, ties to even; the 1-bit alpha is set
// from 0.5 (127.5 of 255) up; X8 is 0xFF.
uint32_t packTexel(D3DFORMAT format, const float* rgba);

// Writes the whole image into locked rows of a level of its size.
void storeTexels(const FloatImage& image, D3DFORMAT format, uint8_t* bits, int32_t pitch);
