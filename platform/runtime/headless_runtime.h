// A runtime with no display: the headless window, a clock and a time of day
// that the owner supplies, a seeded generator, and a pump that can deliver a
// click after a given number of pumps. The snapshot tool, the benchmarks and the
// long simulated runs use it; the tests' scripted runtime builds on it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/runtime/random_generator.h"
#include "platform/window/headless_window.h"

struct HeadlessRuntimeOptions {
    std::string executableDirectory;          // where the images are
    D3DADAPTER_DESCRIPTION adapter{};         // what the adapter offers
    uint64_t seed = 1;                        // the generator's first state
    std::function<int32_t()> clock;           // GetTickCount; required
    std::function<double()> timeOfDay;        // seconds since midnight for re-seeds; default: a fixed 43200.0
};

class HeadlessRuntime : public Runtime {
public:
    explicit HeadlessRuntime(HeadlessRuntimeOptions options);

    void ShowWindow() override;
    HWND WindowHandle() override;
    void PumpMessages() override;
    void UnloadWindow() override;
    void EndProgram(ProgramEnd how) override;

    int32_t GetTickCount() override;
    float NextRandom() override;
    void ReseedRandom() override;

    std::string ExecutableDirectory() override;
    D3DADAPTER_DESCRIPTION DisplayAdapter() override;

    // ---- for the owner ------------------------------------------------------------
    // Click during the pump with this 1-based number: 1 is the first frame's
    // pump, which is also where a click made during set-up arrives.
    void ClickAtPump(uint64_t pump) { clickAtPump_ = pump; }
    // Called at the start of every pump with the pump's number; it may end the
    // loop by returning true (a click).
    void OnPump(std::function<bool(uint64_t)> hook) { onPump_ = std::move(hook); }

    HeadlessWindow& Window() { return window_; }
    uint64_t PumpCount() const { return pumps_; }
    bool WindowShown() const { return shown_; }
    bool WindowUnloaded() const { return unloaded_; }
    std::optional<ProgramEnd> Ended() const { return ended_; }

private:
    HeadlessRuntimeOptions options_;
    int32_t (*plainClock_)() = nullptr; // the clock option when it is a plain function
    RandomGenerator random_;
    HeadlessWindow window_;
    std::optional<uint64_t> clickAtPump_;
    std::function<bool(uint64_t)> onPump_;
    uint64_t pumps_ = 0;
    uint64_t reseeds_ = 0; // part of each re-seed's entropy
    bool shown_ = false;
    bool unloaded_ = false;
    std::optional<ProgramEnd> ended_;
};
