// The vector paths' roundings without a division give the divisions' own
// quotients for every input they can meet: the blend's quotient by 65025 for
// every sum a blend forms, the widening of a 5- and 6-bit field for every
// field, and the narrowing of a byte to 5 and 6 bits for every byte.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d8/blend.h"
#include "platform/d3d8/sprite_row.h"
#include "platform/rgb565.h"

namespace {

TEST(DivisionFreeRounding, TheBlendQuotientIsTheDivisionsForEverySumUpTo65025) {
    int wrong31 = 0, wrong63 = 0;
    for (uint32_t sum = 0; sum <= 65025; ++sum) {
        wrong31 += d3d8::blendQuotient31(sum) != (sum * 31 + 32512) / 65025;
        wrong63 += d3d8::blendQuotient63(sum) != (sum * 63 + 32512) / 65025;
    }
    EXPECT_EQ(wrong31, 0);
    EXPECT_EQ(wrong63, 0);
    // The ends: nothing, and a full channel at full weight.
    EXPECT_EQ(d3d8::blendQuotient31(0), 0u);
    EXPECT_EQ(d3d8::blendQuotient31(65025), 31u);
    EXPECT_EQ(d3d8::blendQuotient63(65025), 63u);
}

TEST(DivisionFreeRounding, WideningAFieldIsTheDivisionsForEveryField) {
    for (uint32_t field = 0; field < 64; ++field) {
        SCOPED_TRACE(field);
        if (field < 32) {
            EXPECT_EQ(rgb565::from5(field), (field * 255 + 15) / 31);
        }
        EXPECT_EQ(rgb565::from6(field), (field * 255 + 31) / 63);
    }
}

TEST(DivisionFreeRounding, NarrowingAByteIsTheDivisionsForEveryByte) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(d3d8::narrowToFive(byte), (byte * 31 + 127) / 255);
        EXPECT_EQ(d3d8::narrowToSix(byte), (byte * 63 + 127) / 255);
    }
}

} // namespace
