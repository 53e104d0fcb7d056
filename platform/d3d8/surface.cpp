// Surfaces and textures: plain pixel storage in one of the formats the device
// knows, locked whole or in part by whoever fills them.
#include <algorithm>
#include <atomic>
#include <string>

#include "platform/d3d8/d3d8.h"

namespace {

// The largest side any surface may have; far beyond any caps, small enough that
// a byte count cannot overflow.
constexpr UINT MaxSurfaceSide = 16384;

// The one count every content stamp is taken from.
uint64_t nextStamp() {
    // The counter is atomic, so surfaces created or filled on different threads still draw
    // distinct stamps. Relaxed order is enough, because only the uniqueness of the number matters
    // and no other memory is published through it. The first stamp handed out is 1.
    static std::atomic<uint64_t> count{0};
    return count.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

UINT IDirect3DSurface8::BytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_D16:
        return 2;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    default:
        // Zero doubles as the answer for an unsupported format; both constructors test for it
        // before they multiply by the result.
        return 0;
    }
}

IDirect3DSurface8::IDirect3DSurface8(D3DFORMAT format, UINT width, UINT height, DWORD usage, D3DPOOL pool,
                                     D3DRESOURCETYPE type, const void* owner)
    : format_(format), width_(width), height_(height), pitch_(0), usage_(usage), pool_(pool), type_(type),
      owner_(owner), stamp_(nextStamp()) {
    const UINT bpp = BytesPerPixel(format);
    // Here and in the checks below, the code that follows relies on invalidCall not returning.
    if (bpp == 0) invalidCall("CreateSurface: format " + std::to_string(format) + " is not supported");
    if (width == 0 || height == 0 || width > MaxSurfaceSide || height > MaxSurfaceSide)
        invalidCall("CreateSurface: size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is out of range");
    // Rows are packed without padding. At the limit, 16384 pixels of 4 bytes make a pitch of
    // 65536, and 16384 such rows make 2^30 bytes, which is why GetDesc can narrow the size to UINT
    // without loss.
    pitch_ = width * bpp;
    bits_.assign(static_cast<size_t>(pitch_) * height, 0);
}

void IDirect3DSurface8::GetDesc(D3DSURFACE_DESC* desc) const {
    if (!desc) invalidCall("GetDesc: the description pointer is null");
    *desc = D3DSURFACE_DESC{format_, type_, usage_, pool_, static_cast<UINT>(bits_.size()),
                            D3DMULTISAMPLE_NONE, width_, height_};
}

void IDirect3DSurface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD /*flags*/) {
    if (!locked) invalidCall("LockRect: the locked-rectangle pointer is null");
    if (locked_) invalidCall("LockRect: the surface is already locked");
    LONG left = 0, top = 0;
    if (rect) {
        // Right and bottom are exclusive, so right == width_ is allowed, while an empty rectangle
        // is refused. The sign tests must come first: once left >= 0 and right > left, right is
        // positive and its cast to UINT keeps its value.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > width_ || static_cast<UINT>(rect->bottom) > height_)
            invalidCall("LockRect: rectangle (" + std::to_string(rect->left) + ", " + std::to_string(rect->top) +
                        ") - (" + std::to_string(rect->right) + ", " + std::to_string(rect->bottom) +
                        ") is outside the " + std::to_string(width_) + " x " + std::to_string(height_) +
                        " surface");
        left = rect->left;
        top = rect->top;
    }
    // Both calls come before bits_.data() is read below, so if the buffer is exchanged during
    // them, the caller still gets a pointer into the current one.
    TellWatch();
    Settle();
    locked_ = true;
    // The stamp moves at the lock and again at the unlock, since the caller may write at any
    // moment between. The generation moves only at the unlock, so decodedLevel does not decode
    // again merely because a lock was taken.
    stamp_ = nextStamp();
    locked->Pitch = static_cast<int32_t>(pitch_);
    // The pitch handed out stays that of the whole surface, even for a partial lock. With 2-byte
    // pixels, width 64 and a rectangle starting at (10, 3), the pointer lies 3 × 128 + 10 × 2 =
    // 404 bytes in.
    locked->pBits = bits_.data() + static_cast<size_t>(top) * pitch_ + static_cast<size_t>(left) * BytesPerPixel(format_);
}

// Replaces all the pixels without copying: the caller's vector becomes the storage and receives
// the previous pixels in return. The sizes must match because pitch_ and height_ are left as they
// are. It counts as a change of content, just as an unlock does.
void IDirect3DSurface8::SwapBits(std::vector<uint8_t>& other) {
    if (other.size() != bits_.size()) invalidCall("SwapBits: the pixels are not the surface's size");
    bits_.swap(other);
    ++generation_;
    stamp_ = nextStamp();
}

void IDirect3DSurface8::UnlockRect() {
    if (!locked_) invalidCall("UnlockRect: the surface is not locked");
    locked_ = false;
    // This is what makes decodedLevel refresh its cached copy of the surface at the next lookup.
    ++generation_;
    stamp_ = nextStamp();
}

UINT IDirect3DTexture8::FullChainLength(UINT width, UINT height) {
    UINT side = std::max(width, height), levels = 1;
    // The longer side decides. For 640 x 480 the side goes 640, 320, 160, 80, 40, 20, 10, 5, 2, 1,
    // which is ten levels.
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

IDirect3DTexture8::IDirect3DTexture8(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, const void* owner)
    : owner_(owner) {
    // D16 needs its own test, since BytesPerPixel knows it as a valid surface format of 2 bytes.
    if (format == D3DFMT_D16 || IDirect3DSurface8::BytesPerPixel(format) == 0)
        invalidCall("CreateTexture: format " + std::to_string(format) + " is not a texture format");
    if (width == 0 || height == 0 || width > MaxSurfaceSide || height > MaxSurfaceSide)
        invalidCall("CreateTexture: size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is out of range");
    const UINT full = FullChainLength(width, height);
    // Zero asks for the whole chain, down to 1 x 1.
    if (levels == 0) levels = full;
    if (levels > full)
        invalidCall("CreateTexture: " + std::to_string(levels) + " levels asked, a " + std::to_string(width) +
                    " x " + std::to_string(height) + " texture has at most " + std::to_string(full));
    levels_.reserve(levels);
    for (UINT i = 0; i < levels; ++i) {
        // The shorter side reaches 1 first and is held there: level 3 of a 256 x 4 texture is 32 x
        // 1, where the plain shift would give a height of 0.
        levels_.push_back(std::make_shared<IDirect3DSurface8>(format, std::max(1u, width >> i),
                                                              std::max(1u, height >> i), usage, pool,
                                                              D3DRTYPE_TEXTURE, owner));
    }
}

// Every access by level number goes through this range check; operation only names the caller in
// the message.
IDirect3DSurface8& IDirect3DTexture8::checkedLevel(UINT level, const char* operation) const {
    if (level >= levels_.size())
        invalidCall(std::string(operation) + ": level " + std::to_string(level) + " does not exist (the texture has " +
                    std::to_string(levels_.size()) + ")");
    return *levels_[level];
}

void IDirect3DTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
    checkedLevel(level, "GetLevelDesc").GetDesc(desc);
}

void IDirect3DTexture8::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    checkedLevel(level, "LockRect").LockRect(locked, rect, flags);
}

void IDirect3DTexture8::UnlockRect(UINT level) { checkedLevel(level, "UnlockRect").UnlockRect(); }

void IDirect3DTexture8::Watch(const std::weak_ptr<SurfaceWatch>& watch) {
    for (const auto& level : levels_) level->Watch(watch);
}

std::shared_ptr<IDirect3DSurface8> IDirect3DTexture8::GetSurfaceLevel(UINT level) {
    // Called for its range check alone. The shared pointer is returned instead of the reference,
    // so the caller's surface stays alive even if the texture goes first.
    checkedLevel(level, "GetSurfaceLevel");
    return levels_[level];
}
