// Destroys windows at their CreateNotify, through libX11 loaded at run time.
#include "testkit/window_destroyer.h"

#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h> // last: its macros

// Loads the Xlib calls with dlopen, then runs a thread that destroys new children of the root
// window. The constructor sets everything up in order (calls, connection, event selection, wake
// pipe) and starts the thread last, so a joinable thread means that every step worked. From then
// until the destructor joins it, only that thread uses the display connection. A byte in the wake
// pipe ends its loop.
struct WindowDestroyer::State {
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XSelectInput) selectInput = nullptr;
    decltype(&::XDefaultRootWindow) defaultRoot = nullptr;
    decltype(&::XPending) pending = nullptr;
    decltype(&::XNextEvent) nextEvent = nullptr;
    decltype(&::XDestroyWindow) destroyWindow = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XConnectionNumber) connectionNumber = nullptr;
    decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
    ::Display* display = nullptr;
    std::string failure;
    // Atomic because the thread raises it while Destroyed() may read it from another thread.
    std::atomic<int> destroyed{0};
    int limit = 0;
    int spared = 0;
    int seen = 0;
    int wake[2] = {-1, -1};
    std::thread thread;

    // The cast is unchecked, so the name must be that of the function whose type the field has.
    template <class F> bool load(void* library, F& into, const char* name) {
        into = reinterpret_cast<F>(dlsym(library, name));
        return into != nullptr;
    }

    void run() {
        const Window root = defaultRoot(display);
        for (;;) {
            // Empties Xlib's own queue before polling: events already read from the socket would
            // not make it readable again, and poll could sleep on them.
            while (pending(display) > 0) {
                XEvent event{};
                nextEvent(display, &event);
                // seen goes up only for CreateNotify events of the root's children, since && stops
                // at the first false test. With spared = 2, the first two compare 0 and 1 and are
                // left; the third compares 2 >= 2 and is destroyed if the limit allows.
                if (event.type == CreateNotify && event.xcreatewindow.parent == root && seen++ >= spared &&
                    destroyed.load() < limit) {
                    destroyWindow(display, event.xcreatewindow.window);
                    // Waits for the server to handle the request, so the count rises only
                    // afterwards.
                    sync(display, False);
                    ++destroyed;
                }
            }
            pollfd fds[2] = {{connectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
            poll(fds, 2, -1);
            if (fds[1].revents != 0) return;
        }
    }
};

namespace {
// The window may be gone already, destroyed by its own client: no matter.
int ignoreError(Display*, XErrorEvent*) { return 0; }
} // namespace

WindowDestroyer::WindowDestroyer(const std::string& display, int count, int spared)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.limit = count;
    s.spared = spared;
    void* library = dlopen("libX11.so.6", RTLD_NOW);
    if (library == nullptr || !s.load(library, s.openDisplay, "XOpenDisplay") ||
        !s.load(library, s.closeDisplay, "XCloseDisplay") || !s.load(library, s.selectInput, "XSelectInput") ||
        !s.load(library, s.defaultRoot, "XDefaultRootWindow") || !s.load(library, s.pending, "XPending") ||
        !s.load(library, s.nextEvent, "XNextEvent") || !s.load(library, s.destroyWindow, "XDestroyWindow") ||
        !s.load(library, s.sync, "XSync") || !s.load(library, s.connectionNumber, "XConnectionNumber") ||
        !s.load(library, s.setErrorHandler, "XSetErrorHandler")) {
        s.failure = "cannot load libX11.so.6's calls";
        return;
    }
    s.display = s.openDisplay(display.c_str());
    if (s.display == nullptr) {
        s.failure = "cannot connect to " + display;
        return;
    }
    // Xlib's default handler would exit the process on an error; this setting is process-wide.
    s.setErrorHandler(ignoreError);
    s.selectInput(s.display, s.defaultRoot(s.display), SubstructureNotifyMask);
    s.sync(s.display, False); // watching from here on
    if (pipe2(s.wake, O_CLOEXEC) != 0) {
        s.failure = "cannot make a pipe";
        return;
    }
    s.thread = std::thread([&s] { s.run(); });
}

WindowDestroyer::~WindowDestroyer() {
    State& s = *state_;
    if (s.thread.joinable()) {
        (void)!write(s.wake[1], "x", 1);
        // The join must come before the pipe and display are closed, as the loop uses both.
        s.thread.join();
    }
    for (const int fd : s.wake)
        if (fd >= 0) close(fd);
    if (s.display != nullptr) s.closeDisplay(s.display);
}

bool WindowDestroyer::Started() const { return state_->thread.joinable(); }

const std::string& WindowDestroyer::Failure() const { return state_->failure; }

int WindowDestroyer::Destroyed() const { return state_->destroyed; }
