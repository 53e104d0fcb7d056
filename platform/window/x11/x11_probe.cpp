// Connecting to the X server once, in a child, with a deadline; its direct rendering.
#include "platform/window/x11/x11_probe.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/stop_signals.h"
#include "platform/window/x11/x11_calls.h" // last: the X headers' macros

namespace {

constexpr int Answered = 0;
constexpr int Refused = 1;

// The child's own handlers: whatever the parent installed would speak for
// the parent (its one line) from the child.
int ignoreError(Display*, XErrorEvent*) { return 0; }
int refusedOnLostConnection(Display*) { _exit(Refused); }

void endChild(pid_t child) {
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string ProbeXServer(const std::string& display, int deadlineMilliseconds) {
    const std::string named = "the X server DISPLAY=" + display;
    const X11Calls* x = LoadX11Calls(); // loaded here, not in the child
    if (x == nullptr) return {};        // SDL's driver will say it cannot load Xlib
    const bool requestBefore = StopSignals::PendingSignal() != 0;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return {}; // no worse than connecting without a deadline
    if (child == 0) {
        // A parent ended by a stop request past its grace (window_waits.h)
        // takes its probe with it: never a child left waiting for a server.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(Refused);
        // Xlib's own complaints (a refused cookie, say) are not for the user.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        x->XSetErrorHandler(ignoreError);
        x->XSetIOErrorHandler(refusedOnLostConnection);
        Display* connection = x->XOpenDisplay(display.c_str());
        _exit(connection != nullptr ? Answered : Refused);
    }
    const timespec pause{0, 2'000'000};
    for (int waited = 0;; waited += 2) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == Answered) return {};
            return "cannot connect to " + named + " (check DISPLAY and that the server runs)";
        }
        if (done < 0 && errno != EINTR) return {};
        const int request = StopSignals::PendingSignal();
        if (request != 0 && !requestBefore) {
            endChild(child);
            std::signal(request, SIG_DFL);
            std::raise(request);
            _exit(128 + request); // not reached: the default action ends us
        }
        if (waited >= deadlineMilliseconds) {
            endChild(child);
            return named + " did not answer within " + std::to_string(deadlineMilliseconds / 1000) +
                   " s (check DISPLAY and XAUTHORITY)";
        }
        nanosleep(&pause, nullptr);
    }
}

bool XServerOffersDirectRendering(XWindowRef window) {
    const X11Calls* x = LoadX11Calls();
    if (!window || x == nullptr) return true; // cannot tell: let the renderer decide
    int opcode = 0;
    int event = 0;
    int error = 0;
    for (const char* name : {"DRI3", "DRI2"})
        if (x->XQueryExtension(window.display, name, &opcode, &event, &error)) return true;
    return false;
}
