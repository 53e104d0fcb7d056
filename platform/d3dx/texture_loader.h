// The steps of D3DXCreateTextureFromFileEx between the decoded file and the
// device's texture, each on its own so that it can be checked on its own.
#pragma once

#include "platform/d3dx/d3dx8.h"
#include "platform/d3dx/image_file.h"

// What to create, with every default resolved.
struct TexturePlan {
    UINT width = 0;
    UINT height = 0;
    UINT levels = 0; // never 0: the full chain is counted out
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD filter = D3DX_FILTER_TRIANGLE;
    DWORD mipFilter = D3DX_FILTER_TRIANGLE;
};

// Resolves the caller's arguments against the image and the device:
// width/height 0 or D3DX_DEFAULT = the image's size rounded up to a power of
// two; a side beyond the device's largest is cut to the largest power of two
// it allows, and a square is cut as a whole by the width limit (the device's
// TextureHeightLimit); mipLevels 0 or D3DX_DEFAULT = the full chain (more than the full
// chain is cut to it); format D3DFMT_UNKNOWN = X8R8G8B8, or A8R8G8B8 for an
// image with alpha; filter and mip filter D3DX_DEFAULT = triangle.
// Throws PlatformError(D3DERR_INVALIDCALL, "<operation>: ...") for a format
// or filter the loader does not know, or a device that allows no texture.
TexturePlan planTexture(const char* operation, UINT imageWidth, UINT imageHeight, bool imageHasAlpha,
                        const D3DCAPS8& caps, UINT width, UINT height, UINT mipLevels, D3DFORMAT format,
                        DWORD filter, DWORD mipFilter);

// Every pixel equal to the key (an A8R8G8B8 word) becomes transparent black
// 0x00000000. A key of 0 changes nothing.
void applyColorKey(SourceImage& image, D3DCOLOR key);

// Fills every level of the texture: level 0 from the image with the filter,
// each further level from the one above with the mip filter, each stored in
// the texture's format through its level locks. The image's pixels are freed
// as soon as level 0 is made.
void fillTexture(IDirect3DTexture8& texture, SourceImage& image, DWORD filter, DWORD mipFilter);
