// The depth stage: D16 values along a row, and the depth test (and write) of a
// span. Depth is round(z × 65535) of z clamped to 0..1. There is no alpha
// test, so the test and the write run before shading, and a span that is
// hidden costs no texturing at all.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/d3d8/d3d8types.h"

namespace d3d8 {

struct DepthSetup {
    bool test = false;
    bool write = false;
    DWORD func = D3DCMP_LESSEQUAL;
};

// D16 value of a depth: round(z × 65535) of z clamped to 0..1 (NaN reads as 0).
inline uint16_t depthValue(float z) {
    const float low = z > 0.0f ? z : 0.0f;
    const float clamped = low < 1.0f ? low : 1.0f;
    return static_cast<uint16_t>(std::lrint(clamped * 65535.0f));
}

// The depth at pixel i of a row: row + dz × (fx0 + i), each operation rounded once.
inline uint16_t depthAt(float row, float dz, float fx0, int i) {
    return depthValue(row + dz * (fx0 + static_cast<float>(i)));
}

// Whether a pixel at depth z passes the comparison func against the stored depth.
bool depthPasses(DWORD func, uint16_t z, uint16_t stored);

// D16 values of count pixels along a row: out[i] = depthAt(row, dz, fx0, i).
using DepthValuesFn = void (*)(float row, float dz, float fx0, int count, uint16_t* out);
// Tests (and writes) count pixels against their own depths or one depth for
// all; mask[i] is nonzero where pixel i passes. Returns how many passed. room
// is how many pixels the row holds from depthRow on (at least count).
using DepthTestFn = int (*)(const DepthSetup& setup, uint16_t* depthRow, const uint16_t* z, int count, int room,
                            uint8_t* mask);
using DepthTestFlatFn = int (*)(const DepthSetup& setup, uint16_t* depthRow, uint16_t z, int count, int room,
                                uint8_t* mask);

struct DepthStage {
    DepthValuesFn values;
    DepthTestFn test;
    DepthTestFlatFn testFlat;
};

// The implementations: any comparison (plain), and LESSEQUAL in vectors.
void depthValuesPlain(float row, float dz, float fx0, int count, uint16_t* out);
int depthTestPlain(const DepthSetup& setup, uint16_t* depthRow, const uint16_t* z, int count, int room, uint8_t* mask);
int depthTestFlatPlain(const DepthSetup& setup, uint16_t* depthRow, uint16_t z, int count, int room, uint8_t* mask);
} // namespace d3d8
