// The display guard: a watcher process that puts an X display's RandR
// configuration back when we end without doing so ourselves.
#include "platform/window/x11/display_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/window/x11/x11_calls.h" // last: the X headers' macros

namespace {

// How long we wait for the watcher to record the display before we give up on
// a real mode, and how long we wait for it to end.
constexpr int AnswerTimeoutMilliseconds = 2000;
constexpr int ReapTimeoutMilliseconds = 2000;

constexpr char ArmCommand = 'A'; // then the mode's width and height, 16 bits each, its RandR id and the screen
constexpr char DisarmCommand = 'D';
constexpr char OursCommand = 'O';        // does the display still show our mode?
constexpr char RestoreKeptCommand = 'R'; // put back what the answer 'no' kept
constexpr char Yes = '1';
constexpr char No = '0';

// ---- the watcher's side -----------------------------------------------------------

// A refused request is no reason to stop: the watcher tries every step.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
// A lost connection means the server is gone, and its modes with it: the
// watcher never outlives its connection.
int leaveOnLostConnection(Display*) { _exit(0); }

struct CrtcRecord {
    RRCrtc crtc = 0;
    int x = 0;
    int y = 0;
    RRMode mode = 0;
    Rotation rotation = 0;
    unsigned int width = 0;
    unsigned int height = 0;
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
    const X11Calls* x = nullptr;
    Display* display = nullptr;
    int wanted = -1; // the screen to watch; -1: the display's default
    int screen = 0;
    Window root = 0;
};

// A fresh connection for every record: a connection's idea of the screen is
// the one it was opened with.
bool connect(XConnection& c) {
    if (c.x == nullptr) {
        c.x = LoadX11Calls();
        if (c.x == nullptr) return false;
        c.x->XSetErrorHandler(ignoreXError);
        c.x->XSetIOErrorHandler(leaveOnLostConnection);
    }
    if (c.display != nullptr) c.x->XCloseDisplay(c.display);
    c.display = c.x->XOpenDisplay(nullptr);
    if (c.display == nullptr) return false;
    int major = 0;
    int minor = 0;
    // Screen resources without a probe came with RandR 1.3.
    if (!c.x->XRRQueryVersion(c.display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        c.x->XCloseDisplay(c.display);
        c.display = nullptr;
        return false;
    }
    const bool known = c.wanted >= 0 && c.wanted < c.x->XScreenCount(c.display);
    c.screen = known ? c.wanted : c.x->XDefaultScreen(c.display);
    c.root = c.x->XRootWindow(c.display, c.screen);
    return true;
}

std::optional<DisplayRecord> recordDisplay(XConnection& c) {
    if (!connect(c)) return std::nullopt;
    const X11Calls& x = *c.x;
    XRRScreenResources* resources = x.XRRGetScreenResourcesCurrent(c.display, c.root);
    if (resources == nullptr) return std::nullopt;
    DisplayRecord record;
    if (!RootWindowSize(x, c.display, c.root, record.width, record.height)) {
        x.XRRFreeScreenResources(resources);
        return std::nullopt;
    }
    record.widthMM = x.XDisplayWidthMM(c.display, c.screen);
    record.heightMM = x.XDisplayHeightMM(c.display, c.screen);
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = x.XRRGetCrtcInfo(c.display, resources, resources->crtcs[i]);
        if (info == nullptr) continue;
        record.crtcs.push_back({resources->crtcs[i], info->x, info->y, info->mode, info->rotation, info->width,
                                info->height, std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
        x.XRRFreeCrtcInfo(info);
    }
    x.XRRFreeScreenResources(resources);
    return record;
}

// Whether the display still shows the mode we set: a CRTC that the record has
// at another size now shows exactly width × height. Once someone else has
// changed the display again, the original is no longer ours to put back.
// With the RandR mode we set known, it must be that very mode: a user's own
// mode of the same size is not ours.
bool showsOurMode(XConnection& c, const DisplayRecord& original, int width, int height, RRMode ours) {
    const std::optional<DisplayRecord> now = recordDisplay(c);
    if (!now) return false;
    for (const CrtcRecord& crtc : now->crtcs) {
        if (crtc.mode == 0 || static_cast<int>(crtc.width) != width || static_cast<int>(crtc.height) != height)
            continue;
        if (ours != 0 && crtc.mode != ours) continue;
        for (const CrtcRecord& before : original.crtcs)
            if (before.crtc == crtc.crtc && (before.width != crtc.width || before.height != crtc.height)) return true;
    }
    return false;
}

// The id when the screen has a mode of that id and size, else 0.
RRMode modeOfSize(XConnection& c, unsigned long id, int width, int height) {
    if (id == 0 || c.display == nullptr) return 0;
    XRRScreenResources* resources = c.x->XRRGetScreenResourcesCurrent(c.display, c.root);
    if (resources == nullptr) return 0;
    RRMode found = 0;
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& mode = resources->modes[i];
        if (mode.id == id && static_cast<int>(mode.width) == width && static_cast<int>(mode.height) == height)
            found = mode.id;
    }
    c.x->XRRFreeScreenResources(resources);
    return found;
}

void restoreDisplay(XConnection& c, const DisplayRecord& record) {
    const X11Calls& x = *c.x;
    XRRScreenResources* resources = x.XRRGetScreenResourcesCurrent(c.display, c.root);
    if (resources == nullptr) return;
    int width = record.width;
    int height = record.height;
    RootWindowSize(x, c.display, c.root, width, height);
    const bool resized = width != record.width || height != record.height;
    // First make room for every recorded CRTC, then put the CRTCs back, then
    // the recorded screen size.
    if (resized) {
        x.XRRSetScreenSize(c.display, c.root, std::max(width, record.width), std::max(height, record.height),
                        record.widthMM, record.heightMM);
    }
    for (const CrtcRecord& crtc : record.crtcs) {
        XRRCrtcInfo* now = x.XRRGetCrtcInfo(c.display, resources, crtc.crtc);
        const bool changed = now == nullptr || now->mode != crtc.mode || now->x != crtc.x || now->y != crtc.y ||
                             now->rotation != crtc.rotation;
        if (now != nullptr) x.XRRFreeCrtcInfo(now);
        if (!changed) continue;
        std::vector<RROutput> outputs = crtc.outputs;
        x.XRRSetCrtcConfig(c.display, resources, crtc.crtc, CurrentTime, crtc.x, crtc.y, crtc.mode, crtc.rotation,
                        outputs.data(), static_cast<int>(outputs.size()));
    }
    if (resized) {
        x.XRRSetScreenSize(c.display, c.root, record.width, record.height, record.widthMM, record.heightMM);
    }
    x.XRRFreeScreenResources(resources);
    x.XSync(c.display, False);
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

bool receiveExactly(int socket, void* into, size_t size) {
    auto* bytes = static_cast<char*>(into);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(socket, bytes + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

void reply(int socket, bool yes) {
    const char answer = yes ? Yes : No;
    send(socket, &answer, 1, MSG_NOSIGNAL);
}

// Waits for the next command; while the watcher holds a connection, a server
// that goes away ends the watcher (through the I/O error handler).
bool nextCommand(int socket, XConnection& c, char& command) {
    for (;;) {
        pollfd ends[2] = {{socket, POLLIN, 0}, {-1, POLLIN, 0}};
        if (c.display != nullptr) ends[1].fd = c.x->XConnectionNumber(c.display);
        const int ready = poll(ends, c.display != nullptr ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ends[1].revents != 0) {
            c.x->XPending(c.display); // reads what came; a closed connection never returns
            if ((ends[1].revents & (POLLHUP | POLLERR)) != 0) _exit(0);
        }
        if (ends[0].revents != 0) return receiveExactly(socket, &command, 1);
    }
}

[[noreturn]] void runWatcher(int socket) {
    // Out of the program's process group and session at once: a signal meant
    // for the program (Ctrl-C, a kill of its group, a closing terminal, a
    // timeout's SIGKILL) never reaches the watcher, which must outlive it.
    setsid();
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(number, SIG_IGN);
    prctl(PR_SET_NAME, "lumivane-guard", 0, 0, 0);
    socket = keepOnlySocket(socket);

    XConnection connection;
    std::optional<DisplayRecord> original; // what to put back when we end
    std::optional<DisplayRecord> kept;     // a configuration to put back after our own leave
    uint16_t size[2] = {0, 0};             // the mode we set
    RRMode ours = 0;                       // and its RandR id, when known
    char command = 0;
    while (nextCommand(socket, connection, command)) {
        if (command == ArmCommand) {
            uint64_t id = 0;
            int32_t screen = -1;
            if (!receiveExactly(socket, size, sizeof size) || !receiveExactly(socket, &id, sizeof id) ||
                !receiveExactly(socket, &screen, sizeof screen))
                break;
            connection.wanted = screen;
            original = recordDisplay(connection);
            ours = original ? modeOfSize(connection, static_cast<unsigned long>(id), size[0], size[1]) : 0;
            kept.reset();
            reply(socket, original.has_value());
        } else if (command == DisarmCommand) {
            original.reset();
            kept.reset();
        } else if (command == OursCommand) {
            const bool stillOurs = original && showsOurMode(connection, *original, size[0], size[1], ours);
            if (!stillOurs) kept = recordDisplay(connection);
            reply(socket, stillOurs);
        } else if (command == RestoreKeptCommand) {
            if (kept) restoreDisplay(connection, *kept);
            original.reset();
            kept.reset();
            reply(socket, true);
        }
    }
    // We are gone, one way or another.
    if (kept) {
        restoreDisplay(connection, *kept);
    } else if (original && showsOurMode(connection, *original, size[0], size[1], ours)) {
        restoreDisplay(connection, *original);
    }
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

bool DisplayGuard::ask(const void* request, size_t size) {
    if (socket_ < 0) return false;
    if (send(socket_, request, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
        stop();
        return false;
    }
    pollfd answer{socket_, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&answer, 1, AnswerTimeoutMilliseconds);
    } while (ready < 0 && errno == EINTR);
    char reply = No;
    if (ready <= 0 || recv(socket_, &reply, 1, 0) != 1) {
        // A watcher that does not answer in time cannot be trusted with the
        // display; a late answer would also confuse the next request.
        stop();
        return false;
    }
    return reply == Yes;
}

bool DisplayGuard::Arm(int width, int height, unsigned long mode, int screen) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    char request[1 + 2 * sizeof(uint16_t) + sizeof(uint64_t) + sizeof(int32_t)] = {ArmCommand};
    const uint16_t size[2] = {static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    const uint64_t id = mode;
    const int32_t on = screen;
    std::memcpy(request + 1, size, sizeof size);
    std::memcpy(request + 1 + sizeof size, &id, sizeof id);
    std::memcpy(request + 1 + sizeof size + sizeof id, &on, sizeof on);
    return ask(request, sizeof request);
}

void DisplayGuard::Disarm() {
    if (socket_ < 0) return;
    const char command = DisarmCommand;
    send(socket_, &command, 1, MSG_NOSIGNAL);
}

bool DisplayGuard::StillOurs() {
    const char command = OursCommand;
    return ask(&command, 1);
}

void DisplayGuard::RestoreKept() {
    const char command = RestoreKeptCommand;
    ask(&command, 1);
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
