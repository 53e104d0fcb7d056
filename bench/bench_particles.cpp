// One UpdateParticles pass on a steady fountain, with the real coarse clock and
// with a simulated clock advancing 16 ms per pass.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/runtime/HeadlessRuntime.h"
#include "app/runtime/Services.h"
#include "tests/support/frmMainAccess.h"

namespace {

constexpr int32_t FrameMs = 16;
constexpr int32_t WarmUpMs = 10000;

int32_t ticksBetween(int32_t from, int32_t to) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// A fountain run for ten simulated seconds at 16 ms per pass, so that births
// and deaths have spread out; `now` is its simulated clock, left at the last pass.
std::unique_ptr<frmMain> warmedFountain(HeadlessRuntime& runtime, int32_t& now) {
    auto form = std::make_unique<frmMain>(runtime);
    if (!frmMainAccess::InitialiseParticles(*form)) return nullptr;
    frmMainAccess::LastUpdateTick(*form) = now;
    for (int32_t elapsed = 0; elapsed < WarmUpMs; elapsed += FrameMs) {
        now += FrameMs;
        frmMainAccess::UpdateParticles(*form);
    }
    return form;
}

HeadlessRuntimeOptions simulatedClock(int32_t& now) {
    HeadlessRuntimeOptions options;
    options.seed = 2024;
    options.clock = [&now] { return now; };
    return options;
}

void BM_UpdateParticlesScripted(benchmark::State& state) {
    int32_t now = 100000;
    HeadlessRuntime runtime(simulatedClock(now));
    std::unique_ptr<frmMain> form = warmedFountain(runtime, now);
    if (!form) {
        state.SkipWithError("InitialiseParticles failed");
        return;
    }
    for (auto _ : state) {
        now += FrameMs;
        frmMainAccess::UpdateParticles(*form);
        benchmark::DoNotOptimize(frmMainAccess::ParticleVertices(*form).data());
    }
    state.SetItemsProcessed(state.iterations() * ParticleCount);
}
BENCHMARK(BM_UpdateParticlesScripted);

void BM_UpdateParticles(benchmark::State& state) {
    // Warm up on the simulated clock, then move the fountain onto the real one:
    // every tick it holds is shifted by the same amount, so ages and the time
    // since the last pass stay as they were.
    int32_t now = 100000;
    HeadlessRuntime simulated(simulatedClock(now));
    std::unique_ptr<frmMain> warmed = warmedFountain(simulated, now);
    if (!warmed) {
        state.SkipWithError("InitialiseParticles failed");
        return;
    }
    HeadlessRuntimeOptions options;
    options.seed = 2025;
    options.clock = MonotonicTickCount;
    HeadlessRuntime runtime(options);
    auto form = std::make_unique<frmMain>(runtime);
    const int32_t realNow = MonotonicTickCount();
    auto& particles = frmMainAccess::Particles(*form);
    particles = frmMainAccess::Particles(*warmed);
    for (Particle& p : particles) {
        const int32_t age = ticksBetween(p.BornTick, now);
        p.BornTick = static_cast<int32_t>(static_cast<uint32_t>(realNow) - static_cast<uint32_t>(age));
    }
    frmMainAccess::LastUpdateTick(*form) = realNow;

    for (auto _ : state) {
        frmMainAccess::UpdateParticles(*form);
        benchmark::DoNotOptimize(frmMainAccess::ParticleVertices(*form).data());
    }
    state.SetItemsProcessed(state.iterations() * ParticleCount);
}
BENCHMARK(BM_UpdateParticles);

} // namespace
