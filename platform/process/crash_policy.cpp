// A crash inside a library as one line, where it can be explained.
#include "platform/process/crash_policy.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/process/display_socket.h"
#include "platform/process/quiet_standard_error.h"

namespace crash_policy {
namespace {

struct sigaction previousSegv {};
struct sigaction previousBus {};
struct sigaction previousAbort {};
volatile int displaySocket = -1;
volatile std::sig_atomic_t windowClosed = 0;
const char* volatile displayLostWhy = "";

// Only async-signal-safe calls from here.
void say(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

// Whether the display's socket has been closed by the other end.
bool displayClosed() {
    if (displaySocket < 0) return false;
    pollfd socket{displaySocket, POLLIN | POLLRDHUP, 0};
    if (poll(&socket, 1, 0) <= 0) return false;
    return (socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

void onCrash(int number) {
    // Our window destroyed from outside: SDL's X11 driver reads what its
    // failed, unchecked calls on the gone window left unwritten, and crashes.
    // What happened is the window's close request.
    if (windowClosed != 0) _exit(0);
    const bool closed = displayClosed();
    if (closed || display_socket::PathConnectionClosed()) {
        QuietStandardError::SpeakAgain();
        say(program_invocation_short_name);
        say(": lost the display: ");
        say(closed ? displayLostWhy : display_socket::LostWhy());
        say("\n");
        _exit(1);
    }
    unsigned long long value = 0;
    const char* kind = "";
    if (MemoryLimit(value, kind)) {
        QuietStandardError::SpeakAgain();
        char megabytes[24] = {};
        size_t at = sizeof megabytes - 1;
        do {
            megabytes[--at] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && at > 0);
        say(program_invocation_short_name);
        say(": not enough memory: a library crashed under the ");
        say(kind);
        say(" limit of ");
        say(megabytes + at);
        say(" MB\n");
        _exit(1);
    }
    // Not ours to explain: the handler from before takes the fault again.
    sigaction(number, number == SIGSEGV ? &previousSegv : number == SIGBUS ? &previousBus : &previousAbort, nullptr);
}

} // namespace

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = &onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    sigaction(SIGABRT, &action, &previousAbort); // glibc's abort in a driver out of memory
}

void SetWindowClosedFromOutside(bool closed) { windowClosed = closed ? 1 : 0; }

bool WindowClosedFromOutside() { return windowClosed != 0; }

void WatchDisplaySocket(int socket, const char* lostWhy) {
    displayLostWhy = lostWhy != nullptr ? lostWhy : "";
    displaySocket = socket;
}

bool MemoryLimit(unsigned long long& megabytes, const char*& kind) {
    bool limited = false;
    const struct {
        int resource;
        const char* name;
    } limits[] = {{RLIMIT_AS, "address-space"}, {RLIMIT_DATA, "data-segment"}};
    for (const auto& each : limits) {
        rlimit limit{};
        if (getrlimit(each.resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
        const unsigned long long value = limit.rlim_cur >> 20;
        if (limited && value >= megabytes) continue;
        limited = true;
        megabytes = value;
        kind = each.name;
    }
    return limited;
}

} // namespace crash_policy
