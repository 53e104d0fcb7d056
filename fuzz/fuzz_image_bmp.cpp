// libFuzzer harness: each input is a "particle.bmp", loaded the way the
// program loads its particle texture (32 x 32, a full mip chain, A1R5G5B5,
// bilinear filtering, magenta as the colour key). A bad file must be refused
// with the platform's error; a file that loads must give the texture asked.
#include <cstddef>
#include <cstdint>

#include "fuzz/loader_target.h"

extern const char* const HarnessFileName = "particle.bmp";

void LoadInput(LoaderTarget& t) {
    try {
        auto texture = t.Helper().D3DXCreateTextureFromFileEx(
            t.Device(), t.Path(), 32, 32, D3DX_DEFAULT, 0, D3DFMT_A1R5G5B5, D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR,
            D3DX_FILTER_LINEAR, 0xFFFF00FF, nullptr, nullptr);
        if (!texture) Fail("particle.bmp: no texture and no error");
        // 32 down to 1: six levels.
        CheckTexture(*texture, "particle.bmp", 32, 32, 6, D3DFMT_A1R5G5B5);
    } catch (const PlatformError& error) {
        CheckRefusal(error, t.Path());
    }
}
