// The surface path: our kernels into SDL's window surface.
#include "platform/window/present/surface_presenter.h"

#include <SDL.h>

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

void SurfacePresenter::Draw(const Picture& picture, const Changed&) {
    const uint16_t* pixels = picture.pixels;
    const int width = picture.width;
    const int height = picture.height;
    const int pitch = picture.pitch;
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
    // Bars: black once for each surface and picture size.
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
    }
    placed_ = place;
    uint8_t* at = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(place.y) * s->pitch + place.x * format->BytesPerPixel;
    if (place.width > 0 && place.height > 0) {
        uint8_t* target = at;
        int targetPitch = s->pitch;
        if (!direct) {
            scaled_.resize(static_cast<size_t>(place.width) * place.height);
            target = reinterpret_cast<uint8_t*>(scaled_.data());
            targetPitch = place.width * 4;
        }
        if (!scaled) {
            kernels_.convert(pixels, width, height, pitch, target, targetPitch, layout);
        } else {
            converted_.resize(static_cast<size_t>(width) * height);
            auto* argb = reinterpret_cast<uint8_t*>(converted_.data());
            kernels_.convert(pixels, width, height, pitch, argb, width * 4, layout);
            kernels_.scale(argb, width, width * 4, target, targetPitch, xTaps_, yTaps_, scratch_);
        }
        if (!direct) {
            SDL_ConvertPixels(place.width, place.height, SDL_PIXELFORMAT_ARGB8888, scaled_.data(), place.width * 4,
                              format->format, at, s->pitch);
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

void SurfacePresenter::Show(bool, const WaitInterrupted&) { show(); }

void SurfacePresenter::show() {
    if (SDL_UpdateWindowSurface(window_) != 0)
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot show the picture: " + SdlReason());
}

} // namespace present
