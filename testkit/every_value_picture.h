// The picture the present tests show: 640 × 480 pixels in rows of 656, the
// pixels running through every 16-bit value (a step of 40503, odd, so any
// 65536 pixels one after another hold each value once), then again; the
// padding magenta.
#pragma once

#include <cstdint>
#include <vector>

namespace every_value {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int Pitch = 656;

inline std::vector<uint16_t> picture() {
    std::vector<uint16_t> pixels(Pitch * Height, 0xF81F);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) pixels[y * Pitch + x] = static_cast<uint16_t>((y * Width + x) * 40503u);
    return pixels;
}

} // namespace every_value
