// One UpdateParticles pass on a steady fountain: with the real runtime's clock
// (the ticker's counter in memory), with the coarse monotonic clock asked on
// every read (what the ticker replaced), and with a simulated clock advancing
// 16 ms per pass.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/runtime/headless_runtime.h"
#include "platform/runtime/clock.h"
#include "testkit/frmMain_access.h"

namespace {

constexpr int32_t FrameMs = 16;
constexpr int32_t WarmUpMs = 10000;

// The headless runtime with the real runtime's clock: GetTickCount is a load
// of a ticker's counter, which the pass may load directly.
class TickerRuntime : public HeadlessRuntime {
public:
    explicit TickerRuntime(HeadlessRuntimeOptions options) : HeadlessRuntime(std::move(options)) {
        UseTickCounter(ticker_.Counter());
    }
    int32_t GetTickCount() override { return ticker_.Now(); }

private:
    Ticker ticker_;
};

// A runtime whose tick is a counter in memory that its owner sets.
class SetCounterRuntime : public HeadlessRuntime {
public:
    explicit SetCounterRuntime(HeadlessRuntimeOptions options) : HeadlessRuntime(std::move(options)) {
        UseTickCounter(tick_);
    }
    int32_t GetTickCount() override { return tick_.load(std::memory_order_relaxed); }
    void Set(int32_t tick) { tick_.store(tick, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> tick_{0};
};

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

// The pass loads a runtime's tick counter directly when it has one and asks
// GetTickCount otherwise; the figures of the fast way count only if both give
// the same particles and vertices, bit for bit. Two fountains from the same
// seed, one on each way, through 20 simulated seconds of births and deaths,
// with a 3-second pause.
bool counterPathMatchesGetTickCount() {
    int32_t now = 5000;
    HeadlessRuntime asked(simulatedClock(now));
    HeadlessRuntimeOptions options = simulatedClock(now); // same seed; its clock goes unused
    SetCounterRuntime loaded(std::move(options));
    loaded.Set(now);
    frmMain a(asked), b(loaded);
    if (!frmMainAccess::InitialiseParticles(a) || !frmMainAccess::InitialiseParticles(b)) return false;
    frmMainAccess::LastUpdateTick(a) = now;
    frmMainAccess::LastUpdateTick(b) = now;
    for (int pass = 0; pass < 500; ++pass) {
        now += 37 + pass % 5 + (pass == 250 ? 3000 : 0);
        loaded.Set(now);
        frmMainAccess::UpdateParticles(a);
        frmMainAccess::UpdateParticles(b);
        if (std::memcmp(frmMainAccess::Particles(a).data(), frmMainAccess::Particles(b).data(),
                        sizeof(Particle) * ParticleCount) != 0 ||
            std::memcmp(frmMainAccess::ParticleVertices(a).data(), frmMainAccess::ParticleVertices(b).data(),
                        sizeof(SceneVertex) * ParticleCount) != 0 ||
            frmMainAccess::LastUpdateTick(a) != frmMainAccess::LastUpdateTick(b)) {
            return false;
        }
    }
    return true;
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

void BM_UpdateParticles(benchmark::State& state) {
    if (!counterPathMatchesGetTickCount()) {
        state.SkipWithError("the pass on a tick counter differs from the pass on GetTickCount");
        return;
    }
    TickerRuntime runtime(realClock());
    runOnClock(state, runtime);
}
BENCHMARK(BM_UpdateParticles);

void BM_UpdateParticlesCoarseClock(benchmark::State& state) {
    HeadlessRuntime runtime(realClock());
    runOnClock(state, runtime);
}
BENCHMARK(BM_UpdateParticlesCoarseClock);

} // namespace
