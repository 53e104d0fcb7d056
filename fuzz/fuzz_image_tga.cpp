// libFuzzer harness: each input is loaded twice, the way the program loads its
// two TGA images: as "sky.tga" (a full mip chain, R5G6B5, bilinear filtering,
// black as the colour key) and as "ground.tga" (the loader's defaults). A bad
// file must be refused with the platform's error; a file that loads must give
// the texture asked.
//
// The sky is loaded at 256 x 256, the size the program asks of an adapter
// whose textures stop short of 512: the same code as 512 x 512 at a quarter of
// the cost, so the fuzzer tries four times as many files in its budget.
#include <cstddef>
#include <cstdint>

#include "fuzz/loader_target.h"

namespace {

constexpr UINT SkySize = 256;

bool isPowerOfTwo(UINT n) { return n != 0 && (n & (n - 1)) == 0; }

void loadAsSky(LoaderTarget& t) {
    try {
        auto texture = t.Helper().D3DXCreateTextureFromFileEx(t.Device(), t.Path(), SkySize, SkySize, D3DX_DEFAULT, 0,
                                                              D3DFMT_R5G6B5, D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR,
                                                              D3DX_FILTER_LINEAR, 0xFF000000, nullptr, nullptr);
        if (!texture) Fail("sky.tga: no texture and no error");
        // 256 down to 1: nine levels.
        CheckTexture(*texture, "sky.tga", SkySize, SkySize, 9, D3DFMT_R5G6B5);
    } catch (const PlatformError& error) {
        CheckRefusal(error, t.Path());
    }
}

void loadAsGround(LoaderTarget& t) {
    try {
        auto texture = t.Helper().D3DXCreateTextureFromFile(t.Device(), t.Path());
        if (!texture) Fail("ground.tga: no texture and no error");
        // Powers of two within the device's 2048 x 2048, the whole chain, and
        // one of the two formats that keep the file's channels.
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        if (!isPowerOfTwo(desc.Width) || !isPowerOfTwo(desc.Height) || desc.Width > 2048 || desc.Height > 2048 ||
            (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8))
            Fail("ground.tga: level 0 is " + std::to_string(desc.Width) + " x " + std::to_string(desc.Height) +
                 " in format " + std::to_string(desc.Format));
        CheckTexture(*texture, "ground.tga", desc.Width, desc.Height,
                     IDirect3DTexture8::FullChainLength(desc.Width, desc.Height), desc.Format);
    } catch (const PlatformError& error) {
        CheckRefusal(error, t.Path());
    }
}

} // namespace

extern const char* const HarnessFileName = "sky.tga";

void LoadInput(LoaderTarget& t) {
    loadAsSky(t);
    loadAsGround(t);
}
