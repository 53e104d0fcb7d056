// The runtime without a display: window services that only record what was
// asked of them, the owner's clock and time of day, and a seeded generator.
#include "platform/runtime/headless_runtime.h"

#include <bit>
#include <utility>

namespace {

constexpr double NoonSeconds = 43200.0; // the time of day when the owner gives none

} // namespace

HeadlessRuntime::HeadlessRuntime(HeadlessRuntimeOptions options)
    : options_(std::move(options)), random_(options_.seed) {
    if (!options_.clock) {
        throw PlatformError(D3DERR_INVALIDCALL, "HeadlessRuntime: the clock option is empty; give it a tick source");
    }
    // A plain function (MonotonicTickCount) is called directly: the particle
    // pass reads the clock eight times per particle, 6000 times a pass, and
    // this saves a jump through the wrapper on each read.
    if (const auto* function = options_.clock.target<int32_t (*)()>()) plainClock_ = *function;
}

void HeadlessRuntime::ShowWindow() { shown_ = true; }

HWND HeadlessRuntime::WindowHandle() { return &window_; }

void HeadlessRuntime::PumpMessages() {
    ++pumps_;
    bool clicked = false;
    if (onPump_) clicked = onPump_(pumps_);
    if (clickAtPump_ && *clickAtPump_ == pumps_) clicked = true;
    // One click per pump at most, like a window that delivers one mouse-up.
    if (clicked) RaiseClick();
}

// Destroying the window gives the display back, whoever still holds the device.
void HeadlessRuntime::UnloadWindow() {
    window_.LeaveFullScreen();
    unloaded_ = true;
}

void HeadlessRuntime::EndProgram(ProgramEnd how) { ended_ = how; }

int32_t HeadlessRuntime::GetTickCount() { return plainClock_ ? plainClock_() : options_.clock(); }

float HeadlessRuntime::NextRandom() { return random_.Next(); }

void HeadlessRuntime::ReseedRandom() {
    // The time's bits plus a count of re-seeds: two re-seeds at the same time
    // of day still bring different entropy (and the generator mixes rather
    // than replaces, so even equal entropy would not repeat a sequence).
    const double timeOfDay = options_.timeOfDay ? options_.timeOfDay() : NoonSeconds;
    ++reseeds_;
    random_.Reseed(std::bit_cast<uint64_t>(timeOfDay) + reseeds_);
}

std::string HeadlessRuntime::ExecutableDirectory() { return options_.executableDirectory; }

D3DADAPTER_DESCRIPTION HeadlessRuntime::DisplayAdapter() { return options_.adapter; }
