// frmMain's window on SDL2: creation, full screen, presentation.
#include "platform/window/sdl_window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/window/display_guard.h"
#include "platform/window/present_surface.h"
#include "platform/window/window_manager.h"
#include "platform/window/x11_errors.h"

#include <SDL_syswm.h> // last: it brings the X headers' macros

namespace {

constexpr const char* Title = "Lumivane: Lesson 01";
// 4680 × 3195 twips at 15 twips a pixel (96 dots per inch).
constexpr int ClientWidth = 312;
constexpr int ClientHeight = 213;
// Larger than any display we could be asked to fill; bounds the texture.
constexpr UINT LargestPicture = 16384;

std::string sizeText(UINT width, UINT height) { return std::to_string(width) + " x " + std::to_string(height); }

// The window systems that keep a mode we set after our process is gone, so
// that a real mode needs the display guard there.
// A Wayland compositor lists modes it only emulates, by scaling a window of
// that size to its output (and stretching it, if the shapes differ): there the
// desktop's own mode and our bars are the way to keep the picture's shape.
bool ListsRealModes() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "wayland") != 0;
}

bool keepsModesAfterExit() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// The RandR mode behind an SDL display mode on X11: SDL 2 keeps it as the
// first word of the mode's driver data. The display guard checks that the
// screen has a mode of that id and size, and else goes by the size alone.
unsigned long randrModeOf(const SDL_DisplayMode& mode) {
    if (mode.driverdata == nullptr) return 0;
    unsigned long id = 0;
    std::memcpy(&id, mode.driverdata, sizeof id);
    return id;
}

} // namespace

std::string SdlReason() {
    const char* reason = SDL_GetError();
    return reason != nullptr && *reason != '\0' ? reason : "SDL gives no reason";
}

bool OffersExactMode(std::span<const ModeSize> modes, int width, int height) {
    for (const ModeSize& mode : modes) {
        if (mode.width == width && mode.height == height) return true;
    }
    return false;
}

void ConvertR5G6B5ToARGB(const uint16_t* source, UINT width, UINT height, UINT sourcePitch, void* target,
                         int targetPitch) {
    present::ConvertPlain(source, static_cast<int>(width), static_cast<int>(height), static_cast<int>(sourcePitch),
                          static_cast<uint8_t*>(target), targetPitch, present::Layout32{16, 8, 0, 0xFF000000u});
}

SdlWindow::SdlWindow(DisplayGuard* guard) : guard_(guard) {
    // Hidden until the show service; fixed in size (no SDL_WINDOW_RESIZABLE);
    // no decorations, so no buttons (see the header); off the taskbar.
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    QuietStandardError quiet; // the GL driver's warnings while it loads
    window_ = SDL_CreateWindow(Title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, ClientWidth, ClientHeight,
                               flags);
    if (window_ == nullptr) throw PlatformError(E_FAIL, "cannot open a window: " + SdlReason());
    // A window manager that cannot make a window full screen would frame it
    // and push the picture's bottom off the screen: then the window is made
    // again, never shown yet, override-redirect (out of the manager's hands),
    // and covers the screen itself as on a bare server. The hint stays, for
    // SDL makes the X window again for an OpenGL renderer.
    if (WindowManagerRuns(window_) && !WindowManagerDoesFullScreen(window_)) {
        SDL_DestroyWindow(window_);
        SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
        bypassesWindowManager_ = true;
        window_ = SDL_CreateWindow(Title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, ClientWidth,
                                   ClientHeight, flags);
        if (window_ == nullptr) throw PlatformError(E_FAIL, "cannot open a window: " + SdlReason());
    }
    watchXWindow(); // the connection, for a crash in the renderer's set-up below
    setUpPresent();
    id_ = SDL_GetWindowID(window_);
    // Again: an OpenGL renderer makes SDL recreate the X window.
    watchXWindow();
}

void SdlWindow::watchXWindow() {
    // On X11, errors about this window mean it was destroyed from outside.
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(window_, &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11)
        WatchXWindow(system.info.x11.display, system.info.x11.window);
}

SdlWindow::~SdlWindow() { Destroy(); }

void SdlWindow::Show() {
    if (window_ == nullptr) return;
    // A window destroyed from outside before it is shown would hang SDL's show.
    const bool answered = AnswerXShowWait();
    SDL_ShowWindow(window_);
    AwaitXWindowMapped(answered);
}

bool SdlWindow::Covers(int eventX, int eventY) const {
    if (window_ == nullptr) return false;
    int x = eventX;
    int y = eventY;
    // Back from the picture's units to the window's pixels; without a
    // renderer SDL reports the window's pixels themselves.
    if (renderer_ != nullptr)
        SDL_RenderLogicalToWindow(renderer_, static_cast<float>(eventX), static_cast<float>(eventY), &x, &y);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

void SdlWindow::Destroy() {
    LeaveFullScreen();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    surface_.reset();
    if (window_ != nullptr) {
        AnswerXHideWait(); // a window destroyed from outside would hang SDL's hide
        SDL_DestroyWindow(window_);
        SettleXErrors();
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    textureWidth_ = 0;
    textureHeight_ = 0;
    // If leaving full screen failed, the guard keeps its record: destroying the
    // window should have put the mode back, and if it did not, the watcher will
    // when the guard ends (it only touches what differs from its record).
    guardArmed_ = false;
}

void SdlWindow::EnterFullScreen(UINT width, UINT height) {
    if (window_ == nullptr) {
        throw PlatformError(D3DERR_INVALIDCALL, "EnterFullScreen: the window has been unloaded");
    }
    if (width == 0 || height == 0 || width > LargestPicture || height > LargestPicture) {
        throw PlatformError(D3DERR_INVALIDCALL, "EnterFullScreen: " + sizeText(width, height) +
                                                    " is not a display size (1 to " +
                                                    std::to_string(LargestPicture) + " each way)");
    }
    checkPresentChoice();
    LeaveFullScreen();
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
    if (enterRealMode(w, h)) {
        fullScreen_ = FullScreenKind::RealMode;
    } else {
        SDL_Rect desktop{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        const bool covered = display >= 0 && SDL_GetDisplayBounds(display, &desktop) == 0;
        if (covered) coverArea(desktop);
        // Without a window manager, or out of its hands, the window now
        // covers the desktop and nobody would answer SDL's request
        // (window_manager.h).
        const bool askWindowManager = !covered || (!bypassesWindowManager_ && WindowManagerRuns(window_));
        if (askWindowManager && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            const std::string reason = SdlReason();
            SDL_SetWindowFullscreen(window_, 0);
            restoreWindowedPlace();
            throw PlatformError(D3DERR_NOTAVAILABLE,
                                "EnterFullScreen: cannot take the display for " + sizeText(width, height) + ": " +
                                    reason);
        }
        fullScreen_ = FullScreenKind::ScaledDesktop;
    }
    clearScreen(w, h); // black until the first picture arrives
}

bool SdlWindow::enterRealMode(int width, int height) {
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || !ListsRealModes()) return false;
    const int count = SDL_GetNumDisplayModes(display);
    std::vector<ModeSize> listed;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(display, i, &mode) == 0) listed.push_back({mode.w, mode.h});
    }
    if (!OffersExactMode(listed, width, height)) return false;
    // A display that already shows this size (another instance set it, say)
    // is taken as it is: nothing to switch, so nothing of ours to put back.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.w == width && desktop.h == height) return false;
    // Among the modes of that size, SDL picks the desktop's format and rate.
    const SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, width, height, 0, nullptr};
    SDL_DisplayMode mode{};
    if (SDL_GetClosestDisplayMode(display, &wanted, &mode) == nullptr || mode.w != width || mode.h != height) {
        return false;
    }
    // Where the window system would keep our mode after a crash, switch only
    // once the guard holds the display's configuration.
    if (keepsModesAfterExit()) {
        if (guard_ == nullptr || !guard_->Arm(width, height, randrModeOf(mode), XScreenOf(window_))) return false;
        guardArmed_ = true;
    }
    SDL_Rect screen{};
    SDL_GetDisplayBounds(display, &screen);
    if (SDL_SetWindowDisplayMode(window_, &mode) == 0) {
        coverArea({screen.x, screen.y, width, height});
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0) return true;
    }
    // Undo whatever half happened; the desktop path comes next.
    if (SDL_SetWindowFullscreen(window_, 0) == 0 && guardArmed_) {
        guard_->Disarm();
        guardArmed_ = false;
    }
    restoreWindowedPlace();
    return false;
}

void SdlWindow::coverArea(const SDL_Rect& area) {
    // A window manager makes a full-screen window cover the display; without
    // one (a bare X server) nobody would, so the window is put there first.
    SDL_SetWindowPosition(window_, area.x, area.y);
    SDL_SetWindowSize(window_, area.w, area.h);
}

void SdlWindow::restoreWindowedPlace() {
    SDL_SetWindowSize(window_, ClientWidth, ClientHeight);
    SDL_SetWindowPosition(window_, windowedX_, windowedY_);
}

void SdlWindow::LeaveFullScreen() {
    // Also runs from destructors: it never throws.
    if (window_ == nullptr || fullScreen_ == FullScreenKind::Windowed) return;
    // SDL puts its own record of the desktop back whatever the display shows
    // now. When someone changed the display after us, that change is not ours
    // to undo: the guard keeps what the display shows and puts it back after.
    const bool ours = !guardArmed_ || guard_->StillOurs();
    const bool restored = SDL_SetWindowFullscreen(window_, 0) == 0;
    restoreWindowedPlace();
    fullScreen_ = FullScreenKind::Windowed;
    if (!guardArmed_) return;
    if (!ours) {
        guard_->RestoreKept();
        guardArmed_ = false;
    } else if (restored) {
        // The guard keeps its record until SDL has put the mode back.
        guard_->Disarm();
        guardArmed_ = false;
    }
}
