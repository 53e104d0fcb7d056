// Start-up: the real runtime, frmMain, and its Load event. Every way the
// program can fail ends here with one line on standard error and status 1.
#include <cstdio>
#include <exception>

#include "app/Startup.h"
#include "platform/runtime/system_runtime.h"

namespace {

constexpr const char* ProgramName = "lumivane-lesson01";

int report(const char* what, const char* detail) {
    std::fprintf(stderr, "%s: %s%s\n", ProgramName, what, detail);
    return 1;
}

} // namespace

int main() {
    try {
        SystemRuntime runtime; // no display: "cannot open a window: ..."
        try {
            frmMain form(runtime);
            Startup::Load(form);
        } catch (const std::exception& failure) {
            // A failure in the frame loop skips the shutdown sequence; the form is
            // gone here and the runtime gives the display back as it goes.
            return report("", failure.what());
        } catch (...) {
            return report("", "an unknown failure ended the frame loop");
        }
        if (runtime.Ended() == ProgramEnd::SetUpFailed)
            return report("set-up failed: ", runtime.LastFailureDescription().c_str());
        return 0;
    } catch (const std::exception& failure) {
        return report("", failure.what());
    } catch (...) {
        return report("", "an unknown failure");
    }
}
