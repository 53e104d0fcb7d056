// Our software Direct3D 8: the root object, the Direct3D object, the device,
// its surfaces and textures. Every failing call throws PlatformError with a
// number in the platform's style and a one-line description.
//
// Objects are held by std::shared_ptr, the way the platform counts references:
// the device keeps the textures that are set on it alive, and releasing a
// field is resetting its pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/call_log.h"
#include "platform/d3d8/d3d8types.h"

class IDirect3D8;
class IDirect3DDevice8;
class IDirect3DTexture8;
struct DeviceState;

// What a device's frame memory did (frame_memory.h), counted for the tests.
struct FrameMemoryCounts {
    uint64_t taken = 0;  // clears and draws taken from memory instead of made at once
    uint64_t remade = 0; // of those, made after all: a later one differed, or their pixels were needed first
    uint64_t kept = 0;   // pictures kept
};

// What an adapter offers. The default is a capable software adapter; tests and
// tools change it to see how the program copes with smaller ones.
struct D3DADAPTER_DESCRIPTION {
    D3DCAPS8 Caps{D3DDEVTYPE_HAL, 0, 2048, 2048, 0xFFFFF, 64.0f};
    bool AcceptsD16DepthBuffer = true;
    std::string Description = "Lumivane software rasterizer";
    // The pixel path the device draws with, by name: "plain", "sse2", "avx2" or "neon".
    // Empty: the one LUMIVANE_PIXEL_PATH names, or the fastest this processor
    // runs when that is unset. The pictures are the same bit for bit on every
    // path; tests compare them.
    std::string PixelPath;
    // When set, every call on the objects made from this adapter is recorded
    // here (call_log.h); tests set it.
    std::shared_ptr<CallLog> Log;
    // Whether its devices remember the unchanging beginning of their frames
    // instead of drawing it again (frame_memory.h). The pictures are the same
    // either way; tests compare them, and the benchmarks of the drawing itself
    // turn it off.
    bool RemembersFrames = true;
    // When set, the devices count here what their frame memory did; tests set it.
    std::shared_ptr<FrameMemoryCounts> MemoryCounts;
};

// The tallest texture of this size that the device makes: MaxTextureHeight,
// except that a square texture is bounded by MaxTextureWidth on both sides.
// So an adapter whose height limit is below its width limit still makes a
// square texture as wide as it allows. The texture loader sizes its textures
// by the same rule, so it never plans a texture the device refuses.
DWORD TextureHeightLimit(const D3DCAPS8& caps, UINT width, UINT height);

class IDirect3DSurface8;

// Told before a surface's pixels are reached from outside the device (a lock;
// for the back buffer any read too), so that whoever still owes pixels drawn
// into it, or drawn from it, settles them first.
class SurfaceWatch {
public:
    virtual void BeforeAccess(const IDirect3DSurface8& surface) = 0;

protected:
    ~SurfaceWatch() = default;
};

// One 2-D array of pixels in one format: a texture level, or the back buffer.
class IDirect3DSurface8 {
public:
    IDirect3DSurface8(D3DFORMAT format, UINT width, UINT height, DWORD usage, D3DPOOL pool,
                      D3DRESOURCETYPE type, const void* owner);
    virtual ~IDirect3DSurface8() = default;
    IDirect3DSurface8(const IDirect3DSurface8&) = delete;
    IDirect3DSurface8& operator=(const IDirect3DSurface8&) = delete;

    void GetDesc(D3DSURFACE_DESC* desc) const;
    // The whole surface, or the part that rect names. A surface is locked once at a time.
    void LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    void UnlockRect();

    // Direct access for the device and the helpers that draw into it.
    D3DFORMAT Format() const { return format_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    UINT Pitch() const { return pitch_; } // bytes
    // The pixels as they stand.
    uint8_t* Bits() {
        Settle();
        return bits_.data();
    }
    const uint8_t* Bits() const {
        Settle();
        return bits_.data();
    }
    bool IsLocked() const { return locked_; }
    // Grows by one at every unlock, so that a derived copy can tell it is stale.
    uint64_t Generation() const { return generation_; }
    // Names what the pixels hold: a number taken from one count for the whole
    // process when the surface is made and again at every lock, unlock and
    // exchange, so no two surfaces, and no two contents of one, share it (a
    // surface made where a released one lay has another).
    uint64_t ContentStamp() const { return stamp_; }
    const void* Owner() const { return owner_; }
    // Who is told before the pixels are reached (SurfaceWatch); one at a time.
    void Watch(std::weak_ptr<SurfaceWatch> watch) { watch_ = std::move(watch); }

    static UINT BytesPerPixel(D3DFORMAT format);

protected:
    // Writes whatever the pixels still owe; every way to them from outside
    // (Bits, LockRect) calls it first. A plain surface owes nothing; the
    // device's back buffer (back_buffer.h) may owe a clear.
    virtual void Settle() const {}
    // The pixels as stored, owed or not. Settling changes what they hold,
    // never what they read as, so they are reachable from const.
    uint8_t* StoredBits() const { return bits_.data(); }
    // Trades the pixels for other's, a vector of the same size, and counts
    // it as a change (Generation).
    void SwapBits(std::vector<uint8_t>& other);
    // Tells the watch, if any, that the pixels are about to be reached.
    void TellWatch() const {
        if (auto watch = watch_.lock()) watch->BeforeAccess(*this);
    }

private:
    D3DFORMAT format_;
    UINT width_;
    UINT height_;
    UINT pitch_;
    DWORD usage_;
    D3DPOOL pool_;
    D3DRESOURCETYPE type_;
    const void* owner_;
    bool locked_ = false;
    uint64_t generation_ = 0;
    uint64_t stamp_;
    std::weak_ptr<SurfaceWatch> watch_;
    mutable std::vector<uint8_t> bits_;
};

// A texture: a chain of levels, each half the size of the one before.
class IDirect3DTexture8 {
public:
    // levels 0 means the full chain down to 1 × 1.
    IDirect3DTexture8(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                      const void* owner);

    UINT GetLevelCount() const { return static_cast<UINT>(levels_.size()); }
    void GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    void LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    void UnlockRect(UINT level);
    std::shared_ptr<IDirect3DSurface8> GetSurfaceLevel(UINT level);

    // For the device's sampler.
    const IDirect3DSurface8& Level(UINT level) const { return *levels_.at(level); }
    const void* Owner() const { return owner_; }
    // Sets the watch of every level (IDirect3DSurface8::Watch).
    void Watch(const std::weak_ptr<SurfaceWatch>& watch);

    static UINT FullChainLength(UINT width, UINT height);

private:
    IDirect3DSurface8& checkedLevel(UINT level, const char* operation) const;
    const void* owner_;
    std::vector<std::shared_ptr<IDirect3DSurface8>> levels_;
};

// The device: render state, transforms, a 16-bit back buffer (and depth buffer),
// and the draws. It presents into the window it was created for.
class IDirect3DDevice8 : public std::enable_shared_from_this<IDirect3DDevice8> {
public:
    IDirect3DDevice8(const D3DADAPTER_DESCRIPTION& adapter, HWND focusWindow, DWORD behaviorFlags,
                     const D3DPRESENT_PARAMETERS& parameters);
    ~IDirect3DDevice8(); // gives the display back when it was full screen
    IDirect3DDevice8(const IDirect3DDevice8&) = delete;
    IDirect3DDevice8& operator=(const IDirect3DDevice8&) = delete;

    void SetVertexShader(DWORD fvf);
    DWORD GetVertexShader() const;
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    DWORD GetRenderState(D3DRENDERSTATETYPE state) const;
    void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    DWORD GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    void SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    void GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) const;
    void SetTexture(DWORD stage, std::shared_ptr<IDirect3DTexture8> texture);
    std::shared_ptr<IDirect3DTexture8> GetTexture(DWORD stage) const;

    void Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    void BeginScene();
    void EndScene();
    void DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT stride);
    // The same draw, told how many vertices the array holds: a count that needs
    // more vertices than that is refused instead of read past the array.
    void DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT stride,
                         UINT vertexCount);
    void Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void* dirtyRegion);

    void GetDeviceCaps(D3DCAPS8* caps) const;
    std::shared_ptr<IDirect3DTexture8> CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                                     D3DFORMAT format, D3DPOOL pool);
    // The render target, for helpers that draw into it directly (the font).
    std::shared_ptr<IDirect3DSurface8> GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type);
    // The last presented picture, R5G6B5, row by row, BackBufferWidth pixels a row.
    std::vector<uint16_t> FrontBuffer() const;
    // The depth buffer, or empty when the device has none.
    const std::vector<uint16_t>& DepthBuffer() const;
    const D3DPRESENT_PARAMETERS& PresentationParameters() const;
    // The adapter's call log, or null.
    CallLog* Log() const;

private:
    std::unique_ptr<DeviceState> state_;
};

class IDirect3D8 {
public:
    explicit IDirect3D8(D3DADAPTER_DESCRIPTION adapter);
    ~IDirect3D8();
    IDirect3D8(const IDirect3D8&) = delete;
    IDirect3D8& operator=(const IDirect3D8&) = delete;

    UINT GetAdapterCount() const { return 1; }
    // Returns D3D_OK when the format can be used as asked, D3DERR_NOTAVAILABLE
    // otherwise; it never throws for a format it does not offer.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) const;
    void GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) const;
    std::shared_ptr<IDirect3DDevice8> CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                                   DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters);

private:
    D3DADAPTER_DESCRIPTION adapter_;
};

// The library's root object.
class DirectX8 {
public:
    explicit DirectX8(D3DADAPTER_DESCRIPTION adapter = {}) : adapter_(std::move(adapter)) {
        CallLog::Call call(adapter_.Log.get(), "DirectX8");
    }
    ~DirectX8() { CallLog::Call call(adapter_.Log.get(), "Release", CallLog::Word{"DirectX8"}); }
    DirectX8(const DirectX8&) = delete;
    DirectX8& operator=(const DirectX8&) = delete;
    std::shared_ptr<IDirect3D8> Direct3DCreate8() const {
        CallLog::Call call(adapter_.Log.get(), "Direct3DCreate8");
        return std::make_shared<IDirect3D8>(adapter_);
    }

private:
    D3DADAPTER_DESCRIPTION adapter_;
};
