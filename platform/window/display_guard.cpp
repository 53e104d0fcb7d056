// The display guard: a watcher process that puts an X display's RandR
// configuration back when we end without doing so ourselves.
#include "platform/window/display_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The X headers come last: they define macros (None, Bool, Status) that would
// trip over the standard headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

// How long we wait for the watcher to record the display before we give up on
// a real mode, and how long we wait for it to end.
constexpr int ArmTimeoutMilliseconds = 2000;
constexpr int ReapTimeoutMilliseconds = 2000;

constexpr char ArmCommand = 'A';
constexpr char DisarmCommand = 'D';
constexpr char Armed = '1';
constexpr char NotArmed = '0';

// ---- the watcher's side -----------------------------------------------------------

// The X11 and RandR calls the watcher makes, loaded at run time.
struct XCalls {
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XGetGeometry) getGeometry = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XDefaultScreen) defaultScreen = nullptr;
    decltype(&::XRootWindow) rootWindow = nullptr;
    decltype(&::XDisplayWidthMM) displayWidthMM = nullptr;
    decltype(&::XDisplayHeightMM) displayHeightMM = nullptr;
    decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&::XSetIOErrorHandler) setIOErrorHandler = nullptr;
    decltype(&::XRRQueryVersion) queryVersion = nullptr;
    decltype(&::XRRGetScreenResourcesCurrent) getScreenResourcesCurrent = nullptr;
    decltype(&::XRRFreeScreenResources) freeScreenResources = nullptr;
    decltype(&::XRRGetCrtcInfo) getCrtcInfo = nullptr;
    decltype(&::XRRFreeCrtcInfo) freeCrtcInfo = nullptr;
    decltype(&::XRRSetCrtcConfig) setCrtcConfig = nullptr;
    decltype(&::XRRSetScreenSize) setScreenSize = nullptr;
};

template <typename Function>
bool loadCall(void* library, const char* name, Function& call) {
    call = reinterpret_cast<Function>(dlsym(library, name));
    return call != nullptr;
}

bool loadXCalls(XCalls& x) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* randr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr || randr == nullptr) return false;
    return loadCall(x11, "XOpenDisplay", x.openDisplay) && loadCall(x11, "XCloseDisplay", x.closeDisplay) &&
           loadCall(x11, "XGetGeometry", x.getGeometry) && loadCall(x11, "XSync", x.sync) &&
           loadCall(x11, "XDefaultScreen", x.defaultScreen) && loadCall(x11, "XRootWindow", x.rootWindow) &&
           loadCall(x11, "XDisplayWidthMM", x.displayWidthMM) &&
           loadCall(x11, "XDisplayHeightMM", x.displayHeightMM) &&
           loadCall(x11, "XSetErrorHandler", x.setErrorHandler) &&
           loadCall(x11, "XSetIOErrorHandler", x.setIOErrorHandler) &&
           loadCall(randr, "XRRQueryVersion", x.queryVersion) &&
           loadCall(randr, "XRRGetScreenResourcesCurrent", x.getScreenResourcesCurrent) &&
           loadCall(randr, "XRRFreeScreenResources", x.freeScreenResources) &&
           loadCall(randr, "XRRGetCrtcInfo", x.getCrtcInfo) && loadCall(randr, "XRRFreeCrtcInfo", x.freeCrtcInfo) &&
           loadCall(randr, "XRRSetCrtcConfig", x.setCrtcConfig) &&
           loadCall(randr, "XRRSetScreenSize", x.setScreenSize);
}

// A refused request is no reason to stop: the watcher tries every step.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
// A lost connection means the server is gone, and its modes with it.
int leaveOnLostConnection(Display*) { _exit(0); }

struct CrtcRecord {
    RRCrtc crtc = 0;
    int x = 0;
    int y = 0;
    RRMode mode = 0;
    Rotation rotation = 0;
    std::vector<RROutput> outputs;
};

struct DisplayRecord {
    int width = 0;
    int height = 0;
    int widthMM = 0;
    int heightMM = 0;
    std::vector<CrtcRecord> crtcs;
};

struct XConnection {
    XCalls x;
    bool loaded = false;
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
};

// A fresh connection for every record: a connection's idea of the screen is
// the one it was opened with.
bool connect(XConnection& c) {
    if (!c.loaded) {
        if (!loadXCalls(c.x)) return false;
        c.loaded = true;
        c.x.setErrorHandler(ignoreXError);
        c.x.setIOErrorHandler(leaveOnLostConnection);
    }
    if (c.display != nullptr) c.x.closeDisplay(c.display);
    c.display = c.x.openDisplay(nullptr);
    if (c.display == nullptr) return false;
    int major = 0;
    int minor = 0;
    // Screen resources without a probe came with RandR 1.3.
    if (!c.x.queryVersion(c.display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        c.x.closeDisplay(c.display);
        c.display = nullptr;
        return false;
    }
    c.screen = c.x.defaultScreen(c.display);
    c.root = c.x.rootWindow(c.display, c.screen);
    return true;
}

// The screen's size as the server has it now.
bool screenSize(XConnection& c, int& width, int& height) {
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!c.x.getGeometry(c.display, c.root, &root, &x, &y, &w, &h, &border, &depth)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

std::optional<DisplayRecord> recordDisplay(XConnection& c) {
    if (!connect(c)) return std::nullopt;
    XRRScreenResources* resources = c.x.getScreenResourcesCurrent(c.display, c.root);
    if (resources == nullptr) return std::nullopt;
    DisplayRecord record;
    if (!screenSize(c, record.width, record.height)) {
        c.x.freeScreenResources(resources);
        return std::nullopt;
    }
    record.widthMM = c.x.displayWidthMM(c.display, c.screen);
    record.heightMM = c.x.displayHeightMM(c.display, c.screen);
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = c.x.getCrtcInfo(c.display, resources, resources->crtcs[i]);
        if (info == nullptr) continue;
        record.crtcs.push_back({resources->crtcs[i], info->x, info->y, info->mode, info->rotation,
                                std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
        c.x.freeCrtcInfo(info);
    }
    c.x.freeScreenResources(resources);
    return record;
}

void restoreDisplay(XConnection& c, DisplayRecord& record) {
    XRRScreenResources* resources = c.x.getScreenResourcesCurrent(c.display, c.root);
    if (resources == nullptr) return;
    int width = record.width;
    int height = record.height;
    screenSize(c, width, height);
    const bool resized = width != record.width || height != record.height;
    // First make room for every recorded CRTC, then put the CRTCs back, then
    // the recorded screen size.
    if (resized) {
        c.x.setScreenSize(c.display, c.root, std::max(width, record.width), std::max(height, record.height),
                          record.widthMM, record.heightMM);
    }
    for (CrtcRecord& crtc : record.crtcs) {
        XRRCrtcInfo* now = c.x.getCrtcInfo(c.display, resources, crtc.crtc);
        const bool changed = now == nullptr || now->mode != crtc.mode || now->x != crtc.x || now->y != crtc.y ||
                             now->rotation != crtc.rotation;
        if (now != nullptr) c.x.freeCrtcInfo(now);
        if (!changed) continue;
        c.x.setCrtcConfig(c.display, resources, crtc.crtc, CurrentTime, crtc.x, crtc.y, crtc.mode, crtc.rotation,
                          crtc.outputs.data(), static_cast<int>(crtc.outputs.size()));
    }
    if (resized) {
        c.x.setScreenSize(c.display, c.root, record.width, record.height, record.widthMM, record.heightMM);
    }
    c.x.freeScreenResources(resources);
    c.x.sync(c.display, False);
}

// The watcher keeps only its socket (as descriptor 3) and /dev/null for the
// standard streams, so that it holds no pipe of ours open after we end.
int keepOnlySocket(int socket) {
    const int kept = fcntl(socket, F_DUPFD, 3);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    if (kept != 3) dup2(kept, 3);
    if (close_range(4, ~0u, 0) != 0) {
        for (int fd = 4; fd < 4096; ++fd) close(fd);
    }
    return 3;
}

[[noreturn]] void runWatcher(int socket) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(number, SIG_IGN);
    prctl(PR_SET_NAME, "lumivane-guard", 0, 0, 0);
    socket = keepOnlySocket(socket);

    XConnection connection;
    std::optional<DisplayRecord> record;
    for (;;) {
        char command = 0;
        const ssize_t got = recv(socket, &command, 1, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break; // we are gone, one way or another
        if (command == ArmCommand) {
            record = recordDisplay(connection);
            const char reply = record ? Armed : NotArmed;
            send(socket, &reply, 1, MSG_NOSIGNAL);
        } else if (command == DisarmCommand) {
            record.reset();
        }
    }
    if (record) restoreDisplay(connection, *record);
    _exit(0);
}

} // namespace

// ---- our side -----------------------------------------------------------------------

DisplayGuard::DisplayGuard() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    if (pid == 0) {
        close(ends[0]);
        runWatcher(ends[1]);
    }
    close(ends[1]);
    socket_ = ends[0];
    watcher_ = pid;
}

DisplayGuard::~DisplayGuard() { stop(); }

bool DisplayGuard::Arm() {
    if (socket_ < 0) return false;
    const char command = ArmCommand;
    if (send(socket_, &command, 1, MSG_NOSIGNAL) != 1) {
        stop();
        return false;
    }
    pollfd answer{socket_, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&answer, 1, ArmTimeoutMilliseconds);
    } while (ready < 0 && errno == EINTR);
    char reply = NotArmed;
    if (ready <= 0 || recv(socket_, &reply, 1, 0) != 1) {
        // A watcher that does not answer in time cannot be trusted with the
        // display; a late answer would also confuse the next request.
        stop();
        return false;
    }
    return reply == Armed;
}

void DisplayGuard::Disarm() {
    if (socket_ < 0) return;
    const char command = DisarmCommand;
    send(socket_, &command, 1, MSG_NOSIGNAL);
}

void DisplayGuard::stop() {
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    if (watcher_ <= 0) return;
    // The watcher ends as soon as it sees the socket closed (after putting an
    // armed display back); do not hang on one that is stuck.
    const timespec pause{0, 2'000'000};
    for (int waited = 0; waited < ReapTimeoutMilliseconds; waited += 2) {
        const pid_t done = waitpid(watcher_, nullptr, WNOHANG);
        if (done == watcher_ || (done < 0 && errno != EINTR)) break;
        nanosleep(&pause, nullptr);
    }
    watcher_ = -1;
}
