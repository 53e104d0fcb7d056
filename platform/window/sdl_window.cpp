// frmMain's window on SDL2: creation, its events, full screen, and the
// picture handed to its present.
#include "platform/window/sdl_window.h"

#include <SDL.h>

#include <cstring>
#include <unistd.h>
#include <ctime>
#include <string>
#include <vector>

#include "platform/process/display_socket.h"
#include "platform/process/failure_line.h"
#include "platform/process/quiet_standard_error.h"
#include "platform/process/stop_signals.h"
#include "platform/process/window_waits.h"
#include "platform/window/display_name.h"
#include "platform/picture/picture_kernels.h"
#include "platform/window/present/present_path.h"
#include "platform/window/present/renderer_presenter.h"
#include "platform/window/present/wayland_presenter.h"
#include "platform/window/x11/display_guard.h"
#include "platform/window/x11/window_manager.h"

#include <SDL_syswm.h> // last: it brings the X headers' macros

namespace {

constexpr const char* Title = "Lumivane: Lesson 01";
// 4680 × 3195 twips at 15 twips a pixel (96 dots per inch).
constexpr int ClientWidth = 312;
constexpr int ClientHeight = 213;
// Larger than any display we could be asked to fill; bounds the picture.
constexpr UINT LargestPicture = 16384;

std::string sizeText(UINT width, UINT height) { return std::to_string(width) + " x " + std::to_string(height); }

// A call's size argument within 1 .. LargestPicture each way, else refused.
void requireSize(const char* call, const char* kind, UINT width, UINT height) {
    if (width == 0 || height == 0 || width > LargestPicture || height > LargestPicture) {
        throw PlatformError(D3DERR_INVALIDCALL, std::string(call) + ": " + sizeText(width, height) + " is not a " +
                                                    kind + " size (1 to " + std::to_string(LargestPicture) +
                                                    " each way)");
    }
}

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

// A compositor gone while SDL's driver set the window up (EGL found no
// display, say) is the lost display, and ends the program at once with its
// line, as every lost display does.
void endIfCompositorGone() {
    if (!display_socket::PathConnectionClosed()) return;
    QuietStandardError::SpeakAgain();
    ReportFailureLine(program_invocation_short_name, std::string("lost the display: ") + display_socket::LostWhy());
    _exit(1);
}

// Why SDL made no window.
std::string noWindow() {
    endIfCompositorGone();
    return "cannot open a window: " + SdlReason();
}

} // namespace

bool OffersExactMode(std::span<const ModeSize> modes, int width, int height) {
    for (const ModeSize& mode : modes) {
        if (mode.width == width && mode.height == height) return true;
    }
    return false;
}

SdlWindow::SdlWindow(DisplayGuard* guard)
    : guard_(guard), lostDisplayDeadline_(DisplayDidNotAnswer("lost the display")) {
    // Hidden until the show service; fixed in size (no SDL_WINDOW_RESIZABLE);
    // no decorations, so no buttons (see the header); off the taskbar.
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    QuietStandardError quiet; // the GL driver's warnings while it loads
    // Every call below may wait on the display without a limit of its own.
    const window_waits::Wait wait(DisplayDidNotAnswer("cannot open a window"));
    // The window may be destroyed from outside before it can be watched.
    const XWindowCreation creation;
    window_ = SDL_CreateWindow(Title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, ClientWidth, ClientHeight,
                               flags);
    if (window_ == nullptr) throw PlatformError(E_FAIL, noWindow());
    // A window manager that cannot make a window full screen would frame it
    // and push the picture's bottom off the screen: then the window is made
    // again, never shown yet, override-redirect (out of the manager's hands),
    // and covers the screen itself as on a bare server. The hint stays, for
    // SDL makes the X window again for an OpenGL renderer.
    managedAtCreation_ = WindowManagerRuns(xWindow());
    if (managedAtCreation_ && !WindowManagerDoesFullScreen(xWindow())) {
        SDL_DestroyWindow(window_);
        SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
        bypassesWindowManager_ = true;
        window_ = SDL_CreateWindow(Title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, ClientWidth,
                                   ClientHeight, flags);
        if (window_ == nullptr) throw PlatformError(E_FAIL, noWindow());
    }
    // On X11, errors about this window mean it was destroyed from outside;
    // the connection is watched for a crash in the renderer's set-up below.
    xWatch_.Watch(xWindow());
    // A window destroyed from outside already gets no present: a GL driver
    // set up on it crashes or waits for ever. The server's answers to every
    // request so far say whether it is gone.
    xWatch_.Settle();
    if (!xWatch_.Dead()) setUpPresent();
    id_ = SDL_GetWindowID(window_);
    // Again: an OpenGL renderer makes SDL recreate the X window.
    xWatch_.Watch(xWindow());
}

XWindowRef SdlWindow::xWindow() const {
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (window_ == nullptr || SDL_GetWindowWMInfo(window_, &system) != SDL_TRUE || system.subsystem != SDL_SYSWM_X11)
        return {};
    return {system.info.x11.display, system.info.x11.window};
}

void SdlWindow::setUpPresent() {
    // A choice that is no choice is kept for the device's set-up to report, as
    // a pixel path that is none is: the window itself is fine.
    PresentAsked asked = PresentAsked::Auto;
    picture::Kernels kernels{};
    try {
        asked = PresentAskedNamed(PresentAskedFromEnvironment());
        kernels = picture::KernelsFor(simd::pixelPathNamed(simd::pixelPathFromEnvironmentName(), "LUMIVANE_PIXEL_PATH"));
    } catch (const PlatformError& failure) {
        presentChoiceFailure_ = failure;
        return;
    }
    present::PresentChoice choice;
    try {
        choice = present::MakePresenter(window_, xWindow(), asked, kernels);
    } catch (const PlatformError& failure) {
        endIfCompositorGone();
        Destroy();
        throw PlatformError(failure.Number(), "cannot open a window: " + failure.Description());
    }
    presenter_ = std::move(choice.presenter);
    glRenderer_ = std::move(choice.glRenderer);
    if (!presenter_->PacesItself()) pacing_.emplace(window_);
}

void SdlWindow::checkPresentChoice() const {
    if (presentChoiceFailure_) throw *presentChoiceFailure_;
}

SdlWindow::~SdlWindow() { Destroy(); }

void SdlWindow::Show() {
    if (window_ == nullptr) return;
    const window_waits::Wait wait(DisplayDidNotAnswer("cannot open a window"));
    // A window destroyed from outside already is a close request for the
    // first pump, and nothing to show.
    if (xWatch_.Dead()) return;
    // A window destroyed from outside before it is shown would hang SDL's show.
    const bool answered = xWatch_.AnswerShowWait();
    SDL_ShowWindow(window_);
    xWatch_.AwaitMapped(answered);
}

bool SdlWindow::Covers(int eventX, int eventY) const {
    if (window_ == nullptr) return false;
    int x = eventX;
    int y = eventY;
    // Back from the picture's units to the window's pixels.
    if (presenter_) presenter_->ToWindowPixels(x, y);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

void SdlWindow::Destroy() {
    const window_waits::Wait wait(lostDisplayDeadline_);
    LeaveFullScreen();
    pacing_.reset();
    presenter_.reset();
    if (window_ != nullptr) {
        xWatch_.AnswerHideWait(); // a window destroyed from outside would hang SDL's hide
        SDL_DestroyWindow(window_);
        xWatch_.Settle();
        present::ReleaseOutputsAfterWindow();
    }
    window_ = nullptr;
    // If leaving full screen failed, the guard keeps its record: destroying the
    // window should have put the mode back, and if it did not, the watcher will
    // when the guard ends (it only touches what differs from its record).
    guardArmed_ = false;
}

void SdlWindow::EnterFullScreen(UINT width, UINT height) {
    if (window_ == nullptr) {
        throw PlatformError(D3DERR_INVALIDCALL, "EnterFullScreen: the window has been unloaded");
    }
    requireSize("EnterFullScreen", "display", width, height);
    checkPresentChoice();
    if (xWatch_.Dead()) return; // gone from outside: the first pump ends the program
    const window_waits::Wait wait(lostDisplayDeadline_);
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
        const bool askWindowManager = !covered || (!bypassesWindowManager_ && WindowManagerRuns(xWindow()));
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
    // The desktop as full screen found it, for FollowDesktop; a window
    // manager counts from when the window was made: one that came since has
    // the window in its hands already.
    desktop_ = {};
    ReadXDesktop(xWindow(), desktop_);
    desktop_.managed = managedAtCreation_;
    presenter_->Clear(w, h); // black until the first picture arrives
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
        if (guard_ == nullptr || !guard_->Arm(width, height, randrModeOf(mode), XScreenOf(xWindow()))) return false;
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
    const window_waits::Wait wait(lostDisplayDeadline_);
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

void SdlWindow::PresentPicture(const uint16_t* pixels, UINT width, UINT height, UINT pitch, bool waitForRetrace) {
    if (window_ == nullptr) throw PlatformError(D3DERR_INVALIDCALL, "PresentPicture: the window has been unloaded");
    if (pixels == nullptr) throw PlatformError(D3DERR_INVALIDCALL, "PresentPicture: the picture has no pixels");
    requireSize("PresentPicture", "picture", width, height);
    if (pitch < width) {
        throw PlatformError(D3DERR_INVALIDCALL, "PresentPicture: the pitch " + std::to_string(pitch) +
                                                    " is shorter than a row of " + std::to_string(width) +
                                                    " pixels");
    }
    checkPresentChoice();
    if (xWatch_.Dead()) return; // gone from outside: the first pump ends the program
    const window_waits::Wait wait(lostDisplayDeadline_);
    const present::Picture picture{pixels, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch)};
    // The surface sends only what changed since the last picture; the
    // renderer draws its whole window every time and is not told.
    const present::Changed changed =
        presenter_->Path() == PresentPath::Surface ? changes_.Of(picture) : present::WholePicture;
    try {
        presenter_->Draw(picture, changed);
        if (pacing_) pacing_->Wait(waitForRetrace);
        presenter_->Show(waitForRetrace, [this] { return SomethingToHandle(); });
    } catch (...) {
        changes_.Forget(); // what reached the screen is not known: the next picture goes whole
        throw;
    }
    retraceWaits_ = waitForRetrace;
}

void SdlWindow::ScreenLost() {
    if (presenter_) presenter_->ScreenLost();
}

void SdlWindow::FollowDesktop() {
    if (window_ == nullptr || fullScreen_ == FullScreenKind::Windowed || xWatch_.Dead()) return;
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    const int64_t now = int64_t{clock.tv_sec} * 1'000'000'000 + clock.tv_nsec;
    if (now < nextDesktopLook_) return; // asked of SDL four times a second, not at every pump
    const XWindowRef x = xWindow();
    if (!x) return;
    nextDesktopLook_ = now + 250'000'000;
    XDesktopState state;
    if (!ReadXDesktop(x, state) || state == desktop_) return;
    const bool managerCame = state.managed && !desktop_.managed && !bypassesWindowManager_;
    desktop_ = state;
    XArea place;
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    SDL_GetWindowSize(window_, &place.width, &place.height);
    XArea area;
    if (!XDesktopArea(x, place, area)) return;
    if (managerCame) {
        // For good: SDL makes the window again on the same hint.
        SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
        bypassesWindowManager_ = true;
        XBypassWindowManager(x, area);
    } else if (!(area == place)) {
        coverArea({area.x, area.y, area.width, area.height});
    }
    ScreenLost();
}

bool SdlWindow::SomethingToHandle() {
    if (StopSignals::PendingSignal() != 0 || xWatch_.Gone()) return true;
    SDL_PumpEvents();
    SDL_Event events[16];
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) > 0) return true;
    const int count = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    return false;
}

SDL_Renderer* SdlWindow::Renderer() const {
    const auto* renderer = dynamic_cast<const present::RendererPresenter*>(presenter_.get());
    return renderer != nullptr ? renderer->Renderer() : nullptr;
}

SDL_Rect SdlWindow::PicturePlace() const {
    SDL_Rect whole{0, 0, 0, 0};
    if (window_ == nullptr) return whole;
    SDL_GetWindowSize(window_, &whole.w, &whole.h);
    if (presenter_ == nullptr) return whole;
    const picture::Placement place = presenter_->Placed();
    return {place.x, place.y, place.width, place.height};
}
