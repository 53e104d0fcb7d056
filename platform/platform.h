// The small vocabulary every piece of the platform shares: the Windows-style
// integer types, rectangles, the one error type that a failing platform call
// throws, the device-window interface (the role of HWND) and the logical font
// (the role of HFONT).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using HRESULT = int32_t;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Result codes in the platform's style: severity bit, facility 0x876, code.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);
constexpr HRESULT D3DXERR_FILENOTFOUND = static_cast<HRESULT>(0x88760B5Au); // file missing or unreadable

// A failing platform call throws this: a number in the platform's style and a
// one-line description that says what was wrong.
class PlatformError : public std::runtime_error {
public:
    PlatformError(HRESULT number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    HRESULT Number() const noexcept { return number_; }
    std::string Description() const { return what(); }

private:
    HRESULT number_;
};

// Refuses a call whose arguments or state the platform does not accept.
[[noreturn]] inline void invalidCall(const std::string& what) { throw PlatformError(D3DERR_INVALIDCALL, what); }

// The window a device presents into. The SDL2 window implements it for people;
// the headless window keeps the last picture in memory for tests and tools.
class DeviceWindow {
public:
    virtual ~DeviceWindow() = default;
    // The device takes (or gives back) the display for a full-screen mode.
    virtual void EnterFullScreen(UINT width, UINT height) = 0;
    virtual void LeaveFullScreen() = 0;
    // Shows one R5G6B5 picture. pitch is in pixels. waitForRetrace asks for a
    // present synchronised with the display where the window supports it.
    virtual void PresentPicture(const uint16_t* pixels, UINT width, UINT height, UINT pitch,
                                bool waitForRetrace) = 0;
};
using HWND = DeviceWindow*;

// A logical font: a face name and a size in points. The runtime makes it;
// D3DX turns it into a drawable font.
struct LogicalFont {
    std::string FaceName;
    float PointSize = 0.0f;
};
using HFONT = const LogicalFont*;

// The font object that owns a handle, as the runtime hands it out.
class StdFont {
public:
    StdFont(std::string faceName, float pointSize) : font_{std::move(faceName), pointSize} {}
    HFONT hFont() const { return &font_; }
    const std::string& Name() const { return font_.FaceName; }
    float Size() const { return font_.PointSize; }

private:
    LogicalFont font_;
};
