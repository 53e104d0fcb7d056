// D3DXCreateTextureFromFile and D3DXCreateTextureFromFileEx: read the file,
// apply the colour key, settle the size, level count and format against the
// device, create the texture and fill its levels.
#include "platform/d3dx/texture_loader.h"

#include <algorithm>
#include <string>

#include "platform/d3dx/resample.h"
#include "platform/d3dx/texel_formats.h"

namespace {

// Zero and D3DX_DEFAULT both count as "not given" for sides and level counts. Filters do not pass
// through here: resolveFilter takes only D3DX_DEFAULT as a default.
bool isDefault(UINT value) { return value == 0 || value == D3DX_DEFAULT; }

// 300 gives 512, 256 stays 256 and 0 gives 1. The loop also stops at 2^31, because one more shift
// would wrap power to 0 and a larger value would then keep it looping forever.
UINT roundUpToPowerOfTwo(UINT value) {
    UINT power = 1;
    while (power < value && power < (1u << 31)) power <<= 1;
    return power;
}

// Comparing with limit / 2 before doubling keeps the shift from overflowing: for 3000 the last
// doubling is 1024 to 2048, since 2048 exceeds 1500.
UINT largestPowerOfTwoUpTo(UINT limit) {
    UINT power = 1;
    while (power <= limit / 2) power <<= 1;
    return power;
}

// The range test relies on the filter numbers from NONE to BOX being consecutive, so a value with
// higher flag bits added is refused as well.
DWORD resolveFilter(const char* operation, const char* which, DWORD filter) {
    if (filter == D3DX_DEFAULT) return D3DX_FILTER_TRIANGLE;
    if (filter < D3DX_FILTER_NONE || filter > D3DX_FILTER_BOX)
        invalidCall(std::string(operation) + ": " + which + " " + std::to_string(filter) + " is not supported");
    return filter;
}

UINT askedSide(UINT asked, UINT imageSide) { return isDefault(asked) ? roundUpToPowerOfTwo(imageSide) : asked; }

// A side that fits is kept even when it is no power of two: under a limit of 2048, 300 stays 300
// but 3000 becomes 2048.
UINT limitSide(const char* operation, const char* which, UINT side, DWORD deviceLimit) {
    if (deviceLimit == 0) invalidCall(std::string(operation) + ": the device allows no texture " + which);
    return side <= deviceLimit ? side : largestPowerOfTwoUpTo(deviceLimit);
}

// Unlocks the level however the filling ends.
class LevelLock {
public:
    // If LockRect throws, the object was never constructed, so the destructor does not run and
    // nothing is unlocked that was not locked.
    LevelLock(IDirect3DTexture8& texture, UINT level) : texture_(texture), level_(level) {
        texture_.LockRect(level_, &locked_, nullptr, 0);
    }
    ~LevelLock() { texture_.UnlockRect(level_); }
    // A copy would unlock the same level a second time.
    LevelLock(const LevelLock&) = delete;
    LevelLock& operator=(const LevelLock&) = delete;
    const D3DLOCKED_RECT& Locked() const { return locked_; }

private:
    IDirect3DTexture8& texture_;
    UINT level_;
    D3DLOCKED_RECT locked_{};
};

void storeLevel(IDirect3DTexture8& texture, UINT level, const FloatImage& image) {
    D3DSURFACE_DESC desc{};
    texture.GetLevelDesc(level, &desc);
    // storeTexels takes its loop bounds from the image alone, so a larger image would write past
    // the locked rows and a smaller one would leave texels unset.
    if (desc.Width != image.width || desc.Height != image.height)
        throw PlatformError(D3DERR_INVALIDCALL, "texture level " + std::to_string(level) + " is " +
                                                    std::to_string(desc.Width) + " x " + std::to_string(desc.Height) +
                                                    ", expected " + std::to_string(image.width) + " x " +
                                                    std::to_string(image.height));
    if (!isLoaderFormat(desc.Format))
        throw PlatformError(D3DERR_INVALIDCALL, "texture format " + std::to_string(desc.Format) +
                                                    " is not one the loader writes");
    LevelLock lock(texture, level);
    storeTexels(image, desc.Format, static_cast<uint8_t*>(lock.Locked().pBits), lock.Locked().Pitch);
}

void checkFormat(const char* operation, D3DFORMAT format) {
    if (format != D3DFMT_UNKNOWN && !isLoaderFormat(format))
        invalidCall(std::string(operation) + ": format " + std::to_string(format) + " is not a texture format the loader writes");
}

} // namespace

TexturePlan planTexture(const char* operation, UINT imageWidth, UINT imageHeight, bool imageHasAlpha,
                        const D3DCAPS8& caps, UINT width, UINT height, UINT mipLevels, D3DFORMAT format,
                        DWORD filter, DWORD mipFilter) {
    checkFormat(operation, format);
    TexturePlan plan;
    plan.filter = resolveFilter(operation, "filter", filter);
    plan.mipFilter = resolveFilter(operation, "mip filter", mipFilter);
    // A square stays square, both sides bounded by the width limit, as the
    // device bounds square textures; other sizes meet each side's own limit.
    const UINT wide = askedSide(width, imageWidth);
    const UINT high = askedSide(height, imageHeight);
    plan.width = limitSide(operation, "width", wide, caps.MaxTextureWidth);
    // The test for a square uses the sides before limiting. With a width limit of 2048, 4096 x
    // 2048 would look square afterwards, yet its height must still meet its own limit.
    plan.height = wide == high ? plan.width
                               : limitSide(operation, "height", high, TextureHeightLimit(caps, wide, high));
    // Counted from the limited sides, because a texture that was cut has a shorter chain.
    const UINT fullChain = IDirect3DTexture8::FullChainLength(plan.width, plan.height);
    plan.levels = isDefault(mipLevels) ? fullChain : std::min(mipLevels, fullChain);
    plan.format = format != D3DFMT_UNKNOWN ? format : imageHasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return plan;
}

void applyColorKey(SourceImage& image, D3DCOLOR key) {
    if (key == 0) return;
    // The whole word is compared, alpha included, so the key 0xFF000000 matches opaque black but
    // not a half-transparent black.
    for (uint32_t& pixel : image.pixels)
        if (pixel == key) pixel = 0;
}

void fillTexture(IDirect3DTexture8& texture, SourceImage& image, DWORD filter, DWORD mipFilter) {
    D3DSURFACE_DESC top{};
    texture.GetLevelDesc(0, &top);
    FloatImage level = resampleImage(image, top.Width, top.Height, filter);
    image.pixels.clear(); // the file's picture is no longer needed: free it before the chain
    storeLevel(texture, 0, level);
    for (UINT i = 1; i < texture.GetLevelCount(); ++i) {
        // The shift reaches 0 on the shorter side first: at level 8, 512 x 128 would be 2 x 0,
        // hence the floor of 1. Each level is made from the floats of the one above, not from its
        // stored texels, so rounding to the texture's format does not build up down the chain.
        level = resampleImage(level, std::max(1u, top.Width >> i), std::max(1u, top.Height >> i), mipFilter);
        storeLevel(texture, i, level);
    }
}

std::shared_ptr<IDirect3DTexture8> D3DX8::D3DXCreateTextureFromFileEx(
    const std::shared_ptr<IDirect3DDevice8>& device, const std::string& file, UINT width, UINT height,
    UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
    D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette /* the loader makes no paletted textures */) {
    constexpr const char* operation = "D3DXCreateTextureFromFileEx";
    // A null device gives a null log, so the call object can be built before the device check.
    CallLog* log = device ? device->Log() : nullptr;
    CallLog::Call call(log, operation, static_cast<const void*>(device.get()), file, width, height, mipLevels, usage,
                       format, pool, filter, mipFilter, colorKey, static_cast<const void*>(sourceInfo),
                       static_cast<const void*>(palette));
    if (!device) invalidCall(std::string(operation) + ": the device is null");
    // Bad arguments are refused before the file is read.
    checkFormat(operation, format);
    // The results are dropped here; planTexture resolves both filters again for the plan.
    resolveFilter(operation, "filter", filter);
    resolveFilter(operation, "mip filter", mipFilter);

    SourceImage image = readImageFile(file);
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    const TexturePlan plan = planTexture(operation, image.width, image.height, image.hasAlpha, caps, width, height,
                                         mipLevels, format, filter, mipFilter);
    // Describes the picture in the file, before any resizing or colour key.
    if (sourceInfo)
        *sourceInfo = D3DXIMAGE_INFO{image.width, image.height, 1, 1,
                                     image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8};
    // Must come before resampling, which blends neighbouring pixels so that keyed ones would no
    // longer equal the key.
    applyColorKey(image, colorKey);

    auto texture = device->CreateTexture(plan.width, plan.height, plan.levels, usage, plan.format, pool);
    if (!texture) invalidCall(std::string(operation) + ": the device made no texture");
    try {
        // Only a failed allocation is translated; a PlatformError from storeLevel passes through
        // unchanged. Either way the shared pointer gives up the half-filled texture.
        fillTexture(*texture, image, plan.filter, plan.mipFilter);
    } catch (const std::bad_alloc&) {
        throw PlatformError(E_OUTOFMEMORY, std::string(operation) + ": out of memory filling " + file);
    }
    // The texture shows in later calls (SetTexture) by the file it was loaded from.
    if (log) log->Name(texture.get(), file);
    return texture;
}

std::shared_ptr<IDirect3DTexture8> D3DX8::D3DXCreateTextureFromFile(const std::shared_ptr<IDirect3DDevice8>& device,
                                                                     const std::string& file) {
    CallLog::Call call(device ? device->Log() : nullptr, "D3DXCreateTextureFromFile",
                       static_cast<const void*>(device.get()), file);
    // The final 0 before the null pointers is the colour key, which turns keying off. A null
    // device is refused inside this call.
    return D3DXCreateTextureFromFileEx(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                       D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr);
}
