// The surface path: the device's picture converted (and, on a window of another
// size, scaled with bars) by our own kernels straight into SDL's window
// surface, which SDL then puts on the screen (on X11 through MIT-SHM where the
// server offers it). SDL's framebuffer acceleration is off, so the window
// surface is never a texture of a GL renderer: no GL stack is loaded at all.
// Only where SDL has no framebuffer of its own for the window system (its
// Wayland driver) is it left on, as the one way to a window surface there.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/present/presenter.h"

struct SDL_Surface;

namespace present {

class SurfacePresenter : public Presenter {
public:
    // Turns SDL's framebuffer acceleration off (where SDL has a framebuffer of
    // its own) before the window's first surface.
    SurfacePresenter(SDL_Window* window, Kernels kernels);

    PresentPath Path() const override { return PresentPath::Surface; }
    // The whole window black; the surface is the window's size whatever the
    // picture's.
    void Clear(int width, int height) override;
    // Writes the whole picture into the window surface, scaled to keep its
    // shape where the window is of another size, with black bars drawn once
    // for each surface and picture size (and again after ScreenLost).
    void Draw(const Picture& picture, const Changed& changed) override;
    void Show(bool waitForRetrace, const WaitInterrupted& interrupted) override;
    bool PacesItself() const override { return false; }
    void ScreenLost() override { barsFor_ = nullptr; }
    Placement Placed() const override { return placed_; }
    // SDL reports the window's pixels themselves.
    void ToWindowPixels(int&, int&) const override {}

private:
    SDL_Surface* surface();
    void show();

    SDL_Window* window_;
    Kernels kernels_;
    // The converted picture, where it is scaled or the window's format is not
    // one of 8-bit channels in 32-bit pixels.
    std::vector<uint32_t> converted_;
    std::vector<uint32_t> scaled_;
    picture::ScaleScratch scratch_;
    std::vector<picture::Tap> xTaps_;
    std::vector<picture::Tap> yTaps_;
    Placement placed_{};
    // The surface and picture the bars were drawn for.
    SDL_Surface* barsFor_ = nullptr;
    int barsWidth_ = 0;
    int barsHeight_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
};

} // namespace present
