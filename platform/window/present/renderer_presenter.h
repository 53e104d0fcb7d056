// The renderer path: SDL's accelerated renderer and a 32-bit streaming
// texture that our conversion fills, scaled by the renderer to the window
// with black bars (its logical size). The present owns the renderer, the
// texture, the vsync choice and, where the renderer's vsync is only a sleep
// or none at all, its own pacing.
#pragma once

#include <optional>

#include "platform/window/present/display_pacing.h"
#include "platform/window/present/presenter.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace present {

class RendererPresenter : public Presenter {
public:
    // Takes the renderer made for the window. pacedByUs: the renderer cannot
    // wait for the retrace itself (a software GL, SDL's software renderer).
    RendererPresenter(SDL_Window* window, SDL_Renderer* renderer, Kernels kernels, bool pacedByUs);
    ~RendererPresenter() override;
    RendererPresenter(const RendererPresenter&) = delete;
    RendererPresenter& operator=(const RendererPresenter&) = delete;

    PresentPath Path() const override { return PresentPath::Renderer; }
    void Clear(int width, int height) override;
    void Draw(const Picture& picture, const Changed& changed) override;
    void Show(bool waitForRetrace, const WaitInterrupted& interrupted) override;
    bool PacesItself() const override { return true; }
    // The whole texture is drawn again with every picture: nothing to owe.
    void ScreenLost() override {}
    Placement Placed() const override;
    void ToWindowPixels(int& x, int& y) const override;

    SDL_Renderer* Renderer() const { return renderer_; }

private:
    void prepareTexture(int width, int height);

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    Kernels kernels_;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    bool vsync_ = false; // the renderer was made without
    std::optional<DisplayPacing> pacing_; // where the renderer cannot wait itself
};

} // namespace present
