// Buffers: bytes come back as they were written, and no access outside the
// buffer is allowed, however its numbers are chosen.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3dx/d3dx8.h"

namespace {

// The round trip a float makes to become a render state's 32-bit word.
int32_t ThroughBuffer(D3DX8& d3dx, uint32_t bits) {
    float value = 0.0f;
    // memcpy moves the bits as they are; a conversion would turn 0x3F800000 into the number
    // 1065353216 instead of 1.
    std::memcpy(&value, &bits, 4);
    const auto buffer = d3dx.D3DXCreateBuffer(4);
    d3dx.BufferSetData(*buffer, 0, 4, 1, &value);
    int32_t word = 0;
    d3dx.BufferGetData(*buffer, 0, 4, 1, &word);
    return word;
}

TEST(Buffer, EveryBitPatternSurvivesTheRoundTrip) {
    D3DX8 d3dx;
    const uint32_t patterns[] = {
        0x3CF5C28F, // 0.03
        0x3F800000, // 1
        0x80000000, // -0
        0x7FC12345, // quiet NaN with a payload
        0x7F812345, // signalling NaN with a payload
        0xFFC00001, // negative NaN
        0x00000001, // the smallest subnormal
    };
    // The words are compared, not the floats: a NaN is unequal even to itself, and -0 equals 0, so
    // a float comparison would fail on the first and miss a lost sign on the second.
    for (uint32_t bits : patterns) EXPECT_EQ(static_cast<uint32_t>(ThroughBuffer(d3dx, bits)), bits) << std::hex << bits;
}

TEST(Buffer, ItemsAtAnOffsetComeBackAsWritten) {
    D3DX8 d3dx;
    const auto buffer = d3dx.D3DXCreateBuffer(12);
    EXPECT_EQ(buffer->GetBufferSize(), 12u);
    const uint16_t items[] = {0x1122, 0x3344, 0x5566};
    // 6 + 2 × 3 = 12, so the last item ends exactly at the buffer's end.
    d3dx.BufferSetData(*buffer, 6, 2, 3, items);
    uint16_t back[3] = {};
    d3dx.BufferGetData(*buffer, 6, 2, 3, back);
    EXPECT_EQ(std::memcmp(items, back, sizeof items), 0);
    // The raw bytes show that the offset counts bytes, not items, that the six bytes before it are
    // still 0, and that 0x1122 lies low byte first, as 22 11.
    const auto* bytes = static_cast<const uint8_t*>(buffer->GetBufferPointer());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55}));
}

TEST(Buffer, AccessesOutsideTheBufferAreRefused) {
    struct Case {
        const char* name;
        UINT offset, itemSize, count;
        bool fits;
    };
    // An offset equal to the size is allowed when nothing moves, but one past it is not, even with
    // a count of 0. The wrapping rows need sums wider than 32 bits: 4 + 0xFFFFFFFF would come to
    // 3, and 2 × 0x80000001 to 2, both of which seem to fit in 8.
    const Case cases[] = {
        {"the whole buffer", 0, 4, 2, true},
        {"the last item", 4, 4, 1, true},
        {"nothing at the end", 8, 4, 0, true},
        {"one byte too many", 0, 3, 3, false},
        {"an item at the end", 8, 1, 1, false},
        {"an offset past the end", 9, 0, 0, false},
        {"an offset that wraps offset + size", 4, 0xFFFFFFFFu, 1, false},
        {"a size × count that wraps to 0", 0, 0x80000000u, 2, false},
        {"a size × count that wraps to 2", 0, 2, 0x80000001u, false},
        {"the largest offset", 0xFFFFFFFFu, 1, 1, false},
    };
    D3DX8 d3dx;
    std::vector<uint8_t> data(64, 0xAB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto buffer = d3dx.D3DXCreateBuffer(8);
        // The buffer holds 0x5A and the caller's memory 0xAB, so a refused call that still copied
        // something, in either direction, leaves a foreign byte for the checks at the end of the
        // loop.
        std::memset(buffer->GetBufferPointer(), 0x5A, 8);
        if (c.fits) {
            // Reads and writes that fit use memory of their own, which keeps data at 0xAB for the
            // refused rows.
            std::vector<uint8_t> scratch(64);
            EXPECT_NO_THROW(d3dx.BufferSetData(*buffer, c.offset, c.itemSize, c.count, scratch.data()));
            EXPECT_NO_THROW(d3dx.BufferGetData(*buffer, c.offset, c.itemSize, c.count, scratch.data()));
            continue;
        }
        for (bool writing : {true, false}) {
            try {
                if (writing)
                    d3dx.BufferSetData(*buffer, c.offset, c.itemSize, c.count, data.data());
                else
                    d3dx.BufferGetData(*buffer, c.offset, c.itemSize, c.count, data.data());
                // Reached only when the call did not throw.
                ADD_FAILURE() << (writing ? "written" : "read");
            } catch (const PlatformError& error) {
                EXPECT_EQ(error.Number(), D3DERR_INVALIDCALL);
                EXPECT_EQ(error.Description(),
                          std::string(writing ? "BufferSetData" : "BufferGetData") + ": " + std::to_string(c.count) +
                              " items of " + std::to_string(c.itemSize) + " bytes at offset " +
                              std::to_string(c.offset) + " do not fit in a buffer of 8 bytes");
            }
        }
        const auto* bytes = static_cast<const uint8_t*>(buffer->GetBufferPointer());
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(8, 0x5A)) << "the buffer changed";
        EXPECT_EQ(data, std::vector<uint8_t>(64, 0xAB)) << "the destination changed";
    }
}

TEST(Buffer, NullDataIsRefusedUnlessNothingMoves) {
    D3DX8 d3dx;
    const auto buffer = d3dx.D3DXCreateBuffer(4);
    EXPECT_THROW(d3dx.BufferSetData(*buffer, 0, 4, 1, nullptr), PlatformError);
    EXPECT_THROW(d3dx.BufferGetData(*buffer, 0, 4, 1, nullptr), PlatformError);
    // A count of 0 touches no memory, so the null pointer does not matter here.
    EXPECT_NO_THROW(d3dx.BufferSetData(*buffer, 0, 4, 0, nullptr));
    // A buffer of 0 bytes can be created, but its first byte is already out of range, even with a
    // valid destination.
    const auto empty = d3dx.D3DXCreateBuffer(0);
    EXPECT_EQ(empty->GetBufferSize(), 0u);
    uint8_t byte = 0;
    EXPECT_THROW(d3dx.BufferGetData(*empty, 0, 1, 1, &byte), PlatformError);
}

} // namespace
