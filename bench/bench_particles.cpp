// One UpdateParticles pass on a steady fountain: with the real runtime's clock
// and with a simulated clock advancing 16 ms per pass.
//
// The pass reads the clock eight times per particle, 6000 times in all. The
// real clock is the coarse monotonic clock, read from the vDSO without a
// system call at about 6.5 ns a read on our machine, so about 40 µs of a pass
// are the clock's; the simulated clock shows what the arithmetic alone costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "platform/runtime/headless_runtime.h"
#include "platform/runtime/clock.h"
#include "testkit/frmMain_access.h"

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

// Moves a warmed fountain onto another clock: every tick it holds is shifted
// by the same amount, so ages and the time since the last pass stay as they were.
void moveOntoClock(frmMain& from, int32_t fromNow, frmMain& to, int32_t toNow) {
    auto& particles = frmMainAccess::Particles(to);
    particles = frmMainAccess::Particles(from);
    for (Particle& p : particles) {
        const int32_t age = ticksBetween(p.BornTick, fromNow);
        p.BornTick = static_cast<int32_t>(static_cast<uint32_t>(toNow) - static_cast<uint32_t>(age));
    }
    frmMainAccess::LastUpdateTick(to) = toNow;
}

// Passes on a fountain warmed on the simulated clock and then moved onto the
// given runtime's clock.
void runOnClock(benchmark::State& state, Runtime& runtime) {
    int32_t now = 100000;
    HeadlessRuntime simulated(simulatedClock(now));
    std::unique_ptr<frmMain> warmed = warmedFountain(simulated, now);
    if (!warmed) {
        state.SkipWithError("InitialiseParticles failed");
        return;
    }
    auto form = std::make_unique<frmMain>(runtime);
    moveOntoClock(*warmed, now, *form, runtime.GetTickCount());

    for (auto _ : state) {
        frmMainAccess::UpdateParticles(*form);
        benchmark::DoNotOptimize(frmMainAccess::ParticleVertices(*form).data());
    }
    state.SetItemsProcessed(state.iterations() * ParticleCount);
}

HeadlessRuntimeOptions realClock() {
    HeadlessRuntimeOptions options;
    options.seed = 2025;
    options.clock = MonotonicTickCount;
    return options;
}

// The real runtime's GetTickCount, read afresh at every step.
void BM_UpdateParticles(benchmark::State& state) {
    HeadlessRuntime runtime(realClock());
    runOnClock(state, runtime);
}
BENCHMARK(BM_UpdateParticles);

} // namespace
