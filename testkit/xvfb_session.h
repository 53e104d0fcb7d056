// A private X server for a test: starts `Xvfb :N -screen 0 <size>` on the first
// free display number it finds, and stops it again when the session ends.
//
//     XvfbSession x;
//     LUMIVANE_REQUIRE_SERVER(x); // testkit/xvfb_required.h
//     setenv("DISPLAY", x.Display().c_str(), 1);
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {
class Child;
}

class XvfbSession {
public:
    // Tries display numbers firstDisplay, firstDisplay + 1, ... (attempts of
    // them), skipping those with a lock file or a socket, and waits for the
    // server's socket /tmp/.X11-unix/X<N> at most `timeout` for each.
    explicit XvfbSession(std::string screen = "1024x768x24", int firstDisplay = 90, int attempts = 200,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // A server of two screens, `-screen 0 first -screen 1 second`. Display()
    // names the server (":N", screen 0, which the session's own calls use);
    // ":N.1" is the second screen.
    struct TwoScreens {
        std::string first;
        std::string second;
    };
    explicit XvfbSession(const TwoScreens& screens);
    ~XvfbSession(); // stops the server (SIGTERM, then SIGKILL) and reaps it
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool Started() const { return server_ > 0; }
    // False when Xvfb itself could not be run (not installed); a server that
    // could not be started otherwise is a failure, never a reason to skip.
    bool Installed() const { return installed_; }
    // ":N" while started.
    const std::string& Display() const { return display_; }
    // Why the server could not be started.
    const std::string& Failure() const { return failure_; }
    pid_t ServerId() const { return server_; }
    // Ends the server at once (SIGKILL), as a crash would, after closing our
    // own connection to it; the session is then no longer started. The number
    // stays taken until the session ends (see Kill).
    void Kill();

    // Offers one more display mode of this size (Xvfb lists only its screen
    // size), so that a program can switch to it. The mode lasts as long as the
    // session. False, with Failure() saying why, when the server refuses.
    bool AddDisplayMode(int width, int height);
    // The size the server's first CRTC shows now, or false when it cannot be read.
    bool ShownSize(int& width, int& height);
    // Whether some client, a window manager, holds the first screen's root
    // for substructure redirect: read from the root's event masks, so the
    // question takes nothing from a manager that is just starting.
    bool RootRedirected();
    // What the screen shows now, as 0x00RRGGBB words row by row (a 24-bit
    // screen); empty when it cannot be read.
    std::vector<uint32_t> ReadScreen(int& width, int& height);

private:
    struct Randr;
    void start(const std::vector<std::string>& screens, int firstDisplay, int attempts,
               std::chrono::milliseconds timeout);
    bool connect();

    std::unique_ptr<e2e::Child> child_; // the server, while it runs
    pid_t server_ = -1;
    bool killed_ = false; // its lock file and socket are left for the destructor
    bool installed_ = true;
    std::string display_;
    std::string failure_;
    std::unique_ptr<Randr> randr_;
};
