// The renderer path: our conversion into a streaming texture, SDL's renderer
// for the rest.
#include "platform/window/present/renderer_presenter.h"

#include <SDL.h>

#include <string>

#include "platform/platform.h"

namespace present {

RendererPresenter::RendererPresenter(SDL_Window* window, SDL_Renderer* renderer, Kernels kernels, bool pacedByUs)
    : window_(window), renderer_(renderer), kernels_(kernels) {
    if (pacedByUs) pacing_.emplace(window);
}

RendererPresenter::~RendererPresenter() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
}

void RendererPresenter::Clear(int width, int height) {
    // The logical size keeps the picture's shape and puts black bars where the
    // display is wider or taller.
    SDL_RenderSetLogicalSize(renderer_, width, height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

void RendererPresenter::prepareTexture(int width, int height) {
    if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) return;
    // Only a new picture size gets here: the texture is made once, not per present.
    // It is 32-bit and we convert into it: SDL's OpenGL renderers keep only
    // 32-bit textures and would convert an RGB565 one on every update anyway,
    // and the software renderer's scaled copy of RGB565 is slower still.
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    textureWidth_ = 0;
    textureHeight_ = 0;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture_ == nullptr) {
        throw PlatformError(E_OUTOFMEMORY, "PresentPicture: cannot make a " + std::to_string(width) + " x " +
                                               std::to_string(height) + " texture: " + SdlReason());
    }
    // Opaque pictures: no blending; smooth when the desktop scales them.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    SDL_RenderSetLogicalSize(renderer_, width, height);
    textureWidth_ = width;
    textureHeight_ = height;
}

void RendererPresenter::Draw(const Picture& picture, const Changed&) {
    // The texture is filled whole: the renderer draws all of it anyway.
    prepareTexture(picture.width, picture.height);
    void* target = nullptr;
    int targetPitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &target, &targetPitch) != 0) {
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot lock the texture: " + SdlReason());
    }
    kernels_.convert(picture.pixels, picture.width, picture.height, picture.pitch, static_cast<uint8_t*>(target),
                     targetPitch, Layout32{16, 8, 0, 0xFF000000u});
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) {
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot draw the picture: " + SdlReason());
    }
}

void RendererPresenter::Show(bool waitForRetrace, const WaitInterrupted&) {
    // Our own pacing sleeps until the deadline; the renderer's vsync waits in
    // the present. Where it cannot wait, presents simply do not.
    if (pacing_) {
        pacing_->Wait(waitForRetrace);
    } else if (waitForRetrace != vsync_) {
        SDL_RenderSetVSync(renderer_, waitForRetrace ? 1 : 0);
        vsync_ = waitForRetrace;
    }
    SDL_RenderPresent(renderer_);
}

Placement RendererPresenter::Placed() const {
    Placement whole{};
    SDL_GetWindowSize(window_, &whole.width, &whole.height);
    return whole;
}

void RendererPresenter::ToWindowPixels(int& x, int& y) const {
    SDL_RenderLogicalToWindow(renderer_, static_cast<float>(x), static_cast<float>(y), &x, &y);
}

} // namespace present
