// Whole frames of the real program on the headless window: Render alone, and
// one pass of the frame loop (world transform, update, render, counter, pump).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "app/frmMain.h"
#include "platform/runtime/headless_runtime.h"
#include "testkit/headless_program.h"
#include "testkit/frmMain_access.h"

namespace {

// The program after ten simulated seconds at 16 ms a frame: a steady fountain.
struct SteadyFountain {
    int32_t tick = 65536;
    HeadlessProgram program;
    frmMain* form = nullptr;

    bool Start(benchmark::State& state, D3DADAPTER_DESCRIPTION adapter = {}) {
        form = &program.Start(LUMIVANE_BIN_DIR, [this] { return tick; }, std::move(adapter));
        if (!form->Initialise()) {
            state.SkipWithError(program.runtime->LastFailureDescription().c_str());
            return false;
        }
        for (int frame = 0; frame < 625; ++frame) NextFrame();
        return true;
    }
    void NextFrame() {
        tick += 16;
        frmMainAccess::RunFrame(*form);
    }
};

// The same frame drawn again and again, every draw made: the device's memory
// of its frames is off, or it would take them all (its own drawing speed).
void BM_Render(benchmark::State& state) {
    SteadyFountain fountain;
    D3DADAPTER_DESCRIPTION adapter;
    adapter.RemembersFrames = false;
    if (!fountain.Start(state, adapter)) return;
    for (auto _ : state) fountain.form->Render();
}
BENCHMARK(BM_Render)->Unit(benchmark::kMicrosecond);

// A real frame: the particles move, the sky and the ground are remembered.
void BM_Frame(benchmark::State& state) {
    SteadyFountain fountain;
    if (!fountain.Start(state)) return;
    for (auto _ : state) fountain.NextFrame();
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

} // namespace
