// X errors and a lost X connection as one line, or as a close request.
#include "platform/window/x11/x11_errors.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/process/crash_policy.h"
#include "platform/process/failure_line.h"
#include "platform/process/quiet_standard_error.h"
#include "platform/process/window_waits.h"
#include "platform/window/x11/x11_calls.h" // last: the X headers' macros

namespace {

// Xlib's handlers take no pointer of ours: the watched window's record, set
// and read on the window's thread.
XWindowWatch* watched = nullptr;

constexpr const char LostUnderDriver[] = "the X server went away under the graphics driver";

// While SDL makes our window (XWindowCreation): the errors about a window or
// a drawable that no watch took, kept for the watch to come.
struct KeptError {
    Display* display;
    unsigned long resource;
    unsigned char code;
    unsigned char request;
    unsigned char minor;
};
constexpr int MostKept = 16;
KeptError kept[MostKept];
int keptCount = 0;
int creating = 0;

[[noreturn]] void lostTheDisplay(const std::string& why) {
    QuietStandardError::SpeakAgain();
    ReportFailureLine(program_invocation_short_name, "lost the display: " + why);
    _exit(1);
}

// Whether a resource was made on this connection: its XID lies in the
// connection's range (Xlib's public record names the resource base and mask
// private3 and private4).
bool ownResource(Display* display, unsigned long resource) {
    const _XPrivDisplay connection = reinterpret_cast<_XPrivDisplay>(display);
    return (resource & ~connection->private4) == connection->private3;
}

[[noreturn]] void reportXError(Display* display, unsigned char code, unsigned char request, unsigned char minor,
                               unsigned long resource) {
    char text[256] = "unknown error";
    if (const X11Calls* x = LoadX11Calls()) x->XGetErrorText(display, code, text, sizeof text);
    lostTheDisplay(std::string("X error ") + text + " (request " + std::to_string(request) + "." +
                   std::to_string(minor) + ", resource " + std::to_string(resource) + ")");
}

int onXError(Display* display, XErrorEvent* error) {
    if (watched != nullptr && watched->TakesError(error->resourceid)) return 0;
    // A window destroyed from outside the moment the server made it (at its
    // CreateNotify, before SDL set one property) answers every request of
    // SDL's about it with BadWindow or BadDrawable, and what SDL or the GL
    // driver made on it then fails in turn (BadGC), all before the window is
    // watched: kept, one a resource, until the watch says whose window it was.
    if (creating > 0 && (error->error_code == BadWindow || error->error_code == BadPixmap ||
                         error->error_code == BadDrawable || error->error_code == BadGC)) {
        for (int i = 0; i < keptCount; ++i)
            if (kept[i].display == display && kept[i].resource == error->resourceid) return 0;
        if (keptCount < MostKept) {
            kept[keptCount++] = {display, error->resourceid, error->error_code, error->request_code, error->minor_code};
            // A window of ours, gone while SDL makes it (SDL may crash on
            // that before the watch can say so).
            if (error->error_code == BadWindow && ownResource(display, error->resourceid))
                crash_policy::SetWindowClosedFromOutside(true);
            return 0;
        }
    }
    char text[256] = "unknown error";
    if (const X11Calls* x = LoadX11Calls()) x->XGetErrorText(display, error->error_code, text, sizeof text);
    // Where GL's driver cannot be mapped, Mesa falls back to asking the
    // server for an indirect context, which a server without one refuses:
    // under an address-space limit that refusal means too little memory for
    // the driver, and the line says so.
    unsigned long long megabytes = 0;
    const char* kind = "";
    if (watched != nullptr && watched->IsGlxRequest(display, error->request_code) &&
        crash_policy::MemoryLimit(megabytes, kind)) {
        QuietStandardError::SpeakAgain();
        ReportFailureLine(program_invocation_short_name,
                          std::string("not enough memory: the GL driver did not load under the ") + kind +
                              " limit of " + std::to_string(megabytes) + " MB (the X server refused GLX request " +
                              std::to_string(error->minor_code) + ": " + text + ")");
        _exit(1);
    }
    reportXError(display, error->error_code, error->request_code, error->minor_code, error->resourceid);
}

int onLostConnection(Display*) {
    const char* name = std::getenv("DISPLAY");
    lostTheDisplay(std::string("the connection to the X server ") + (name != nullptr ? name : "") + " is broken");
}

} // namespace

void WatchXErrors() {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr) return;
    x->XSetErrorHandler(onXError);
    x->XSetIOErrorHandler(onLostConnection);
}

XWindowWatch::~XWindowWatch() {
    if (watched == this) watched = nullptr;
}

void XWindowWatch::Watch(XWindowRef window) {
    if (!window) return;
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr) return;
    // Which requests are GLX's, asked once per connection before GL is set up.
    if (glxAskedOf_ != window.display) {
        int major = 0;
        int firstEvent = 0;
        int firstError = 0;
        glxRequest_ = x->XQueryExtension(window.display, "GLX", &major, &firstEvent, &firstError) ? major : -1;
        glxAskedOf_ = window.display;
    }
    window_ = window;
    gone_ = 0;
    dead_ = 0;
    watched = this;
    // The errors kept while SDL made it: one about this window means it is
    // gone already, and the others came of that.
    for (int i = 0; i < keptCount; ++i)
        if (kept[i].resource == window.window) TakesError(kept[i].resource);
    if (dead_ != 0) keptCount = 0;
    // A window SDL put aside may have gone; this one is what counts.
    crash_policy::SetWindowClosedFromOutside(dead_ != 0);
    crash_policy::WatchDisplaySocket(x->XConnectionNumber(window.display), LostUnderDriver);
    const char* name = std::getenv("DISPLAY");
    window_waits::WatchSocket(x->XConnectionNumber(window.display),
                              std::string("the connection to the X server ") + (name != nullptr ? name : "") + " is broken");
}

XWindowCreation::XWindowCreation() { ++creating; }

XWindowCreation::~XWindowCreation() {
    if (--creating > 0) return;
    const X11Calls* x = LoadX11Calls();
    if (keptCount > 0 && x != nullptr) x->XSync(kept[0].display, False);
    for (int i = 0; i < keptCount; ++i) {
        if (watched != nullptr && watched->TakesError(kept[i].resource)) continue;
        // A resource of our own connection that is not our window now: one
        // SDL made and put aside (the X window it makes again for a GL
        // renderer, and again for the next renderer it tries when that one
        // fails), destroyed from outside, and what was made on it.
        if (ownResource(kept[i].display, kept[i].resource)) continue;
        // Anything else is what it would have been at once.
        reportXError(kept[i].display, kept[i].code, kept[i].request, kept[i].minor, kept[i].resource);
    }
    keptCount = 0;
}

bool XWindowWatch::TakesError(unsigned long resource) {
    if (window_.window == 0 || (resource != window_.window && dead_ == 0)) return false;
    dead_ = 1;
    gone_ = 1;
    crash_policy::SetWindowClosedFromOutside(true);
    return true;
}

bool XWindowWatch::IsGlxRequest(Display* display, int requestCode) const {
    return display == glxAskedOf_ && requestCode == glxRequest_;
}

namespace {

void putBack(const X11Calls& x, XWindowRef window, int type) {
    XEvent notice{};
    notice.xany.type = type;
    notice.xany.send_event = True;
    notice.xany.display = window.display;
    notice.xany.window = window.window; // xunmap.event and xmap.event
    if (type == UnmapNotify) notice.xunmap.window = window.window;
    if (type == MapNotify) notice.xmap.window = window.window;
    x.XPutBackEvent(window.display, &notice);
}

// Our window's state as the server has it: gone, unmapped or mapped.
enum class Presence { Gone, Unmapped, Mapped };
Presence windowPresence(const X11Calls& x, XWindowRef window) {
    XWindowAttributes attributes{};
    // A window gone answers BadWindow, which onXError takes as expected.
    if (x.XGetWindowAttributes(window.display, window.window, &attributes) == 0) return Presence::Gone;
    return attributes.map_state == IsUnmapped ? Presence::Unmapped : Presence::Mapped;
}

Bool isMappedOrDestroyed(Display*, XEvent* event, XPointer argument) {
    const Window window = *reinterpret_cast<const Window*>(argument);
    return (event->type == MapNotify && event->xmap.window == window) ||
           (event->type == DestroyNotify && event->xdestroywindow.window == window);
}

} // namespace

void XWindowWatch::AnswerHideWait() {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr || !window_) return;
    if (windowPresence(*x, window_) != Presence::Mapped) putBack(*x, window_, UnmapNotify);
}

bool XWindowWatch::AnswerShowWait() {
    const X11Calls* x = LoadX11Calls();
    if (x == nullptr || !window_) return false;
    if (windowPresence(*x, window_) == Presence::Mapped) return false;
    putBack(*x, window_, MapNotify);
    return true;
}

void XWindowWatch::AwaitMapped(bool answered) {
    const X11Calls* x = LoadX11Calls();
    if (!answered || x == nullptr || !window_) return;
    const int socket = x->XConnectionNumber(window_.display);
    Window window = window_.window;
    for (int waited = 0; waited < 2000 && dead_ == 0; waited += 10) {
        XEvent event{};
        if (x->XCheckIfEvent(window_.display, &event, &isMappedOrDestroyed, reinterpret_cast<XPointer>(&window))) {
            if (event.type == DestroyNotify) {
                dead_ = 1;
                gone_ = 1;
            }
            return;
        }
        pollfd readable{socket, POLLIN, 0};
        poll(&readable, 1, 10);
    }
}

void XWindowWatch::Settle() {
    const X11Calls* x = LoadX11Calls();
    if (x != nullptr && window_.display != nullptr) x->XSync(window_.display, False);
}

bool XWindowWatch::TakeGone() {
    if (gone_ == 0) return false;
    gone_ = 0;
    return true;
}
