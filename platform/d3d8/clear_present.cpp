// Clear fills the colour and depth buffers (whole, or in rectangles clipped to
// the viewport; a whole colour clear is owed by the back buffer until read or
// overwritten); Present hands the back buffer's picture to the window, then
// makes it the front buffer: a flip exchanges the two, a copy copies it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/d3d8/pipeline.h"
#include "platform/rgb565.h"

namespace d3d8 {

namespace {

struct PixelRect {
    int x0, y0, x1, y1; // x1, y1 exclusive
};

// Every pixel of the rectangle is written, none read: what its rows owe
// there is dropped, the rest of them stays owed.
void fillRect(BackBuffer& target, const PixelRect& r, uint16_t value) {
    uint16_t* buffer = target.UnsettledPixels();
    const size_t pitch = target.Pitch() / 2;
    for (int y = r.y0; y < r.y1; ++y) {
        target.BeforeWrite(static_cast<UINT>(y), r.x0, r.x1, true);
        std::fill_n(buffer + static_cast<size_t>(y) * pitch + r.x0, r.x1 - r.x0, value);
    }
}

} // namespace

void clearTarget(DeviceState& s, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z) {
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        invalidCall("Clear: flags " + std::to_string(flags) + " hold bits that are not known");
    if (flags & D3DCLEAR_STENCIL) invalidCall("Clear: D3DCLEAR_STENCIL asked, but the device has no stencil buffer");
    if (flags == 0) invalidCall("Clear: no flags given; nothing to clear");
    if (count > 0 && !rects)
        invalidCall("Clear: " + std::to_string(count) + " rectangles announced, but the rectangle pointer is null");
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f))
        invalidCall("Clear: depth " + std::to_string(z) + " is outside 0 to 1");
    if ((flags & D3DCLEAR_TARGET) && s.backBuffer->IsLocked()) invalidCall("Clear: the back buffer is locked");

    const uint16_t colorValue = rgb565::fromArgb(color);
    const uint16_t depth = depthValue(z);
    const bool clearDepth = (flags & D3DCLEAR_ZBUFFER) && !s.depth.Empty();
    const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
    const bool whole = count == 0 || !rects;
    // A whole colour clear is owed, not written: the draws that then cover its
    // rows pixel for pixel without reading them spare writing it at all.
    if ((flags & D3DCLEAR_TARGET) && whole) {
        s.backBuffer->DeferFill(colorValue);
        flags &= ~static_cast<DWORD>(D3DCLEAR_TARGET);
    }

    auto clearOne = [&](const PixelRect& r) {
        if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
        if (flags & D3DCLEAR_TARGET) fillRect(*s.backBuffer, r, colorValue);
        if (clearDepth) s.depth.Fill(r.x0, r.y0, r.x1, r.y1, depth); // whole rows owed, not written
    };
    if (whole) {
        clearOne({0, 0, w, h});
        return;
    }
    for (DWORD i = 0; i < count; ++i) {
        const D3DRECT& r = rects[i];
        clearOne({std::clamp<LONG>(r.x1, 0, w), std::clamp<LONG>(r.y1, 0, h), std::clamp<LONG>(r.x2, 0, w),
                  std::clamp<LONG>(r.y2, 0, h)});
    }
}

void present(DeviceState& s, HWND target) {
    if (s.backBuffer->IsLocked()) invalidCall("Present: the back buffer is locked");
    const auto* pixels = reinterpret_cast<const uint16_t*>(s.backBuffer->Bits());
    const UINT pitch = s.backBuffer->Pitch() / 2;
    const UINT interval = s.parameters.FullScreen_PresentationInterval;
    const bool waitForRetrace =
        !s.parameters.Windowed && (interval == D3DPRESENT_INTERVAL_DEFAULT || interval == D3DPRESENT_INTERVAL_ONE);
    // The window takes its copy of the picture: the one copy a present makes.
    target->PresentPicture(pixels, s.width, s.height, pitch, waitForRetrace);
    // Then the back buffer becomes the front one. A flip (or a discard) trades
    // the two: the back buffer then holds the picture presented before this
    // one, as a chain of one back buffer does. A copy keeps the back buffer.
    if (s.parameters.SwapEffect == D3DSWAPEFFECT_COPY)
        std::memcpy(s.front.data(), pixels, s.front.size());
    else
        s.backBuffer->Exchange(s.front);
}

} // namespace d3d8
