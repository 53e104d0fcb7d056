// What frmMain needs of its runtime and of the window system. frmMain reaches
// the clock, the random generator, the window, the display adapter and the end
// of the program only through this object, so a test can script all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/d3d8/d3d8.h"
#include "platform/platform.h"

// How the program ends.
enum class ProgramEnd {
    Normal,        // the loop ended on a click or a close request
    SetUpFailed,   // set-up failed; the last failure says why
};

class Runtime {
public:
    virtual ~Runtime() = default;

    // ---- the window ----------------------------------------------------------
    // frmMain connects its Click handler once, when it is created.
    void ConnectClick(std::function<void()> handler) { click_ = std::move(handler); }
    // Shows the window, modeless and without an owner.
    virtual void ShowWindow() = 0;
    // The window the device presents into.
    virtual HWND WindowHandle() = 0;
    // Processes every pending message and returns at once; a click on the window
    // (or a close request from the window system) raises Click, once per pump at most.
    virtual void PumpMessages() = 0;
    // Closes and destroys the window and gives the display back.
    virtual void UnloadWindow() = 0;
    // The last step of the program. It records how the program ended; the
    // caller of Load turns that into the process's exit.
    virtual void EndProgram(ProgramEnd how) = 0;

    // ---- clocks and chance ---------------------------------------------------
    // Milliseconds since the system started, 32 bits held signed; wraps after 2^32.
    virtual int32_t GetTickCount() = 0;
    // Uniform in [0, 1).
    virtual float NextRandom() = 0;
    // Mixes the time of day into the generator; later draws depend on it.
    virtual void ReseedRandom() = 0;

    // ---- the machine -----------------------------------------------------------
    // The executable's directory, no trailing separator.
    virtual std::string ExecutableDirectory() = 0;
    // The display adapter the graphics root object describes.
    virtual D3DADAPTER_DESCRIPTION DisplayAdapter() = 0;
    // A logical font from a face name and a size in points.
    virtual std::shared_ptr<StdFont> MakeFontHandle(const std::string& faceName, float pointSize) {
        return std::make_shared<StdFont>(faceName, pointSize);
    }

    // ---- the last caught failure -------------------------------------------------
    void SetLastFailure(int32_t number, std::string description) {
        lastFailureNumber_ = number;
        lastFailureDescription_ = std::move(description);
    }
    int32_t LastFailureNumber() const { return lastFailureNumber_; }
    const std::string& LastFailureDescription() const { return lastFailureDescription_; }

protected:
    // Raises Click on frmMain, for the window implementations.
    void RaiseClick() {
        if (click_) click_();
    }

private:
    std::function<void()> click_;
    int32_t lastFailureNumber_ = 0;
    std::string lastFailureDescription_;
};
