// frmMain's window on SDL2: the device window that the device takes full screen
// and presents into.
//
// The window is 312 × 213 pixels (its 4680 × 3195 twips at 15 twips a pixel),
// fixed in size, kept off the taskbar, placed wherever the window system puts
// new windows, and created hidden. Windows gives frmMain a fixed dialog border
// with a title but no buttons; SDL2 can only ask for all decorations or none,
// and a decorated window would offer a close, a minimise and often a maximise
// button that frmMain does not have. So the window is borderless: nothing on it
// invites a way out but the click. Its title still names it to the window
// system (task switchers, xdotool, accessibility tools).
//
// Full screen takes a real display mode of the device's size when the display
// lists exactly that mode; otherwise it takes the desktop as it is and scales
// the picture to fit, keeping its shape, with black bars. A real mode is only
// set while the display guard holds the display's original configuration (see
// SystemDisplayGuard.h), so that not even a killed process leaves it changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/quiet_standard_error.h"
#include "platform/window/frame_pacer.h"
#include "platform/window/present_kernels.h"
#include "platform/window/present_path.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
class DisplayGuard;
class SurfacePresenter;

// How the window holds the display.
enum class FullScreenKind {
    Windowed,       // an ordinary window
    RealMode,       // the display switched to the device's mode
    ScaledDesktop,  // the desktop's own mode, the picture scaled to fit
};

// SDL's last error, or a placeholder when it gives none.
std::string SdlReason();

// A size of a display mode, as the display lists it.
struct ModeSize {
    int width = 0;
    int height = 0;
};

// True when the display lists a mode of exactly this size.
bool OffersExactMode(std::span<const ModeSize> modes, int width, int height);

// A width × height R5G6B5 picture (sourcePitch in pixels) into ARGB words
// (targetPitch in bytes), each channel widened as the device itself reads it.
void ConvertR5G6B5ToARGB(const uint16_t* source, UINT width, UINT height, UINT sourcePitch, void* target,
                         int targetPitch);

class SdlWindow : public DeviceWindow {
public:
    // Creates the window hidden, and chooses how to present (present_path.h):
    // with the renderer path, the renderer is made here. SDL video must be running.
    // guard may be null: then a real mode is set only where the window system
    // gives the display back by itself when the process ends.
    explicit SdlWindow(DisplayGuard* guard);
    ~SdlWindow() override; // gives the display back and destroys the window
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void Show();
    // Gives the display back and destroys the window; later calls find no
    // window. The object itself stays, so that a device still holding it as its
    // window finds a window that is gone rather than freed memory.
    void Destroy();
    bool Exists() const { return window_ != nullptr; }

    // ---- DeviceWindow ----------------------------------------------------------
    void EnterFullScreen(UINT width, UINT height) override;
    void LeaveFullScreen() override;
    void PresentPicture(const uint16_t* pixels, UINT width, UINT height, UINT pitch, bool waitForRetrace) override;

    // ---- for the runtime and the tests ----------------------------------------
    uint32_t Id() const { return id_; }
    // Whether a mouse event's position lies on the window. SDL reports it in
    // the units of the picture being shown, black bars included.
    bool Covers(int eventX, int eventY) const;
    SDL_Window* Handle() const { return window_; }
    SDL_Renderer* Renderer() const { return renderer_; }
    FullScreenKind FullScreen() const { return fullScreen_; }
    // Whether presents wait for the display: SDL's vsync, or our own pacing.
    bool RetraceWaits() const { return vsync_; }
    PresentPath Path() const { return path_; }
    // The GL renderer string that went into the choice ("" when none was made).
    const std::string& GlRenderer() const { return glRenderer_; }
    // Where the surface path put the last picture (the whole window on the renderer path).
    SDL_Rect PicturePlace() const;

private:
    void watchXWindow();
    bool enterRealMode(int width, int height);
    void coverArea(const SDL_Rect& area);
    void restoreWindowedPlace();
    void prepareTexture(UINT width, UINT height);
    // The present path's set-up and its per-picture hooks (sdl_window_present.cpp).
    void setUpPresent();
    void checkPresentChoice() const;
    void clearScreen(int width, int height);
    void waitForDisplay(bool waitForRetrace);

    DisplayGuard* guard_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t id_ = 0;
    UINT textureWidth_ = 0;
    UINT textureHeight_ = 0;
    FullScreenKind fullScreen_ = FullScreenKind::Windowed;
    bool bypassesWindowManager_ = false; // override-redirect: the manager cannot do full screen
    int windowedX_ = 0; // where the window was before it went full screen
    int windowedY_ = 0;
    bool guardArmed_ = false;
    bool vsync_ = false;
    // How pictures are presented, and the pacing where the present cannot wait itself.
    PresentPath path_ = PresentPath::Surface;
    std::optional<PlatformError> presentChoiceFailure_; // thrown by the first present or full screen
    std::string glRenderer_;
    present::Kernels kernels_{present::ConvertPlain, present::ScalePlain};
    std::unique_ptr<SurfacePresenter> surface_;
    bool pacedByUs_ = true;
    MonotonicPaceClock paceClock_;
    FramePacer pacer_{paceClock_};
};
