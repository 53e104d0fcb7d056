// The two value conversions frmMain offers for the device: a float's bit
// pattern for render states, and a colour value packed into an ARGB word.
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/frmMain.h"

int32_t frmMain::FtoDW(float f) {
    // The bytes make a round trip through a helper buffer; no arithmetic
    // touches them, so every pattern, NaN payloads included, comes back as is.
    if (!D3DXHelper) throw PlatformError(D3DERR_INVALIDCALL, "FtoDW: the D3DX helper object does not exist yet");
    const std::shared_ptr<ID3DXBuffer> buffer = D3DXHelper->D3DXCreateBuffer(4);
    D3DXHelper->BufferSetData(*buffer, 0, 4, 1, &f);
    int32_t result = 0;
    D3DXHelper->BufferGetData(*buffer, 0, 4, 1, &result);
    return result; // the buffer is released here, on the failure path too
}

namespace {

// component × 255, rounded to the nearest integer, ties to even. A product
// beyond the 32-bit range saturates to it and NaN gives 0, so every input has
// a defined result.
int32_t scaleComponent(float component) {
    const float scaled = std::nearbyint(component * 255.0f);
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (scaled < -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

// v × 2^shift as a 32-bit integer: the bits of the left shift. Where the
// product leaves the 32-bit range, its low 32 bits are kept.
uint32_t shifted(int32_t v, int shift) { return static_cast<uint32_t>(v) << shift; }

} // namespace

int32_t frmMain::D3DCOLORVALUEtoLONG(const D3DCOLORVALUE& cv) {
    const int32_t R = scaleComponent(cv.r);
    const int32_t G = scaleComponent(cv.g);
    const int32_t B = scaleComponent(cv.b);
    const int32_t A = scaleComponent(cv.a);
    // Nothing is clamped or masked: bits of one component may reach its
    // neighbour's field, as the OR of the shifted values gives them.
    const uint32_t alphaPart = A > 127 ? shifted(static_cast<int32_t>(static_cast<uint32_t>(A) - 128u), 24) | 0x80000000u
                                       : shifted(A, 24);
    const uint32_t word = alphaPart | shifted(R, 16) | shifted(G, 8) | static_cast<uint32_t>(B);
    return static_cast<int32_t>(word);
}
