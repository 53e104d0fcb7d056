// The surface path: our kernels into SDL's window surface.
#include "platform/window/present/surface_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace present {

SurfacePresenter::SurfacePresenter(SDL_Window* window, Kernels kernels) : window_(window), kernels_(kernels) {
    // SDL's Wayland driver has no framebuffer of its own: there the texture
    // is the only window surface SDL has (SDL decides once, at the first).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "wayland") == 0) return;
    // Over a variable the user set too: an accelerated window surface is a
    // texture of a GL renderer, the very stack this path exists to avoid.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
}

SDL_Surface* SurfacePresenter::surface() {
    // SDL makes a new surface when the window's size changes; asking each
    // time costs nothing while the old one is valid.
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr)
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: no window surface: " + SdlReason());
    return s;
}

void SurfacePresenter::Clear(int, int) {
    SDL_Surface* s = surface();
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    barsFor_ = s;
    barsWidth_ = s->w;
    barsHeight_ = s->h;
    pictureWidth_ = 0;
    pictureHeight_ = 0;
    show();
}

namespace {

// The target positions whose filter reads any of the source positions
// first..last − 1: a target reads its tap's index and the one after, so
// those whose index lies in first − 1..last − 1 (the taps only move on).
void reach(const std::vector<picture::Tap>& taps, int first, int last, int& from, int& to) {
    const auto below = [](const picture::Tap& tap, int index) { return tap.index < index; };
    from = static_cast<int>(std::lower_bound(taps.begin(), taps.end(), first - 1, below) - taps.begin());
    to = static_cast<int>(std::lower_bound(taps.begin(), taps.end(), last, below) - taps.begin());
}

// taps[from..to − 1] with their indices counted from the first one's; the
// source pixels they read, from that one on.
int tapsFrom(const std::vector<picture::Tap>& taps, int from, int to, int sourceSize, std::vector<picture::Tap>& out) {
    const int origin = taps[static_cast<size_t>(from)].index;
    out.clear();
    for (int t = from; t < to; ++t) out.push_back({taps[static_cast<size_t>(t)].index - origin, taps[static_cast<size_t>(t)].weight});
    return std::min(sourceSize, taps[static_cast<size_t>(to - 1)].index + 2) - origin;
}

} // namespace

void SurfacePresenter::Draw(const Picture& picture, const Changed& changed) {
    const int width = picture.width;
    const int height = picture.height;
    SDL_Surface* s = surface();
    const SDL_PixelFormat* format = s->format;
    // 8-bit channels in 32-bit pixels, whatever their order, are written
    // directly; any other format gets ARGB words that SDL converts.
    const bool direct = format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
    const Layout32 layout = direct ? Layout32{format->Rshift, format->Gshift, format->Bshift, format->Amask}
                                   : Layout32{16, 8, 0, 0xFF000000u};
    const bool scaled = s->w != width || s->h != height;
    const Placement place = scaled ? picture::Letterbox(width, height, s->w, s->h) : Placement{0, 0, width, height};
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot lock the window surface: " + SdlReason());
    // Bars: black once for each surface and picture size; then the whole
    // picture is drawn, whatever changed.
    bool whole = changed.whole;
    if (s != barsFor_ || s->w != barsWidth_ || s->h != barsHeight_ || width != pictureWidth_ ||
        height != pictureHeight_) {
        SDL_FillRect(s, nullptr, SDL_MapRGB(format, 0, 0, 0));
        barsFor_ = s;
        barsWidth_ = s->w;
        barsHeight_ = s->h;
        pictureWidth_ = width;
        pictureHeight_ = height;
        xTaps_ = picture::LinearTaps(width, place.width);
        yTaps_ = picture::LinearTaps(height, place.height);
        whole = true;
    }
    placed_ = place;
    showsWhole_ = whole;
    shown_.clear();
    if (place.width > 0 && place.height > 0) {
        Target target{static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(place.y) * s->pitch +
                          place.x * format->BytesPerPixel,
                      s->pitch, direct, layout};
        if (!direct) {
            scaled_.resize(static_cast<size_t>(place.width) * place.height);
            target.at = reinterpret_cast<uint8_t*>(scaled_.data());
            target.pitch = place.width * 4;
        }
        if (whole) {
            drawBox(picture, Rect{0, 0, width, height}, scaled, target, s);
        } else {
            for (const Rect& box : changed.rects) drawBox(picture, box, scaled, target, s);
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

void SurfacePresenter::drawBox(const Picture& picture, const Rect& box, bool scaled, const Target& target,
                               SDL_Surface* s) {
    const int width = picture.width;
    const uint16_t* pixels = picture.pixels + static_cast<size_t>(box.y) * picture.pitch + box.x;
    // The box on the placed picture: itself, or every target pixel that reads it.
    Rect out = box;
    if (!scaled) {
        kernels_.convert(pixels, box.width, box.height, picture.pitch,
                         target.at + static_cast<size_t>(box.y) * target.pitch + static_cast<size_t>(box.x) * 4,
                         target.pitch, target.layout);
    } else {
        // The conversion is kept whole from picture to picture; the box is converted into it.
        converted_.resize(static_cast<size_t>(width) * picture.height);
        auto* argb = reinterpret_cast<uint8_t*>(converted_.data());
        const size_t argbPitch = static_cast<size_t>(width) * 4;
        kernels_.convert(pixels, box.width, box.height, picture.pitch,
                         argb + box.y * argbPitch + static_cast<size_t>(box.x) * 4, static_cast<int>(argbPitch),
                         target.layout);
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        reach(xTaps_, box.x, box.x + box.width, x0, x1);
        reach(yTaps_, box.y, box.y + box.height, y0, y1);
        if (x0 >= x1 || y0 >= y1) return; // no target pixel reads it
        const int columns = tapsFrom(xTaps_, x0, x1, width, boxXTaps_);
        tapsFrom(yTaps_, y0, y1, picture.height, boxYTaps_);
        const size_t firstRow = static_cast<size_t>(yTaps_[static_cast<size_t>(y0)].index);
        const size_t firstColumn = static_cast<size_t>(xTaps_[static_cast<size_t>(x0)].index);
        kernels_.scale(argb + firstRow * argbPitch + firstColumn * 4, columns, static_cast<int>(argbPitch),
                       target.at + static_cast<size_t>(y0) * target.pitch + static_cast<size_t>(x0) * 4, target.pitch,
                       boxXTaps_, boxYTaps_, scratch_);
        out = Rect{x0, y0, x1 - x0, y1 - y0};
    }
    if (!target.direct) {
        const size_t at = static_cast<size_t>(placed_.y + out.y) * s->pitch +
                          static_cast<size_t>(placed_.x + out.x) * s->format->BytesPerPixel;
        SDL_ConvertPixels(out.width, out.height, SDL_PIXELFORMAT_ARGB8888,
                          scaled_.data() + static_cast<size_t>(out.y) * placed_.width + out.x, placed_.width * 4,
                          s->format->format, static_cast<uint8_t*>(s->pixels) + at, s->pitch);
    }
    shown_.push_back({placed_.x + out.x, placed_.y + out.y, out.width, out.height});
}

void SurfacePresenter::Show(bool, const WaitInterrupted&) {
    if (showsWhole_) {
        show();
        return;
    }
    // The changed rectangles alone (on X11 one shared-memory image each); none when nothing changed.
    std::vector<SDL_Rect> rects;
    rects.reserve(shown_.size());
    for (const Rect& r : shown_) rects.push_back({r.x, r.y, r.width, r.height});
    if (SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) != 0)
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot show the picture: " + SdlReason());
}

void SurfacePresenter::show() {
    if (SDL_UpdateWindowSurface(window_) != 0)
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot show the picture: " + SdlReason());
}

} // namespace present
