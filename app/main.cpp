// Start-up: the real runtime, frmMain, and its Load event. Every way the
// program can fail ends here with one line on standard error and status 1.
#include <csignal>
#include <exception>
#include <string>

#include "app/Startup.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/process/failure_line.h"
#include "platform/process/stop_signals.h"
#include "platform/runtime/system_runtime.h"

namespace {

constexpr const char* ProgramName = "lumivane-lesson01";

int report(const std::string& text) {
    ReportFailureLine(ProgramName, text);
    return 1;
}

} // namespace

int main() {
    // Before anything can open a file or a socket on 0, 1 or 2.
    OpenClosedStandardDescriptors();
    // A write to a display connection the server has closed then fails with
    // EPIPE, which the X layer reports as a lost display, instead of killing
    // the program by SIGPIPE without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // First of all: a SIGINT or SIGTERM from here on is a request to end that
    // the first frame's pump takes, not an end half way through start-up.
    const StopSignals stopRequests;
    try {
        // The font's configuration before the display is taken: a hostile
        // one is refused here, with the display never touched.
        try {
            PrepareFontConfiguration();
        } catch (const PlatformError& failure) {
            return report(std::string("set-up failed: ") + failure.what());
        }
        SystemRuntime runtime; // no display: "cannot open a window: ..."
        try {
            frmMain form(runtime);
            Startup::Load(form);
        } catch (const std::exception& failure) {
            // A failure in the frame loop skips the shutdown sequence; the form is
            // gone here and the runtime gives the display back as it goes.
            return report(failure.what());
        } catch (...) {
            return report("an unknown failure ended the frame loop");
        }
        if (runtime.Ended() == ProgramEnd::SetUpFailed)
            return report("set-up failed: " + runtime.LastFailureDescription());
        return 0;
    } catch (const std::exception& failure) {
        return report(failure.what());
    } catch (...) {
        return report("an unknown failure");
    }
}
