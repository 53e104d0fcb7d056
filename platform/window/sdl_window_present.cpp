// frmMain's window on SDL2: how pictures reach the screen (present_path.h),
// and the pacing where the present cannot wait for the display itself.
#include <SDL.h>

#include <string>

#include "platform/window/leak_check.h"
#include "platform/window/present_surface.h"
#include "platform/window/sdl_window.h"

namespace {

// Larger than any display we could be asked to fill; bounds the picture.
constexpr UINT LargestPicture = 16384;

std::string sizeText(UINT width, UINT height) { return std::to_string(width) + " x " + std::to_string(height); }

} // namespace

void SdlWindow::setUpPresent() {
    // A choice that is no choice is kept for the device's set-up to report, as
    // a pixel path that is none is: the window itself is fine.
    PresentAsked asked = PresentAsked::Auto;
    try {
        asked = PresentAskedNamed(PresentAskedFromEnvironment());
        kernels_ = present::KernelsFor(d3d8::pixelPathNamed(d3d8::pixelPathFromEnvironmentName(), "LUMIVANE_PIXEL_PATH"));
    } catch (const PlatformError& failure) {
        presentChoiceFailure_ = failure;
        return;
    }
    GpuFacts facts;
    facts.reachable = asked == PresentAsked::Renderer || (asked == PresentAsked::Auto && DisplayReachesGpu(window_));
    if (asked == PresentAsked::Renderer || AutoNeedsRenderer(asked, facts)) {
        // Whatever renderer the system offers first, accelerated before software.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr && asked == PresentAsked::Renderer) {
            const std::string reason = SdlReason();
            Destroy();
            throw PlatformError(E_FAIL, "cannot open a window: no renderer: " + reason);
        }
        SDL_RendererInfo info{};
        facts.accelerated = renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                            (info.flags & SDL_RENDERER_ACCELERATED) != 0;
        glRenderer_ = GlRendererName(renderer_);
        facts.glRenderer = glRenderer_;
    }
    path_ = ChoosePresentPath(asked, facts);
    if (path_ == PresentPath::Surface) {
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        KeepWindowSurfaceUnaccelerated();
        surface_ = std::make_unique<SurfacePresenter>(window_, kernels_);
        pacedByUs_ = true;
    } else {
        // A software GL only sleeps where it says it waits for the retrace, and
        // SDL's software renderer does not wait at all: we pace those ourselves.
        pacedByUs_ = !facts.accelerated || IsSoftwareGl(glRenderer_);
    }
    // What SDL loaded for the window and its present (the GL driver, on
    // Wayland libdecor's plug-in too) stays, in an instrumented build.
    KeepLoadedLibrariesForLeakCheck();
}

void SdlWindow::checkPresentChoice() const {
    if (presentChoiceFailure_) throw *presentChoiceFailure_;
}

SDL_Rect SdlWindow::PicturePlace() const {
    if (surface_ != nullptr) {
        const present::Placement place = surface_->Placed();
        return {place.x, place.y, place.width, place.height};
    }
    SDL_Rect whole{0, 0, 0, 0};
    if (window_ != nullptr) SDL_GetWindowSize(window_, &whole.w, &whole.h);
    return whole;
}

void SdlWindow::clearScreen(int width, int height) {
    if (surface_ != nullptr) {
        surface_->Clear();
        return;
    }
    // The logical size keeps the picture's shape and puts black bars where the
    // display is wider or taller.
    SDL_RenderSetLogicalSize(renderer_, width, height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

void SdlWindow::waitForDisplay(bool waitForRetrace) {
    vsync_ = waitForRetrace;
    if (!waitForRetrace) {
        pacer_.Forget();
        return;
    }
    if (!pacedByUs_) return;
    // The display's refresh rate as SDL has it for the window's display now.
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    pacer_.SetRate(display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
    pacer_.Wait();
}

void SdlWindow::prepareTexture(UINT width, UINT height) {
    if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) return;
    // Only a new picture size gets here: the texture is made once, not per present.
    // It is 32-bit and we convert into it: SDL's OpenGL renderers keep only
    // 32-bit textures and would convert an RGB565 one on every update anyway,
    // and the software renderer's scaled copy of RGB565 is slower still.
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    textureWidth_ = 0;
    textureHeight_ = 0;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(width), static_cast<int>(height));
    if (texture_ == nullptr) {
        throw PlatformError(E_OUTOFMEMORY,
                            "PresentPicture: cannot make a " + sizeText(width, height) + " texture: " + SdlReason());
    }
    // Opaque pictures: no blending; smooth when the desktop scales them.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    SDL_RenderSetLogicalSize(renderer_, static_cast<int>(width), static_cast<int>(height));
    textureWidth_ = width;
    textureHeight_ = height;
}

void SdlWindow::PresentPicture(const uint16_t* pixels, UINT width, UINT height, UINT pitch, bool waitForRetrace) {
    if (window_ == nullptr) throw PlatformError(D3DERR_INVALIDCALL, "PresentPicture: the window has been unloaded");
    if (pixels == nullptr) throw PlatformError(D3DERR_INVALIDCALL, "PresentPicture: the picture has no pixels");
    if (width == 0 || height == 0 || width > LargestPicture || height > LargestPicture) {
        throw PlatformError(D3DERR_INVALIDCALL, "PresentPicture: " + sizeText(width, height) +
                                                    " is not a picture size (1 to " +
                                                    std::to_string(LargestPicture) + " each way)");
    }
    if (pitch < width) {
        throw PlatformError(D3DERR_INVALIDCALL, "PresentPicture: the pitch " + std::to_string(pitch) +
                                                    " is shorter than a row of " + std::to_string(width) +
                                                    " pixels");
    }
    checkPresentChoice();
    if (surface_ != nullptr) {
        surface_->Draw(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch));
        waitForDisplay(waitForRetrace);
        surface_->Show();
        return;
    }
    prepareTexture(width, height);
    if (!pacedByUs_ && waitForRetrace != vsync_) {
        // Where the renderer cannot wait for the retrace, presents simply do not wait.
        SDL_RenderSetVSync(renderer_, waitForRetrace ? 1 : 0);
    }
    void* target = nullptr;
    int targetPitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &target, &targetPitch) != 0) {
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot lock the texture: " + SdlReason());
    }
    kernels_.convert(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch),
                     static_cast<uint8_t*>(target), targetPitch, present::Layout32{16, 8, 0, 0xFF000000u});
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) {
        throw PlatformError(D3DERR_DRIVERINTERNALERROR, "PresentPicture: cannot draw the picture: " + SdlReason());
    }
    waitForDisplay(waitForRetrace);
    SDL_RenderPresent(renderer_);
}
