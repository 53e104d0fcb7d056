// Starts and stops a private Xvfb; adds display modes through RandR.
#include "testkit/xvfb_session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testkit/process.h"

#include "platform/window/x11/x11_calls.h" // last: the X headers' macros

namespace {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The pid an X server wrote into its lock file, or -1.
pid_t lockOwner(int display) {
    // The server pads the number with blanks, which >> skips. A lock file that is missing or still
    // empty gives -1.
    std::ifstream lock("/tmp/.X" + std::to_string(display) + "-lock");
    long pid = -1;
    if (!(lock >> pid)) return -1;
    return static_cast<pid_t>(pid);
}

// How long a server asked to end (SIGTERM) has before it is killed.
constexpr std::chrono::seconds StopGrace{2};

// Xlib's default handler ends the program on a protocol error. With this one, a request the server
// refuses shows in the call's result instead, and the test goes on.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

// One connection that owns the modes it creates.
struct XvfbSession::Randr {
    const X11Calls* x = nullptr;
    ::Display* display = nullptr;

    ~Randr() {
        if (display != nullptr) x->XCloseDisplay(display);
    }

    bool open(const std::string& name, std::string& failure) {
        x = LoadX11Calls();
        if (x == nullptr) {
            failure = "cannot load the calls the session needs from libX11.so.6 and libXrandr.so.2";
            return false;
        }
        display = x->XOpenDisplay(name.c_str());
        if (display == nullptr) {
            failure = "cannot connect to " + name;
            return false;
        }
        return true;
    }
};

XvfbSession::XvfbSession(std::string screen, int firstDisplay, int attempts, std::chrono::milliseconds timeout) {
    start({screen}, firstDisplay, attempts, timeout);
}

XvfbSession::XvfbSession(const TwoScreens& screens) {
    start({screens.first, screens.second}, 90, 200, std::chrono::seconds(5));
}

void XvfbSession::start(const std::vector<std::string>& screens, int firstDisplay, int attempts,
                        std::chrono::milliseconds timeout) {
    failure_ = "no free display number in :" + std::to_string(firstDisplay) + " to :" +
               std::to_string(firstDisplay + attempts - 1);
    for (int number = firstDisplay; number < firstDisplay + attempts; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (exists("/tmp/.X" + std::to_string(number) + "-lock") || exists(socket)) continue;

        const std::string display = ":" + std::to_string(number);
        std::vector<std::string> words{"Xvfb", display};
        for (size_t i = 0; i < screens.size(); ++i) {
            for (const std::string& word : {std::string("-screen"), std::to_string(i), screens[i]}) words.push_back(word);
        }
        for (const char* word : {"-nolisten", "tcp", "-noreset"}) words.push_back(word);
        auto server = std::make_unique<e2e::Child>(words, e2e::Environment(), std::vector<int>{},
                                                   e2e::ChildOutput::Discarded);
        if (!server->Started()) {
            failure_ = server->Failure();
            installed_ = false;
            return; // not installed: no other number will do better
        }
        const pid_t pid = server->Id();

        const auto deadline = std::chrono::steady_clock::now() + timeout;
        bool ready = false;
        bool exited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!server->Running()) {
                exited = true; // someone else took the number first
                break;
            }
            // Ours, not a server that another test started at the same moment.
            if (exists(socket) && lockOwner(number) == pid) {
                ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ready) {
            child_ = std::move(server);
            server_ = pid;
            display_ = display;
            failure_.clear();
            return;
        }
        if (!exited) {
            server->Stop(StopGrace);
            failure_ = "Xvfb " + display + " did not open its socket in time";
        }
    }
}

XvfbSession::~XvfbSession() {
    randr_.reset(); // the connection goes before its server
    if (child_) child_->Stop(StopGrace);
    if (killed_) {
        // A killed server leaves its lock file and socket behind; they are
        // ours, and would keep the number from every later session.
        const std::string number = display_.substr(1);
        unlink(("/tmp/.X" + number + "-lock").c_str());
        unlink(("/tmp/.X11-unix/X" + number).c_str());
    }
}

void XvfbSession::Kill() {
    randr_.reset();
    if (!child_) return;
    child_->Kill();
    child_.reset();
    // The lock file and socket stay until the session ends: a program of the
    // test that has not connected yet still names this number, and must find
    // no server there, not the next session's that would take the number
    // (and its display modes) the moment it were free.
    killed_ = true;
    server_ = -1;
}

bool XvfbSession::connect() {
    if (randr_) return true;
    if (!Started()) return false;
    auto randr = std::make_unique<Randr>();
    if (!randr->open(display_, failure_)) return false;
    randr->x->XSetErrorHandler(ignoreXError);
    randr_ = std::move(randr);
    return true;
}

bool XvfbSession::AddDisplayMode(int width, int height) {
    if (!connect()) return false;
    const X11Calls& x = *randr_->x;
    ::Display* display = randr_->display;
    const Window root = x.XDefaultRootWindow(display);
    XRRScreenResources* resources = x.XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr || resources->noutput < 1) {
        if (resources != nullptr) x.XRRFreeScreenResources(resources);
        failure_ = "the server has no RandR output";
        return false;
    }
    // Plausible timings for a 60 Hz mode; Xvfb only needs the sizes.
    std::string name = "test-" + std::to_string(width) + "x" + std::to_string(height);
    XRRModeInfo mode{};
    mode.width = static_cast<unsigned int>(width);
    mode.height = static_cast<unsigned int>(height);
    mode.hSyncStart = mode.width + 16;
    mode.hSyncEnd = mode.width + 112;
    mode.hTotal = mode.width + 160;
    mode.vSyncStart = mode.height + 10;
    mode.vSyncEnd = mode.height + 12;
    mode.vTotal = mode.height + 45;
    mode.dotClock = 60ul * mode.hTotal * mode.vTotal;
    mode.name = name.data();
    mode.nameLength = static_cast<unsigned int>(name.size());
    const RRMode id = x.XRRCreateMode(display, root, &mode);
    if (id != 0) x.XRRAddOutputMode(display, resources->outputs[0], id);
    x.XSync(display, False);
    x.XRRFreeScreenResources(resources);
    if (id == 0) failure_ = "the server refused the mode " + name;
    return id != 0;
}

bool XvfbSession::ShownSize(int& width, int& height) {
    if (!connect()) return false;
    return FirstCrtcSize(*randr_->x, randr_->display, randr_->x->XDefaultRootWindow(randr_->display), width, height);
}

bool XvfbSession::RootRedirected() {
    if (!connect()) return false;
    XWindowAttributes attributes{};
    if (randr_->x->XGetWindowAttributes(randr_->display, randr_->x->XDefaultRootWindow(randr_->display), &attributes) == 0)
        return false;
    return (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}

std::vector<uint32_t> XvfbSession::ReadScreen(int& width, int& height) {
    std::vector<uint32_t> pixels;
    if (!connect()) return pixels;
    const X11Calls& x = *randr_->x;
    ::Display* display = randr_->display;
    const Window root = x.XDefaultRootWindow(display);
    int rootWidth = 0;
    int rootHeight = 0;
    if (!RootWindowSize(x, display, root, rootWidth, rootHeight)) return pixels;
    const auto w = static_cast<unsigned int>(rootWidth);
    const auto h = static_cast<unsigned int>(rootHeight);
    XImage* image = x.XGetImage(display, root, 0, 0, w, h, AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    width = rootWidth;
    height = rootHeight;
    pixels.resize(static_cast<size_t>(w) * h);
    for (unsigned int row = 0; row < h; ++row) {
        for (unsigned int column = 0; column < w; ++column) {
            pixels[static_cast<size_t>(row) * w + column] =
                static_cast<uint32_t>(XGetPixel(image, static_cast<int>(column), static_cast<int>(row))) & 0xFFFFFFu;
        }
    }
    XDestroyImage(image);
    return pixels;
}
