// X errors and a lost X connection as one line, or as a close request.
#include "platform/window/x11_errors.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <string>
#include <unistd.h>

#include "platform/runtime/failure_line.h"
#include "platform/window/sdl_window.h"
#include "platform/window/x11_calls.h" // last: the X headers' macros

namespace {

// The handlers can reach no object: the watched window is process state,
// written by the window's thread and read in the handlers on that thread.
Display* watchedDisplay = nullptr;
Window watchedWindow = 0;
volatile std::sig_atomic_t windowGone = 0;  // destroyed from outside, not yet taken
volatile std::sig_atomic_t windowDead = 0;  // destroyed from outside at some time
Display* glxAskedOf = nullptr;               // the connection glxRequest was asked on
int glxRequest = -1;                         // the GLX extension's major opcode there
struct sigaction previousSegv {};
struct sigaction previousBus {};
struct sigaction previousAbort {};

[[noreturn]] void lostTheDisplay(const std::string& why) {
    QuietStandardError::SpeakAgain();
    ReportFailureLine(program_invocation_short_name, "lost the display: " + why);
    _exit(1);
}

// The address-space limit in MB, when one is set (async-signal-safe).
bool addressSpaceLimit(unsigned long long& megabytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    megabytes = limit.rlim_cur >> 20;
    return true;
}

int onXError(Display* display, XErrorEvent* error) {
    if (watchedWindow != 0 && (error->resourceid == watchedWindow || windowDead)) {
        windowDead = 1;
        windowGone = 1;
        return 0;
    }
    char text[256] = "unknown error";
    if (const X11Calls* x = LoadX11Calls()) x->getErrorText(display, error->error_code, text, sizeof text);
    // Where GL's driver cannot be mapped, Mesa falls back to asking the
    // server for an indirect context, which a server without one refuses:
    // under an address-space limit that refusal means too little memory for
    // the driver, and the line says so.
    unsigned long long megabytes = 0;
    if (display == glxAskedOf && error->request_code == glxRequest && addressSpaceLimit(megabytes)) {
        QuietStandardError::SpeakAgain();
        ReportFailureLine(program_invocation_short_name,
                          "not enough memory: the GL driver did not load under the address-space limit of " +
                              std::to_string(megabytes) + " MB (the X server refused GLX request " +
                              std::to_string(error->minor_code) + ": " + text + ")");
        _exit(1);
    }
    lostTheDisplay(std::string("X error ") + text + " (request " + std::to_string(error->request_code) + "." +
                   std::to_string(error->minor_code) + ", resource " + std::to_string(error->resourceid) + ")");
}

int onLostConnection(Display*) {
    const char* name = std::getenv("DISPLAY");
    lostTheDisplay(std::string("the connection to the X server ") + (name != nullptr ? name : "") + " is broken");
}

// Whether our connection's socket has been closed by the other end.
bool connectionClosed() {
    if (watchedDisplay == nullptr) return false;
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr) return false;
    pollfd socket{x->connectionNumber(watchedDisplay), POLLIN | POLLRDHUP, 0};
    if (poll(&socket, 1, 0) <= 0) return false;
    return (socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

void onCrash(int number) {
    if (connectionClosed()) {
        // Only async-signal-safe calls from here.
        QuietStandardError::SpeakAgain();
        static constexpr char Line[] = ": lost the display: the X server went away under the graphics driver\n";
        const size_t nameLength = std::strlen(program_invocation_short_name);
        (void)!write(STDERR_FILENO, program_invocation_short_name, nameLength);
        (void)!write(STDERR_FILENO, Line, sizeof Line - 1);
        _exit(1);
    }
    // Under an address-space limit, a library that crashes has almost always
    // met a failed allocation it did not check (Mesa's driver does so from
    // about 2 GB down): that is not enough memory, and says so.
    unsigned long long value = 0;
    if (addressSpaceLimit(value)) {
        QuietStandardError::SpeakAgain();
        char megabytes[24];
        size_t at = sizeof megabytes;
        do {
            megabytes[--at] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && at > 0);
        static constexpr char Start[] = ": not enough memory: a library crashed under the address-space limit of ";
        static constexpr char End[] = " MB\n";
        (void)!write(STDERR_FILENO, program_invocation_short_name, std::strlen(program_invocation_short_name));
        (void)!write(STDERR_FILENO, Start, sizeof Start - 1);
        (void)!write(STDERR_FILENO, megabytes + at, sizeof megabytes - at);
        (void)!write(STDERR_FILENO, End, sizeof End - 1);
        _exit(1);
    }
    // Not ours to explain: the handler from before takes the fault again.
    sigaction(number, number == SIGSEGV ? &previousSegv : number == SIGBUS ? &previousBus : &previousAbort, nullptr);
}

} // namespace

void WatchXErrors() {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr) return;
    x->setErrorHandler(onXError);
    x->setIOErrorHandler(onLostConnection);
    static bool crashHandlers = false;
    if (crashHandlers) return;
    crashHandlers = true;
    struct sigaction action {};
    action.sa_handler = &onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    sigaction(SIGABRT, &action, &previousAbort); // glibc's abort in a driver out of memory
}

void WatchXWindow(void* display, unsigned long window) {
    watchedDisplay = static_cast<Display*>(display);
    // Which requests are GLX's, asked once per connection before GL is set up.
    const X11Calls* x = LoadX11Calls();
    if (x != nullptr && watchedDisplay != nullptr && glxAskedOf != watchedDisplay) {
        int major = 0;
        int firstEvent = 0;
        int firstError = 0;
        glxRequest = x->queryExtension(watchedDisplay, "GLX", &major, &firstEvent, &firstError) ? major : -1;
        glxAskedOf = watchedDisplay;
    }
    watchedWindow = window;
    windowGone = 0;
    windowDead = 0;
}

namespace {

void putBack(int type) {
    XEvent notice{};
    notice.xany.type = type;
    notice.xany.send_event = True;
    notice.xany.display = watchedDisplay;
    notice.xany.window = watchedWindow; // xunmap.event and xmap.event
    if (type == UnmapNotify) notice.xunmap.window = watchedWindow;
    if (type == MapNotify) notice.xmap.window = watchedWindow;
    LoadX11Calls()->putBackEvent(watchedDisplay, &notice);
}

// Our window's state as the server has it: gone, unmapped or mapped.
enum class Presence { Gone, Unmapped, Mapped };
Presence windowPresence(const X11Calls& x) {
    XWindowAttributes attributes{};
    // A window gone answers BadWindow, which onXError takes as expected.
    if (x.getWindowAttributes(watchedDisplay, watchedWindow, &attributes) == 0) return Presence::Gone;
    return attributes.map_state == IsUnmapped ? Presence::Unmapped : Presence::Mapped;
}

Bool isMappedOrDestroyed(Display*, XEvent* event, XPointer) {
    return (event->type == MapNotify && event->xmap.window == watchedWindow) ||
           (event->type == DestroyNotify && event->xdestroywindow.window == watchedWindow);
}

} // namespace

void AnswerXHideWait() {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr || watchedDisplay == nullptr || watchedWindow == 0) return;
    if (windowPresence(*x) != Presence::Mapped) putBack(UnmapNotify);
}

bool AnswerXShowWait() {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr || watchedDisplay == nullptr || watchedWindow == 0) return false;
    if (windowPresence(*x) == Presence::Mapped) return false;
    putBack(MapNotify);
    return true;
}

void AwaitXWindowMapped(bool answered) {
    const X11Calls* x = LoadX11Calls();
    if (!answered || x == nullptr || watchedDisplay == nullptr || watchedWindow == 0) return;
    const int socket = x->connectionNumber(watchedDisplay);
    for (int waited = 0; waited < 2000 && windowDead == 0; waited += 10) {
        XEvent event{};
        if (x->checkIfEvent(watchedDisplay, &event, &isMappedOrDestroyed, nullptr)) {
            if (event.type == DestroyNotify) {
                windowDead = 1;
                windowGone = 1;
            }
            return;
        }
        pollfd readable{socket, POLLIN, 0};
        poll(&readable, 1, 10);
    }
}

void SettleXErrors() {
    const X11Calls* x = LoadX11Calls();
    if (x != nullptr && watchedDisplay != nullptr) x->sync(watchedDisplay, False);
}

bool TakeXWindowGone() {
    if (windowGone == 0) return false;
    windowGone = 0;
    return true;
}
