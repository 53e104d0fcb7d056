// Loading textures: colour key, resampling, mip chains, format conversion and
// the device's limits, through D3DXCreateTextureFromFile(Ex) on our device.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/window/headless_window.h"
#include "platform/d3dx/d3dx8.h"
#include "testkit/image_files.h"
#include "testkit/scratch_dir.h"
#include "testkit/windowed_device.h"

namespace {

// Writes small generated BMP and TGA pictures to disk, loads them as textures and compares the
// sizes, formats, texels and errors that come back with values worked out in tables. A test puts
// its bytes on disk with File, gets a texture through Load on a new device, and reads a level back
// with Texels as one 32-bit word per texel. Tests that need other device limits, the source
// information or an error call the loader directly on the fixture's d3dx_. Table rows run under
// SCOPED_TRACE, so a failure names the row it came from.
class TextureLoad : public ::testing::Test {
protected:
    // A new device on the fixture's window at each call. The limits go into the adapter
    // description before the device is made; the default of 2048 is above every size asked in the
    // tests that are not about limits, so no side is cut there.
    std::shared_ptr<IDirect3DDevice8> Device(DWORD maxTextureWidth = 2048, DWORD maxTextureHeight = 2048) {
        D3DADAPTER_DESCRIPTION adapter;
        adapter.Caps.MaxTextureWidth = maxTextureWidth;
        adapter.Caps.MaxTextureHeight = maxTextureHeight;
        return MakeWindowedDevice(window_, 64, 64, false, adapter);
    }

    // Tests that loop pass the same name again for each row, so a row's texture must be loaded
    // before the next call replaces the bytes.
    std::string File(const std::string& name, const std::string& bytes) const {
        const std::string path = scratch_.File(name).string();
        WriteBytes(path, bytes);
        return path;
    }

    // Fixes what most tests do not vary: usage 0, the managed pool, no source information and no
    // palette. Key 0 turns colour keying off, and with the default of one level there is no lower
    // level for mipFilter to fill.
    std::shared_ptr<IDirect3DTexture8> Load(const std::string& path, UINT width, UINT height, D3DFORMAT format,
                                            DWORD filter, D3DCOLOR key = 0, UINT levels = 1,
                                            DWORD mipFilter = D3DX_FILTER_BOX) {
        return d3dx_.D3DXCreateTextureFromFileEx(Device(), path, width, height, levels, 0, format, D3DPOOL_MANAGED,
                                                 filter, mipFilter, key, nullptr, nullptr);
    }

    // Devices are built on this window; as a fixture member it outlasts the textures and devices
    // held in a test's body.
    HeadlessWindow window_;
    D3DX8 d3dx_;
    ScratchDir scratch_{"lumivane-textures"};
};

// Level `level` of the texture, texel by texel, row by row (16- or 32-bit words).
std::vector<uint32_t> Texels(IDirect3DTexture8& texture, UINT level = 0) {
    D3DSURFACE_DESC desc{};
    texture.GetLevelDesc(level, &desc);
    // Serves as both the step between texels and the number of bytes copied, so one loop reads
    // 16-bit and 32-bit formats.
    const UINT bytes = IDirect3DSurface8::BytesPerPixel(desc.Format);
    D3DLOCKED_RECT locked{};
    // A null rectangle locks the whole level, so pBits is its top-left texel.
    texture.LockRect(level, &locked, nullptr, 0);
    std::vector<uint32_t> texels;
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x) {
            // Must start at zero: a 16-bit format fills only two of the four bytes. On a
            // little-endian machine those are the low ones, so white in R5G6B5 reads as
            // 0x0000FFFF.
            uint32_t texel = 0;
            // Rows are found by Pitch, which may be larger than width × bytes. With 2-byte texels
            // and a Pitch of 8, texel (2, 1) is at 1 × 8 + 2 × 2 = 12.
            std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, bytes);
            texels.push_back(texel);
        }
    texture.UnlockRect(level);
    return texels;
}

// A picture of one colour stays that colour under any filter whose weights sum to one, so size and
// mip tests can compare exactly without values for each filter.
TestPicture Uniform(uint32_t width, uint32_t height, uint32_t colour) {
    // The cast comes before the product, so the count is computed in size_t and not in 32 bits.
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour)};
}

// A pixel equal to the key in all 32 bits becomes 0 in every channel, alpha included. The last row
// proves the order: keyed first, a quarter of white is 63.75 -> 0x40 in each channel, alpha too;
// keyed after filtering, that texel would be an opaque 0xFFFF40FF.
TEST_F(TextureLoad, ColourKeyTurnsExactlyTheKeyTransparentBeforeResampling) {
    constexpr uint32_t Magenta = 0xFFFF00FF, White = 0xFFFFFFFF, Black = 0xFF000000;
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels; // one row
        bool withAlpha;               // written as a 32-bit TGA, else a 24-bit BMP
        UINT width;
        D3DFORMAT format;
        DWORD filter;
        D3DCOLOR key;
        // Words as Texels returns them, so a 16-bit format's value is in the low half.
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"magenta is transparent in A1R5G5B5", {Magenta, White}, false, 2, D3DFMT_A1R5G5B5,
         D3DX_FILTER_NONE, Magenta, {0x0000, 0xFFFF}},
        {"black keyed in R5G6B5 stays black", {Black, White}, false, 2, D3DFMT_R5G6B5, D3DX_FILTER_NONE,
         Black, {0x0000, 0xFFFF}},
        {"key 0 keys nothing", {Black, White}, false, 2, D3DFMT_A1R5G5B5, D3DX_FILTER_NONE, 0,
         {0x8000, 0xFFFF}},
        {"the key's alpha must match too", {0x80FF00FF, Magenta}, true, 2, D3DFMT_A8R8G8B8,
         D3DX_FILTER_NONE, Magenta, {0x80FF00FF, 0x00000000}},
        // 2 -> 4 bilinear: texel centres fall at 0 (clamped), 0.25, 0.75 and 1
        // (clamped) of the way from the keyed pixel to the white one.
        {"keyed before resampling", {Magenta, White}, false, 4, D3DFMT_A8R8G8B8, D3DX_FILTER_LINEAR, Magenta,
         {0x00000000, 0x40404040, 0xBFBFBFBF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestPicture picture{static_cast<uint32_t>(c.pixels.size()), 1, c.pixels};
        // The 24-bit BMP stores no alpha and its pixels load as opaque, which lets a key with
        // alpha 0xFF match them. Only the 32-bit TGA can hold the half-transparent magenta that
        // must not match.
        const std::string path =
            c.withAlpha ? File("key.tga", MakeTga(picture, {.bitsPerPixel = 32})) : File("key.bmp", MakeBmp(picture));
        const auto texture = Load(path, c.width, 1, c.format, c.filter, c.key);
        EXPECT_EQ(Texels(*texture), c.expected);
    }
}

TEST_F(TextureLoad, FiltersResampleAsTheirNamesSay) {
    constexpr uint32_t A = 0xFF000000, Z = 0xFFFFFFFF;
    // Opaque grey, for example grey(64) = 0xFF404040. v must not exceed 255, or it would spill
    // into the neighbouring channel.
    const auto grey = [](uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; };
    struct Case {
        const char* name;
        uint32_t sourceWidth, sourceHeight;
        std::vector<uint32_t> source;
        UINT width, height;
        DWORD filter;
        std::vector<uint32_t> expected;
    };
    // Point 4 -> 2 takes floor(0.5 × 2) = 1 and floor(1.5 × 2) = 3, hence grey(10) and Z. In 4 x 2
    // -> 2 x 1 the linear centres fall exactly between pixels, so all four weigh the same and the
    // result equals the box's.
    const Case cases[] = {
        // Texel centres at (x + 0.5) × 2 / 4 − 0.5 = −0.25, 0.25, 0.75, 1.25 (clamped at the ends).
        {"linear 2 -> 4", 2, 1, {A, Z}, 4, 1, D3DX_FILTER_LINEAR, {A, grey(64), grey(191), Z}},
        {"triangle 2 -> 4 upsamples bilinearly", 2, 1, {A, Z}, 4, 1, D3DX_FILTER_TRIANGLE,
         {A, grey(64), grey(191), Z}},
        // Nearest: source pixel floor((x + 0.5) × source / destination).
        {"point 2 -> 4", 2, 1, {A, Z}, 4, 1, D3DX_FILTER_POINT, {A, A, Z, Z}},
        {"point 4 -> 2", 4, 1, {A, grey(10), grey(20), Z}, 2, 1, D3DX_FILTER_POINT, {grey(10), Z}},
        // Each destination texel averages a 2 x 2 block: 3 × 255 / 4 = 191.25 and 255 / 4 = 63.75.
        {"box 4 x 2 -> 2 x 1", 4, 2, {A, Z, Z, A, Z, Z, A, A}, 2, 1, D3DX_FILTER_BOX, {grey(191), grey(64)}},
        {"linear 4 x 2 -> 2 x 1", 4, 2, {A, Z, Z, A, Z, Z, A, A}, 2, 1, D3DX_FILTER_LINEAR, {grey(191), grey(64)}},
        // None: the top-left part, transparent black beyond the source.
        {"none crops", 3, 2, {A, Z, A, Z, Z, Z}, 2, 1, D3DX_FILTER_NONE, {A, Z}},
        {"none pads", 1, 2, {Z, A}, 2, 2, D3DX_FILTER_NONE, {Z, 0, A, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestPicture picture{c.sourceWidth, c.sourceHeight, c.source};
        // A8R8G8B8 keeps alpha, which tells padding (0) from the opaque black A (0xFF000000).
        const auto texture = Load(File("filter.bmp", MakeBmp(picture)), c.width, c.height, D3DFMT_A8R8G8B8, c.filter);
        EXPECT_EQ(Texels(*texture), c.expected);
    }
}

// D3DX_FILTER_NONE is left out because it crops or pads, so a small source would not fill the
// texture.
TEST_F(TextureLoad, AnySizeResamplesTo512And256And32) {
    constexpr uint32_t Colour = 0xFF336699;
    // Smaller, larger and mixed cases: 700 x 300 to 512 shrinks the width while it grows the
    // height, and 1 x 1 leaves every neighbour clamped to the same pixel.
    const std::vector<std::pair<uint32_t, uint32_t>> sources = {{1, 1}, {3, 5}, {33, 17}, {100, 60}, {512, 256},
                                                                {700, 300}};
    for (const auto& [w, h] : sources)
        for (UINT size : {512u, 256u, 32u})
            for (DWORD filter : {D3DX_FILTER_POINT, D3DX_FILTER_LINEAR, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX}) {
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " -> " + std::to_string(size) +
                             ", filter " + std::to_string(filter));
                const auto texture = Load(File("any.tga", MakeTga(Uniform(w, h, Colour))), size, size,
                                          D3DFMT_X8R8G8B8, filter);
                D3DSURFACE_DESC desc{};
                texture->GetLevelDesc(0, &desc);
                EXPECT_EQ(desc.Width, size);
                EXPECT_EQ(desc.Height, size);
                // Exact equality, edges included: weights summing to slightly less than one could
                // turn 0x99 into 0x98.
                EXPECT_EQ(Texels(*texture), std::vector<uint32_t>(size_t{size} * size, Colour));
            }
}

// Each level halves both sides, never below 1, until 1 x 1. In 64 x 16 the height reaches 1 at
// level 4 and stays there while the width goes on 4, 2, 1, giving seven levels. Asking for 0, the
// default or more levels than exist gives the full chain.
TEST_F(TextureLoad, MipChainsHaveTheLevelsAsked) {
    struct Case {
        const char* name;
        UINT width, height, levels;
        // Expected size of each level from 0 down; its length is the expected level count.
        std::vector<std::pair<UINT, UINT>> sizes;
    };
    const Case cases[] = {
        {"512 full", 512, 512, D3DX_DEFAULT,
         {{512, 512}, {256, 256}, {128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {"32 full", 32, 32, D3DX_DEFAULT, {{32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {"32, 0 levels = full", 32, 32, 0, {{32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {"64 x 16 full", 64, 16, D3DX_DEFAULT, {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {"256, 3 levels", 256, 256, 3, {{256, 256}, {128, 128}, {64, 64}}},
        {"8, 20 levels = full", 8, 8, 20, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}},
    };
    constexpr uint32_t Colour = 0xFF204060;
    const std::string path = File("mip.tga", MakeTga(Uniform(40, 24, Colour)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = Load(path, c.width, c.height, D3DFMT_X8R8G8B8, D3DX_FILTER_LINEAR, 0, c.levels,
                                  D3DX_FILTER_LINEAR);
        // Fatal, because the loop below asks for levels by their index in sizes and a shorter
        // chain would not have them.
        ASSERT_EQ(texture->GetLevelCount(), c.sizes.size());
        for (UINT level = 0; level < c.sizes.size(); ++level) {
            D3DSURFACE_DESC desc{};
            texture->GetLevelDesc(level, &desc);
            EXPECT_EQ(desc.Width, c.sizes[level].first) << "level " << level;
            EXPECT_EQ(desc.Height, c.sizes[level].second) << "level " << level;
            EXPECT_EQ(Texels(*texture, level), std::vector<uint32_t>(size_t{desc.Width} * desc.Height, Colour))
                << "level " << level;
        }
    }
}

// The file already has the texture's size and is copied with no filter, so level 0 is the picture
// itself and the single texel of level 1 shows the mip filter alone.
TEST_F(TextureLoad, MipLevelsAreFilteredFromTheLevelAbove) {
    // 2 x 2 greys 0, 255, 255, 129: box, linear and triangle (with clamped
    // edges) average them to 159.75 -> 160; point takes the pixel under the
    // centre, (1, 1); none keeps the top-left pixel.
    const TestPicture picture{2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF818181}};
    const std::string path = File("mips.bmp", MakeBmp(picture));
    struct Case {
        DWORD mipFilter;
        uint32_t expected;
    };
    // (0 + 255 + 255 + 129) / 4 = 159.75 rounds to 160 = 0xA0; truncation would give 0x9F and
    // fail.
    const Case cases[] = {{D3DX_FILTER_BOX, 0xFFA0A0A0},
                          {D3DX_FILTER_LINEAR, 0xFFA0A0A0},
                          {D3DX_FILTER_TRIANGLE, 0xFFA0A0A0},
                          {D3DX_FILTER_POINT, 0xFF818181},
                          {D3DX_FILTER_NONE, 0xFF000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mip filter " + std::to_string(c.mipFilter));
        const auto texture = Load(path, 2, 2, D3DFMT_X8R8G8B8, D3DX_FILTER_NONE, 0, 2, c.mipFilter);
        EXPECT_EQ(Texels(*texture, 1), std::vector<uint32_t>{c.expected});
    }
}

// Fields are packed from the top bit down: mid grey in R5G6B5 is 16 << 11 | 32 << 5 | 16 = 0x8410,
// in A1R5G5B5 0x8000 | 16 << 10 | 16 << 5 | 16 = 0xC210. Transparent white keeps its colour bits
// (0x7FFF), and X8R8G8B8 gets 0xFF in its unused byte whatever the source alpha.
TEST_F(TextureLoad, FormatsAreConvertedWithRounding) {
    struct Case {
        uint32_t colour;
        D3DFORMAT format;
        uint32_t expected;
    };
    // 5 bits: round(v × 31 / 255), 6 bits: round(v × 63 / 255); 1-bit alpha from 128 up.
    const Case cases[] = {
        {0xFF808080, D3DFMT_R5G6B5, 0x8410},   // 15.56 -> 16, 31.62 -> 32
        {0xFF0C0C0C, D3DFMT_R5G6B5, 0x0861},   // 1.46 -> 1, 2.96 -> 3 (truncation would give 2)
        {0xFFFFCC00, D3DFMT_R5G6B5, 0xFE40},   // 31, 50.4 -> 50, 0
        {0xFFFFFFFF, D3DFMT_R5G6B5, 0xFFFF},
        {0xFF808080, D3DFMT_A1R5G5B5, 0xC210}, // alpha set, 16, 16, 16
        {0x80808080, D3DFMT_A1R5G5B5, 0xC210}, // alpha 128 is at least 0.5
        {0x7F808080, D3DFMT_A1R5G5B5, 0x4210}, // alpha 127 is below
        {0x00FFFFFF, D3DFMT_A1R5G5B5, 0x7FFF},
        {0x12345678, D3DFMT_X8R8G8B8, 0xFF345678},
        {0x12345678, D3DFMT_A8R8G8B8, 0x12345678},
    };
    for (const Case& c : cases) {
        // std::dec undoes std::hex, so the colour prints in hexadecimal and the format number in
        // decimal.
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " in format " << std::dec << c.format);
        // One texel, same size, no filter: conversion is the only step that can change the value.
        // The TGA has 32 bits so that alphas below 255 reach the loader.
        const auto texture = Load(File("format.tga", MakeTga({1, 1, {c.colour}}, {.bitsPerPixel = 32})), 1, 1,
                                  c.format, D3DX_FILTER_NONE);
        EXPECT_EQ(Texels(*texture), std::vector<uint32_t>{c.expected});
    }
}

// A side left to the default is the file's side rounded up to a power of two; an asked side within
// the limit is kept, even 100 x 60. A side beyond its limit falls to the largest power of two that
// fits, so 512 under 511 becomes 256. A square is judged by the width limit alone and stays
// square: 512 x 512 under a height limit of 256 is unchanged.
TEST_F(TextureLoad, SizesFollowTheDefaultsAndTheDeviceLimits) {
    struct Case {
        const char* name;
        uint32_t imageWidth, imageHeight;
        UINT width, height;
        DWORD maxWidth, maxHeight;
        UINT expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"default: the file's size up to a power of two", 300, 200, D3DX_DEFAULT, D3DX_DEFAULT, 2048, 2048, 512, 256},
        {"0 is the default too", 33, 64, 0, 0, 2048, 2048, 64, 64},
        {"asked sizes are kept", 300, 200, 100, 60, 2048, 2048, 100, 60},
        {"512 with a limit of 512", 16, 16, 512, 512, 512, 512, 512, 512},
        {"512 with a limit of 511 gives 256", 16, 16, 512, 512, 511, 511, 256, 256},
        {"each side of a rectangle against its own limit", 16, 16, 512, 1024, 2048, 128, 512, 128},
        {"a square under a lower height limit keeps the width-based size", 16, 16, 512, 512, 512, 256, 512, 512},
        {"a square beyond the width limit is cut as a whole", 16, 16, 1024, 1024, 511, 2048, 256, 256},
        {"a default square keeps its square too", 300, 300, D3DX_DEFAULT, D3DX_DEFAULT, 2048, 128, 512, 512},
        {"the default beyond the limit", 700, 700, D3DX_DEFAULT, D3DX_DEFAULT, 300, 300, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("size.tga", MakeTga(Uniform(c.imageWidth, c.imageHeight, 0xFF112233)));
        // Called directly because Load always uses a device with the default limits.
        const auto texture = d3dx_.D3DXCreateTextureFromFileEx(Device(c.maxWidth, c.maxHeight), path, c.width,
                                                               c.height, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED,
                                                               D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0, nullptr,
                                                               nullptr);
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.expectedWidth);
        EXPECT_EQ(desc.Height, c.expectedHeight);
    }
}

TEST_F(TextureLoad, FromFileUsesTheLoaderDefaults) {
    struct Case {
        const char* name;
        std::string bytes;
        D3DFORMAT format;
    };
    // The alpha of 0x80 is what separates the two rows: the 24-bit file drops it, the 32-bit file
    // keeps it.
    const TestPicture picture = Uniform(300, 200, 0x80FF8040);
    const Case cases[] = {
        {"no alpha: X8R8G8B8", MakeTga(picture, {.bitsPerPixel = 24}), D3DFMT_X8R8G8B8},
        {"alpha: A8R8G8B8", MakeTga(picture, {.bitsPerPixel = 32}), D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = d3dx_.D3DXCreateTextureFromFile(Device(), File("default.tga", c.bytes));
        // Nine halvings take 512 to 1, which makes ten levels. Fatal, since level 9 is read below.
        ASSERT_EQ(texture->GetLevelCount(), 10u); // 512 x 256 down to 1 x 1
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, 512u);
        EXPECT_EQ(desc.Height, 256u);
        const uint32_t expected = c.format == D3DFMT_A8R8G8B8 ? 0x80FF8040 : 0xFFFF8040;
        // The last level is a single texel that has passed through the resize and every mip step,
        // so any drift in colour or alpha along the chain would show here.
        EXPECT_EQ(Texels(*texture, 9), std::vector<uint32_t>{expected});
    }
}

// The information is about the file, not the texture: 7 x 3 and X8R8G8B8, though the texture asked
// for is 8 x 4 in R5G6B5.
TEST_F(TextureLoad, SourceInfoDescribesTheFile) {
    // Starts zeroed, and no expected value is 0, so a member the loader left alone would fail.
    D3DXIMAGE_INFO info{};
    d3dx_.D3DXCreateTextureFromFileEx(Device(), File("info.bmp", MakeBmp(Uniform(7, 3, 0xFF000000))), 8, 4, 1, 0,
                                      D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0, &info,
                                      nullptr);
    EXPECT_EQ(info.Width, 7u);
    EXPECT_EQ(info.Height, 3u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
}

// The path names a file that is never written. If the loader opened it before checking its
// arguments, the error would be the one for a missing file and both expectations would fail.
TEST_F(TextureLoad, BadArgumentsAreRefusedBeforeTheFileIsRead) {
    const std::string missing = scratch_.File("missing.bmp").string();
    struct Case {
        const char* name;
        // False passes a null device; the other rows pass a real one, so that only their own bad
        // argument can be refused.
        bool device;
        D3DFORMAT format;
        DWORD filter, mipFilter;
        std::string message;
    };
    const Case cases[] = {
        {"no device", false, D3DFMT_R5G6B5, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR,
         "D3DXCreateTextureFromFileEx: the device is null"},
        {"depth format", true, D3DFMT_D16, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR,
         "D3DXCreateTextureFromFileEx: format 80 is not a texture format the loader writes"},
        {"filter 0", true, D3DFMT_R5G6B5, 0, D3DX_FILTER_LINEAR,
         "D3DXCreateTextureFromFileEx: filter 0 is not supported"},
        {"mip filter 6", true, D3DFMT_R5G6B5, D3DX_FILTER_LINEAR, 6,
         "D3DXCreateTextureFromFileEx: mip filter 6 is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            d3dx_.D3DXCreateTextureFromFileEx(c.device ? Device() : nullptr, missing, 32, 32, 1, 0, c.format,
                                              D3DPOOL_MANAGED, c.filter, c.mipFilter, 0, nullptr, nullptr);
            // Reached only when nothing was thrown. It is not fatal, so the remaining rows still
            // run.
            ADD_FAILURE() << "loaded";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), D3DERR_INVALIDCALL);
            EXPECT_EQ(error.Description(), c.message);
        }
    }
}

// With a valid device and default arguments, the missing file is the only thing to refuse. The
// error must keep its own number, distinct from D3DERR_INVALIDCALL, and give the full path in its
// text.
TEST_F(TextureLoad, FileErrorsReachTheCaller) {
    const std::string missing = scratch_.File("missing.tga").string();
    try {
        d3dx_.D3DXCreateTextureFromFile(Device(), missing);
        ADD_FAILURE() << "loaded";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Number(), D3DXERR_FILENOTFOUND);
        EXPECT_EQ(error.Description(), "cannot load " + missing + ": file not found");
    }
}

} // namespace
