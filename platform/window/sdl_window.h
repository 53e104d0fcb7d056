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
// x11/display_guard.h), so that not even a killed process leaves it changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/window/present/display_pacing.h"
#include "platform/window/present/picture_changes.h"
#include "platform/window/present/presenter.h"
#include "platform/window/x11/desktop.h"
#include "platform/window/x11/x11_errors.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Rect;
class DisplayGuard;

// How the window holds the display.
enum class FullScreenKind {
    Windowed,       // an ordinary window
    RealMode,       // the display switched to the device's mode
    ScaledDesktop,  // the desktop's own mode, the picture scaled to fit
};

// A size of a display mode, as the display lists it.
struct ModeSize {
    int width = 0;
    int height = 0;
};

// True when the display lists a mode of exactly this size.
bool OffersExactMode(std::span<const ModeSize> modes, int width, int height);

class SdlWindow : public DeviceWindow {
public:
    // Creates the window hidden, and chooses how to present
    // (present/presenter.h): with the renderer path, the renderer is made
    // here. SDL video must be running. guard may be null: then a real mode is
    // set only where the window system gives the display back by itself when
    // the process ends.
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
    // The line a wait on the display ends with past its deadline once the
    // window is made: the display and the driver do not change, so it is made
    // once, not at every present and pump.
    const std::string& LostDisplayDeadline() const { return lostDisplayDeadline_; }

    // ---- DeviceWindow ----------------------------------------------------------
    void EnterFullScreen(UINT width, UINT height) override;
    void LeaveFullScreen() override;
    void PresentPicture(const uint16_t* pixels, UINT width, UINT height, UINT pitch, bool waitForRetrace) override;

    // ---- for the runtime's pump ---------------------------------------------------
    // True once for our window destroyed from outside (on X11).
    bool TakeGoneFromOutside() { return xWatch_.TakeGone(); }
    // What the screen showed may be lost (an expose, a new output size): the
    // next picture is written whole.
    void ScreenLost();
    // Full screen on X11 follows the desktop (x11/desktop.h): a new size of
    // the screen is covered again, and a window manager that took the root
    // after us loses the window to the screen. Looks at most four times a
    // second, whatever the pump's rate.
    void FollowDesktop();
    // Whether something waits that the pump must handle at once: a stop
    // signal, our window gone, or a quit, close or mouse-button event in
    // SDL's queue (left there for the pump). A present that waits for the
    // display itself asks this between its waits.
    bool SomethingToHandle();

    // ---- for the runtime and the tests ----------------------------------------
    uint32_t Id() const { return id_; }
    // Whether a mouse event's position lies on the window. SDL reports it in
    // the units of the picture being shown, black bars included.
    bool Covers(int eventX, int eventY) const;
    SDL_Window* Handle() const { return window_; }
    // The renderer path's renderer (null on any other path).
    SDL_Renderer* Renderer() const;
    FullScreenKind FullScreen() const { return fullScreen_; }
    // Whether presents wait for the display: SDL's vsync, or our own pacing.
    bool RetraceWaits() const { return retraceWaits_; }
    PresentPath Path() const { return presenter_ ? presenter_->Path() : PresentPath::Surface; }
    // The GL renderer string that went into the choice ("" when none was made).
    const std::string& GlRenderer() const { return glRenderer_; }
    // Where the last picture went on the window.
    SDL_Rect PicturePlace() const;

private:
    XWindowRef xWindow() const;
    bool enterRealMode(int width, int height);
    void coverArea(const SDL_Rect& area);
    void restoreWindowedPlace();
    void setUpPresent();
    void checkPresentChoice() const;

    DisplayGuard* guard_;
    std::string lostDisplayDeadline_;
    SDL_Window* window_ = nullptr;
    uint32_t id_ = 0;
    FullScreenKind fullScreen_ = FullScreenKind::Windowed;
    bool bypassesWindowManager_ = false; // override-redirect: the manager cannot do full screen
    bool managedAtCreation_ = false;     // a window manager held the root when the window was made
    int windowedX_ = 0; // where the window was before it went full screen
    int windowedY_ = 0;
    bool guardArmed_ = false;
    XWindowWatch xWatch_;
    XDesktopState desktop_;   // as it was when last looked at, in full screen
    int64_t nextDesktopLook_ = 0; // monotonic nanoseconds
    // How pictures reach the screen, and our pacing for a present that does
    // not wait for the display itself.
    std::unique_ptr<present::Presenter> presenter_;
    present::PictureChanges changes_; // the last picture presented, to find what the next one changes
    std::optional<DisplayPacing> pacing_;
    std::optional<PlatformError> presentChoiceFailure_; // thrown by the first present or full screen
    std::string glRenderer_;
    bool retraceWaits_ = false;
};
