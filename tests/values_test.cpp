// The shared value helpers and the two colour operations of the math library.
// Layout sizes and offsets are pinned by static_asserts in Values.h.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "platform/d3dx/d3dx8.h"
#include "values/Values.h"

namespace {

TEST(MakeColorValue, TakesAlphaRedGreenBlueAndStoresRedGreenBlueAlpha) {
    const D3DCOLORVALUE c = MakeColorValue(0.125f, 0.25f, 0.5f, 0.75f);
    EXPECT_EQ(c.r, 0.25f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.75f);
    EXPECT_EQ(c.a, 0.125f);
}

// x, y and z land in their own fields bit for bit: no arithmetic or trip
// through another type may touch them (adding 0 turns -0 into +0, a double
// quiets a signalling NaN, flushing loses a subnormal).
TEST(MakeVector, KeepsEachComponentsBitsInItsOwnField) {
    struct Row {
        const char* name;
        uint32_t x, y, z; // bit patterns
    };
    const Row rows[] = {
        {"three different values", 0x3FC00000u /* 1.5 */, 0xBF000000u /* -0.5 */, 0x40000000u /* 2 */},
        {"negative zero", 0x80000000u, 0x00000000u, 0x80000000u},
        {"smallest subnormal and the largest float", 0x00000001u, 0x7F7FFFFFu, 0x80000001u},
        {"infinities and a signalling NaN with a payload", 0x7F800000u, 0xFF800000u, 0x7FA00005u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const D3DVECTOR v =
            MakeVector(std::bit_cast<float>(row.x), std::bit_cast<float>(row.y), std::bit_cast<float>(row.z));
        EXPECT_EQ(std::bit_cast<uint32_t>(v.x), row.x);
        EXPECT_EQ(std::bit_cast<uint32_t>(v.y), row.y);
        EXPECT_EQ(std::bit_cast<uint32_t>(v.z), row.z);
    }
}

TEST(D3DColorARGB, PacksAlphaRedGreenBlueAndSaturatesEachComponent) {
    struct Row {
        const char* name;
        int32_t a, r, g, b;
        D3DCOLOR expected;
    };
    const Row rows[] = {
        {"distinct bytes land in their places", 0x12, 0x34, 0x56, 0x78, 0x12345678u},
        {"particle start colour", 255, 178, 178, 255, 0xFFB2B2FFu},
        {"all zero", 0, 0, 0, 0, 0x00000000u},
        {"expiring particle: alpha -1, red and green 256", -1, 256, 256, 26, 0x00FFFF1Au},
        {"far outside on both sides", -32768, 32767, -5, 300, 0x00FF00FFu},
        {"blue 256 does not carry into green", 0, 0, 0, 256, 0x000000FFu},
        {"alpha 256 does not wrap to 0", 256, 0, 0, 0, 0xFF000000u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(D3DColorARGB(row.a, row.r, row.g, row.b), row.expected);
    }
}

TEST(D3DXColorLerp, IsC1PlusSTimesTheDifferenceWithSNotClamped) {
    // Components chosen so that every step is exact in binary, plus one row of
    // particle colours where the rounding of each operation shows.
    const D3DCOLORVALUE c1{0.25f, 0.5f, 1.0f, 0.0f};
    const D3DCOLORVALUE c2{0.75f, 0.0f, 0.5f, 1.0f};
    struct Row {
        const char* name;
        D3DCOLORVALUE from, to;
        float s;
        D3DCOLORVALUE expected; // r, g, b, a
    };
    const Row rows[] = {
        {"s = 0 gives c1", c1, c2, 0.0f, c1},
        {"s = 1 gives c2", c1, c2, 1.0f, c2},
        {"s = 0.5 halfway", c1, c2, 0.5f, {0.5f, 0.25f, 0.75f, 0.5f}},
        {"s = 2 extrapolates past c2", c1, c2, 2.0f, {1.25f, -0.5f, 0.0f, 2.0f}},
        {"s = -1 extrapolates before c1", c1, c2, -1.0f, {-0.25f, 1.0f, 1.5f, -1.0f}},
        // Start (0.7, 0.7, 1, 1) towards yellow (1, 1, 0.1, 0) at s = 1.008, each
        // operation rounded to single precision in the order c1 + s × (c2 − c1).
        {"particle overshoot s = 1.008",
         {0.7f, 0.7f, 1.0f, 1.0f},
         {1.0f, 1.0f, 0.1f, 0.0f},
         1.008f,
         {0x1.009d4ap+0f, 0x1.009d4ap+0f, 0x1.7c1bep-4f, -0x1.0625p-7f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        D3DCOLORVALUE out{9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_EQ(D3DXColorLerp(&out, &row.from, &row.to, row.s), &out);
        EXPECT_EQ(out.r, row.expected.r);
        EXPECT_EQ(out.g, row.expected.g);
        EXPECT_EQ(out.b, row.expected.b);
        EXPECT_EQ(out.a, row.expected.a);
    }
}

} // namespace
