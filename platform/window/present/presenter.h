// How the window's pictures reach the screen: one interface for every way to
// present, chosen once when the window is made (present_path.h,
// MakePresenter below).
//
// A present takes the device's R5G6B5 picture in two steps: Draw writes it
// where the screen will take it (converted, and scaled with bars where the
// window is of another size), and Show puts it on the screen. Between them
// the window waits for the display where the present does not do so itself
// (PacesItself). A new present (a window system's own buffers, say) is one
// more class behind this interface and one more case in MakePresenter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/picture/picture_kernels.h"
#include "platform/window/present/present_path.h"
#include "platform/window/x11/x11_window.h"

struct SDL_Window;

namespace present {

// The picture kernels' words, as every present speaks them.
using picture::Kernels;
using picture::Layout32;
using picture::Placement;

// The device's picture: width × height pixels in rows of pitch pixels.
struct Picture {
    const uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// A rectangle of the picture, in its pixels (x, y, width, height).
using Rect = Placement;

// What of a picture differs from the one drawn before it: the rectangles
// listed, or the whole picture. A present may write more than it is told
// (the whole picture always, say); never less. After anything that may have
// lost what the screen shows, it takes the whole picture itself, whatever it
// is told (see ScreenLost).
struct Changed {
    bool whole = true;
    std::span<const Rect> rects;
};
inline constexpr Changed WholePicture{};

// Asked by a present that waits for the display itself, between its waits:
// true when the window has something to handle at once (a click, a close
// request, a stop signal, the window gone), and the wait ends there.
using WaitInterrupted = std::function<bool()>;

class Presenter {
public:
    virtual ~Presenter() = default;

    virtual PresentPath Path() const = 0;
    // The whole window black on the screen at once, for pictures of
    // width × height to come.
    virtual void Clear(int width, int height) = 0;
    // Writes the picture where Show will take it. Throws PlatformError when
    // the system refuses.
    virtual void Draw(const Picture& picture, const Changed& changed) = 0;
    // Puts what Draw wrote on the screen. With waitForRetrace, a present that
    // paces itself waits here for the display's next frame, asking
    // `interrupted` while it waits; any other shows at once (the window has
    // waited before). Throws PlatformError when the system refuses.
    virtual void Show(bool waitForRetrace, const WaitInterrupted& interrupted) = 0;
    // Whether Show waits for the display itself (a renderer's vsync, or its
    // own pacing where that is only a sleep); if not, the window paces.
    virtual bool PacesItself() const = 0;
    // What the screen showed may be lost (an expose, a mode change, a new
    // surface, a new output size or scale): the next Draw writes the whole
    // window, bars and all.
    virtual void ScreenLost() = 0;
    // Where the last picture went on the window, in the window's pixels.
    virtual Placement Placed() const = 0;
    // A mouse position as SDL reports it on this present, back in the
    // window's pixels (a renderer reports it in the picture's units).
    virtual void ToWindowPixels(int& x, int& y) const = 0;
};

// The present chosen for a window, and what went into the choice.
struct PresentChoice {
    std::unique_ptr<Presenter> presenter;
    // The GL renderer string that went into the choice ("" when none was made).
    std::string glRenderer;
};

// Chooses how the window presents (ChoosePresentPath on what the display
// says about a GPU) and makes that present; the kernels follow the device's
// pixel path. Only a renderer asked for by name that SDL cannot make throws
// (PlatformError, "no renderer: ..."); auto falls back to the surface.
PresentChoice MakePresenter(SDL_Window* window, XWindowRef xWindow, PresentAsked asked, Kernels kernels);

} // namespace present

// SDL's last error, or a placeholder when it gives none.
std::string SdlReason();
