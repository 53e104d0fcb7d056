// The depth stage, plain: each pixel's depth compared with the stored one by
// the draw's comparison, and written where it passes and writes are on.
#include "platform/d3d8/depth.h"


namespace d3d8 {

// Works out 16-bit depths along a span, tests them against a row of the depth buffer and picks the
// functions that do so for a draw. The two plain tests, one depth per pixel or one for all, share
// a single loop that asks depthPasses for each verdict. A comparison value outside those listed
// passes every pixel, just as D3DCMP_ALWAYS does.
bool depthPasses(DWORD func, uint16_t z, uint16_t stored) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return z < stored;
    case D3DCMP_EQUAL: return z == stored;
    case D3DCMP_LESSEQUAL: return z <= stored;
    case D3DCMP_GREATER: return z > stored;
    case D3DCMP_NOTEQUAL: return z != stored;
    case D3DCMP_GREATEREQUAL: return z >= stored;
    default: return true;
    }
}

namespace {

template <typename ZAt> int testEach(const DepthSetup& s, uint16_t* row, ZAt zAt, int count, uint8_t* mask) {
    int passed = 0;
    for (int i = 0; i < count; ++i) {
        const uint16_t z = zAt(i);
        const bool pass = depthPasses(s.func, z, row[i]);
        mask[i] = pass ? 0xFF : 0;
        passed += pass;
        // Under LESSEQUAL with 500 stored, an incoming 400 passes and replaces it, while 600 gets
        // mask 0 and leaves 500 in place.
        if (pass && s.write) row[i] = z;
    }
    return passed;
}

} // namespace

void depthValuesPlain(float row, float dz, float fx0, int count, uint16_t* out) {
    for (int i = 0; i < count; ++i) out[i] = depthAt(row, dz, fx0, i);
}

int depthTestPlain(const DepthSetup& s, uint16_t* row, const uint16_t* z, int count, int, uint8_t* mask) {
    return testEach(s, row, [z](int i) { return z[i]; }, count, mask);
}

int depthTestFlatPlain(const DepthSetup& s, uint16_t* row, uint16_t z, int count, int, uint8_t* mask) {
    return testEach(s, row, [z](int) { return z; }, count, mask);
}

} // namespace d3d8
