// R5G6B5 values and what they widen to, worked out apart from the code under
// test (by hand, and the field tables in exact fractions): the tests of every
// conversion compare with these.
#pragma once

#include <cstdint>

namespace testkit {

// R5G6B5 pixels and the ARGB words they must become, worked out by hand: each
// channel rounded to the nearest byte, round(x × 255 / 31) (63 for green), as
// the device reads its own back buffer.
struct PixelCase {
    const char* name;
    uint16_t pixel;
    uint32_t argb;
};
constexpr PixelCase Pixels[] = {
    {"black", 0x0000, 0xFF000000u},
    {"white", 0xFFFF, 0xFFFFFFFFu},
    {"full red", 0xF800, 0xFFFF0000u},
    {"full green", 0x07E0, 0xFF00FF00u},
    {"full blue", 0x001F, 0xFF0000FFu},
    {"the top bit of each (16, 32, 16): 132.1, 129.5, 132.1", 0x8410, 0xFF848284u},
    {"the lowest bit of each (1, 1, 1): 8.2, 4.0, 8.2", 0x0821, 0xFF080408u},
    {"all but the top bit (15, 31, 15): 123.4, 125.5, 123.4", 0x7BEF, 0xFF7B7D7Bu},
    {"red 3: 24.7 reads 25 (repeating bits would give 24)", 0x1800, 0xFF190000u},
    {"green 50: 202.4 reads 202 (repeating bits would give 203)", 0x0640, 0xFF00CA00u},
    {"blue 28: 230.3 reads 230 (repeating bits would give 231)", 0x001C, 0xFF0000E6u},
};

// Each 5-bit field value x widened to round(x × 255 / 31), and each 6-bit one
// to round(x × 255 / 63), x from 0 up, one row of eight a line; no value falls
// on a half.
constexpr uint8_t Widened5[32] = {
      0,   8,  16,  25,  33,  41,  49,  58,
     66,  74,  82,  90,  99, 107, 115, 123,
    132, 140, 148, 156, 165, 173, 181, 189,
    197, 206, 214, 222, 230, 239, 247, 255,
};
constexpr uint8_t Widened6[64] = {
      0,   4,   8,  12,  16,  20,  24,  28,
     32,  36,  40,  45,  49,  53,  57,  61,
     65,  69,  73,  77,  81,  85,  89,  93,
     97, 101, 105, 109, 113, 117, 121, 125,
    130, 134, 138, 142, 146, 150, 154, 158,
    162, 166, 170, 174, 178, 182, 186, 190,
    194, 198, 202, 206, 210, 215, 219, 223,
    227, 231, 235, 239, 243, 247, 251, 255,
};

} // namespace testkit
