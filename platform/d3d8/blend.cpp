// The write stage, plain: each pixel packed, or blended with the one below it,
// by the rules in blend.h.
#include "platform/d3d8/blend.h"

#include "platform/rgb565.h"

namespace d3d8 {

namespace {

uint16_t pack(uint32_t c) { return rgb565::fromArgb(c); }

uint32_t factor(DWORD blend, uint32_t alpha) {
    switch (blend) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCALPHA: return alpha;
    case D3DBLEND_INVSRCALPHA: return 255 - alpha;
    default: return 255; // D3DBLEND_ONE
    }
}

// round(sum × levels / 65025), saturated at levels.
uint32_t blendChannel(uint32_t src, uint32_t dst, uint32_t fs, uint32_t fd, uint32_t levels) {
    // Adding 32512, half of 65025 rounded down, makes the division round to nearest. The largest
    // numerator, two full products at 63 levels, is about 8.2 million and fits 32 bits. ONE with
    // ONE on two channels of 255 gives 62 at 31 levels, hence the cap.
    const uint32_t v = ((src * fs + dst * fd) * levels + 32512) / 65025;
    return v < levels ? v : levels;
}

} // namespace

uint16_t blendPixel(uint32_t c, uint16_t d, DWORD srcBlend, DWORD destBlend) {
    const uint32_t a = c >> 24;
    const uint32_t fs = factor(srcBlend, a), fd = factor(destBlend, a);
    // The stored channel is widened to a byte so both operands share one scale. At source alpha 0
    // over the destination, a stored 16 widens to 132 and comes back as 16.
    const uint32_t r = blendChannel((c >> 16) & 0xFF, rgb565::from5(d >> 11), fs, fd, 31);
    const uint32_t g = blendChannel((c >> 8) & 0xFF, rgb565::from6((d >> 5) & 0x3F), fs, fd, 63);
    const uint32_t b = blendChannel(c & 0xFF, rgb565::from5(d & 0x1F), fs, fd, 31);
    return rgb565::pack(r, g, b);
}

void writePackedPlain(const BlendSetup&, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count, int) {
    for (int i = 0; i < count; ++i)
        if (!mask || mask[i]) row[i] = pack(color[i]);
}

void writeBlendedPlain(const BlendSetup& s, uint16_t* row, const uint32_t* color, const uint8_t* mask, int count,
                       int) {
    // Each pixel reads its own old value just before replacing it, so no pixel depends on another.
    for (int i = 0; i < count; ++i)
        if (!mask || mask[i]) row[i] = blendPixel(color[i], row[i], s.src, s.dest);
}

} // namespace d3d8
