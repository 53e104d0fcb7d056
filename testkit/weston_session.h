// A Wayland compositor for a test: weston with its X11 backend inside a
// private Xvfb (xvfb_session.h), which gives it a seat (its headless backend
// has none) and lets the test read back what the output shows and click on
// it with xdotool. The output's window sits at the Xvfb's top left corner.
//
//     WestonSession weston({1024, 576});
//     LUMIVANE_REQUIRE_SERVER(weston.Server());
//     if (!weston.Started()) GTEST_SKIP() << weston.Failure(); // weston not installed
//     ASSERT_TRUE(weston.Ready()) << weston.Failure();
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testkit/process.h"
#include "testkit/xvfb_session.h"

class WestonSession {
public:
    struct Options {
        int width = 1024; // the output's size in its own (logical) units
        int height = 576;
        bool pixman = false; // weston's own renderer; else its GL renderer (llvmpipe here)
        int scale = 1;       // the output's scale: its pixels are width × scale by height × scale
        int idleSeconds = 0; // 0: never idle; else the output sleeps after that long without input
    };

    explicit WestonSession(Options options)
        : options_(options),
          server_(std::to_string(options.width * options.scale + 64) + "x" +
                  std::to_string(options.height * options.scale + 64) + "x24") {
        if (!server_.Started()) return;
        char pattern[] = "/tmp/lumivane-wayland-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            failure_ = "cannot make a runtime directory";
            return;
        }
        runtime_ = pattern; // 0700, as a runtime directory must be
        static std::atomic<int> sessions{0};
        socket_ = "lumivane-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
        e2e::Environment compositor;
        compositor.OnlyX(server_.Display()).Set("XDG_RUNTIME_DIR", runtime_);
        std::vector<std::string> command{"weston", "--backend=x11-backend.so",
                                         "--width=" + std::to_string(options.width),
                                         "--height=" + std::to_string(options.height), "--socket=" + socket_,
                                         "--idle-time=" + std::to_string(options.idleSeconds)};
        if (options.pixman) command.push_back("--use-pixman");
        if (options.scale != 1) command.push_back("--scale=" + std::to_string(options.scale));
        weston_.emplace(command, compositor);
        if (!weston_->Started()) failure_ = weston_->Failure();
    }
    ~WestonSession() {
        weston_.reset();
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    }
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    XvfbSession& Server() { return server_; }
    // weston could be run (false: not installed, or no server to run it on).
    bool Started() const { return weston_ && weston_->Started(); }
    const std::string& Failure() const { return failure_; }
    // Waits at most 15 s for weston's socket; false, with Failure() saying
    // why, when weston ended or made none.
    bool Ready() {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        const std::string path = runtime_ + "/" + socket_;
        while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline && weston_->Running())
            std::this_thread::sleep_for(20ms);
        if (std::filesystem::exists(path)) return true;
        failure_ = "weston made no socket: " + weston_->Err();
        return false;
    }
    // A client's environment: this compositor and no X display.
    e2e::Environment Client() const {
        e2e::Environment client;
        client.Unset("DISPLAY")
            .Set("XDG_RUNTIME_DIR", runtime_)
            .Set("WAYLAND_DISPLAY", socket_)
            .Set("SDL_VIDEODRIVER", "wayland");
        return client;
    }
    const std::string& Socket() const { return socket_; }
    const std::string& RuntimeDirectory() const { return runtime_; }
    const Options& Given() const { return options_; }
    pid_t Id() const { return weston_ ? weston_->Id() : -1; }

private:
    Options options_;
    XvfbSession server_;
    std::string runtime_;
    std::string socket_;
    std::string failure_;
    std::optional<e2e::Child> weston_;
};
