// Our D3DX 8: the helper object with image loading, fonts and buffers, and the
// matrix and colour math. Failing calls throw PlatformError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;

constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

constexpr DWORD DT_TOP = 0x0;
constexpr DWORD DT_LEFT = 0x0;
constexpr DWORD DT_NOCLIP = 0x100;

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// A block of bytes written and read at an offset, bounds-checked.
class ID3DXBuffer {
public:
    explicit ID3DXBuffer(UINT size) : bytes_(size, 0) {}
    UINT GetBufferSize() const { return static_cast<UINT>(bytes_.size()); }
    void* GetBufferPointer() { return bytes_.data(); }

private:
    friend class D3DX8;
    std::vector<uint8_t> bytes_;
};

struct FontFace; // FreeType face, glyph cache: private to the font code

// A font made from a logical font, drawing into a device's render target.
class ID3DXFont {
public:
    ID3DXFont(std::shared_ptr<IDirect3DDevice8> device, std::unique_ptr<FontFace> face);
    ~ID3DXFont();

    // Draws text in the rectangle (format 0: top-left, clipped to the rectangle)
    // in the colour, blended by glyph coverage times the colour's alpha. Leaves
    // the device's states as they were. Returns the height of the drawn text.
    int DrawText(const std::string& text, const RECT& rect, DWORD format, D3DCOLOR color);

    // The face that was resolved for the logical font (for diagnostics and tests).
    std::string ResolvedFamily() const;
    int PixelHeight() const; // the em in pixels: 16 for 12 points at 96 dpi
    // Glyphs rasterized so far; each is rasterized once and kept.
    std::size_t RasterizedGlyphCount() const;

private:
    std::shared_ptr<IDirect3DDevice8> device_;
    std::unique_ptr<FontFace> face_;
};

// The helper object. The buffer operations take no device to find a call log
// through, so a test that records them gives the helper its own log (the
// program makes it without one).
class D3DX8 {
public:
    D3DX8();
    explicit D3DX8(std::shared_ptr<CallLog> log);
    ~D3DX8();

    std::shared_ptr<ID3DXFont> D3DXCreateFont(const std::shared_ptr<IDirect3DDevice8>& device, HFONT font);

    // The loader's defaults: the file's size rounded up to powers of two, a full
    // mip chain, a format that keeps the file's channels, triangle filtering.
    std::shared_ptr<IDirect3DTexture8> D3DXCreateTextureFromFile(const std::shared_ptr<IDirect3DDevice8>& device,
                                                                 const std::string& file);

    std::shared_ptr<IDirect3DTexture8> D3DXCreateTextureFromFileEx(
        const std::shared_ptr<IDirect3DDevice8>& device, const std::string& file, UINT width, UINT height,
        UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
        D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette);

    std::shared_ptr<ID3DXBuffer> D3DXCreateBuffer(UINT size);
    // count items of itemSize bytes at offset; refused when they do not fit.
    void BufferSetData(ID3DXBuffer& buffer, UINT offset, UINT itemSize, UINT count, const void* data);
    void BufferGetData(const ID3DXBuffer& buffer, UINT offset, UINT itemSize, UINT count, void* data);

private:
    std::shared_ptr<CallLog> log_;  // the buffer operations' record, if any
    UINT buffersMade_ = 0;          // names the buffers in the log: "buffer 1", ...
};

// fontconfig's configuration for the process, loaded once, quietly, and kept;
// D3DXCreateFont matches in it. Before loading, the file fontconfig would read
// (FONTCONFIG_FILE, found as fontconfig finds it: as given when absolute, else
// in FONTCONFIG_PATH's directories and then /etc/fonts; or fonts.conf there)
// must be a regular file of at most 1 MB; then the load is tried in a child
// with a deadline and a memory cap, since any file it includes, any font
// directory, ~/.config/fontconfig or ~/.fonts.conf may be a FIFO or a device
// (platform/d3dx/font_configuration.h). Throws PlatformError, with the reason
// D3DXCreateFont gives, when a file is refused, when fontconfig cannot load
// its configuration in time or in memory, or when it offers no scalable font
// at all. The program calls it before it takes the display, with the stop
// requests it keeps (StopSignals::PendingSignal): one that arrives while the
// load is waited for ends the program at once by its signal. fontconfig's
// own messages never reach standard error.
void PrepareFontConfiguration(int (*pendingStop)() = nullptr);

// ---- math: single precision, one rounding per operation -------------------------
D3DMATRIX* D3DXMatrixIdentity(D3DMATRIX* out);
D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);
D3DMATRIX* D3DXMatrixLookAtLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up);
D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* out, float fovY, float aspect, float zNear, float zFar);
// c1 + s × (c2 − c1) per component, s not clamped.
D3DCOLORVALUE* D3DXColorLerp(D3DCOLORVALUE* out, const D3DCOLORVALUE* c1, const D3DCOLORVALUE* c2, float s);
// The ARGB word of four integer components; each is saturated to 0..255 first,
// so a component just outside the range never bleeds into its neighbour.
D3DCOLOR D3DColorARGB(int32_t a, int32_t r, int32_t g, int32_t b);
