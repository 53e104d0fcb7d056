// A long simulated run of the whole program: Load, set-up, about 200000 passes
// of the frame loop, the tick crossing 2^31 or the 2^32 wrap, a 3-second and a
// 20-minute pause, a frame-rate window of 40000 frames, and the shutdown. After
// every pass the particles, their vertices and the frame-rate counter are held
// to the bounds their rules allow, and the memory in use must not grow.
//
// How it runs fast enough. A whole frame costs a millisecond or more, almost
// all of it in Render, so 200000 of them would take minutes. The real Load
// runs its frame loop for some 600 whole frames around every event; between
// them, inside the pump (the one place where the loop hands control out, as a
// window system does), the test runs the long stretches itself as the loop's
// own steps without Render: UpdateParticles and the frame-rate counter step,
// the same methods the loop calls. What is checked in those stretches is the
// simulation, which never reads anything Render writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "platform/runtime/headless_runtime.h"
#include "testkit/asset_dir.h"
#include "testkit/frmMain_access.h"
#include "testkit/headless_program.h"
#include "testkit/row_name.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVANE_LONGRUN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMIVANE_LONGRUN_ASAN 1
#endif
#if defined(LUMIVANE_LONGRUN_ASAN)
// The sanitizer runtime's count of bytes allocated and not yet freed (GCC
// ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using A = frmMainAccess;

// ---- what the rules allow --------------------------------------------------------------

// |VX| and |VZ| stay below 0.25 units per 500 ms and never change.
constexpr float MaxSidewaysPerMs = 0.25f / 500.0f;
// VY starts below 0.85 - 0.85 / 3 = 0.566666722 and loses 0.05 / 500 units per
// 500 ms every millisecond.
constexpr double MaxRiseSpeed = 0.566666722;
constexpr double FallPerMs = 0.0001;
// The height gained by a particle is the sum over its passes of VY / 500 × e,
// with VY from before each pass. While VY is positive it falls linearly, so the
// sum is a left Riemann sum of a falling line and exceeds the area under it,
// VY0² / (2 × 0.0001) / 500 (3.21 units), by at most VY0 / 500 × the longest
// step the particle has taken.
double maxRise(uint32_t longestStepMs) {
    return (MaxRiseSpeed * MaxRiseSpeed / (2.0 * FallPerMs) + MaxRiseSpeed * longestStepMs) / 500.0;
}
// Slack for the single-precision sums of a life of up to a few thousand passes.
constexpr double RelativeSlack = 1e-3;
constexpr double AbsoluteSlack = 1e-4;

// Whether a vertex byte shows a colour component: within half a unit of the
// component × 255 (exact, in double), or 0 below the range and 255 above it.
// A bound, not the conversion itself; the exact ties are the update tests'.
bool showsComponent(uint32_t byte, float component) {
    const double scaled = static_cast<double>(component) * 255.0;
    if (scaled <= -0.5) return byte == 0;
    if (scaled >= 255.5) return byte == 255;
    return std::fabs(static_cast<double>(byte) - scaled) <= 0.5 + 1e-4;
}

bool showsColour(uint32_t diffuse, const D3DCOLORVALUE& c) {
    return showsComponent(diffuse >> 24, c.a) && showsComponent(diffuse >> 16 & 0xFF, c.r) &&
           showsComponent(diffuse >> 8 & 0xFF, c.g) && showsComponent(diffuse & 0xFF, c.b);
}

// The milliseconds from one tick to a later one on a 32-bit counter that
// wraps: the difference taken modulo 2^32, in the range -2^31 to 2^31 - 1.
int64_t elapsedOnCounter(int32_t from, int32_t to) {
    const int64_t difference = ((static_cast<int64_t>(to) - from) % 4294967296 + 4294967296) % 4294967296;
    return difference >= 2147483648 ? difference - 4294967296 : difference;
}

// A count as a signed 16-bit value: its remainder modulo 65536 in -32768 to 32767.
int64_t asSigned16(int64_t count) { return ((count + 32768) % 65536 + 65536) % 65536 - 32768; }

int32_t ticksBetween(int32_t from, int32_t to) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

bool same(const D3DCOLORVALUE& c, float r, float g, float b, float a) {
    return c.r == r && c.g == g && c.b == b && c.a == a;
}

// ---- memory ----------------------------------------------------------------------------

// Bytes the program holds from the allocator now: the sanitizer's allocator
// replaces malloc's arenas, so it is asked instead.
size_t heapInUse() {
#if defined(LUMIVANE_LONGRUN_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Pages resident now, from /proc/self/statm, read into a buffer on the stack:
// a stream's own buffer would come from the heap, and under the address
// sanitizer (which holds freed memory back for a while) each read would then
// show as new resident pages.
long residentPages() {
    char text[128] = {};
    const int file = open("/proc/self/statm", O_RDONLY);
    if (file < 0) return -1;
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    if (got <= 0) return -1;
    char* end = nullptr;
    std::strtol(text, &end, 10);        // total size
    return std::strtol(end, nullptr, 10); // resident
}

// ---- the script --------------------------------------------------------------------------

enum class Drive {
    Frames, // whole frames of Load's loop, Render included
    Passes, // the loop's steps without Render, run by the test from inside the pump
};

enum class Extra {
    None,
    ThreeSecondPause, // every live particle moves by the whole pause at once
    EveryoneDies,     // a pause longer than any life span: every live particle dies in it
};

struct Phase {
    const char* name;
    Drive drive;
    int count;
    std::function<uint32_t(int)> step; // milliseconds the clock moves before pass k of the phase
    Extra extra = Extra::None;
    std::function<void()> atEnd{};     // anchors checked once the phase is over
};

std::function<uint32_t(int)> every(uint32_t ms) {
    return [ms](int) { return ms; };
}

// ---- the watch over every pass -----------------------------------------------------------

// What the test remembers of a particle from the previous pass.
struct Seen {
    Particle record{};
    uint32_t longestStep = 0; // the longest clock step since its spawn
};

class Watch {
public:
    explicit Watch(frmMain& form) : form_(form) {}

    // The pass that has just run (UpdateParticles and the counter step), with
    // the clock at `tick` throughout and `step` ms after the previous pass.
    void AfterPass(const char* phase, uint32_t tick, uint32_t step, Extra extra) {
        ++passes_;
        phase_ = phase;
        const int32_t now = static_cast<int32_t>(tick);
        if (A::LastUpdateTick(form_) != now) fail("LastUpdateTick is not the pass's tick");
        checkCounter(now);
        auto& particles = A::Particles(form_);
        auto& vertices = A::ParticleVertices(form_);
        for (size_t i = 0; i < particles.size(); ++i) checkParticle(i, particles[i], vertices[i], now, step, extra);
        havePrevious_ = true;
    }

    uint64_t Passes() const { return passes_; }
    uint64_t Violations() const { return violations_; }
    const std::string& Report() const { return report_; }

private:
    void fail(const std::string& what) {
        if (++violations_ <= 8) report_ += "pass " + std::to_string(passes_) + " (" + phase_ + "): " + what + "\n";
    }
    void fail(size_t i, const std::string& what) { fail("particle " + std::to_string(i) + ": " + what); }

    // The counter step. The test keeps its own tally of the passes since the
    // current window opened, and the tick it opened at: a window closes at the
    // first pass 1000 ms or more after it opened, shows the passes it held, and
    // the closing pass opens the next one and counts as its first.
    void checkCounter(int32_t now) {
        const int32_t start = A::FpsWindowStart(form_);
        const int32_t count = A::FrameCount(form_);
        const int16_t shown = A::FramesPerSecond(form_);
        if (elapsedOnCounter(windowOpened_, now) >= 1000) {
            if (shown != asSigned16(passesInWindow_) || count != 1 || start != now) {
                fail("a window that should close at " + std::to_string(now) + " after " +
                     std::to_string(passesInWindow_) + " passes shows " + std::to_string(shown) + ", count " +
                     std::to_string(count) + ", start " + std::to_string(start));
            }
            windowOpened_ = now;
            shownByWindow_ = asSigned16(passesInWindow_);
            passesInWindow_ = 1;
        } else {
            ++passesInWindow_;
            if (shown != shownByWindow_ || count != passesInWindow_ || start != windowOpened_) {
                fail("an open window (opened " + std::to_string(windowOpened_) + ", tick " + std::to_string(now) +
                     ", " + std::to_string(passesInWindow_) + " passes) shows " + std::to_string(shown) +
                     ", count " + std::to_string(count) + ", start " + std::to_string(start));
            }
        }
    }

    void checkParticle(size_t i, const Particle& p, const SceneVertex& v, int32_t now, uint32_t step, Extra extra) {
        Seen& seen = seen_[i];
        const Particle& before = seen.record;
        if (p.Expired != 0 && p.Expired != 1) fail(i, "Expired is " + std::to_string(p.Expired));
        if (p.LifeMs < 7500 || p.LifeMs > 12500) fail(i, "LifeMs is " + std::to_string(p.LifeMs));

        if (havePrevious_ && before.Expired != 0) {
            // Spawned again in this pass, with the respawn colours, and nothing else.
            seen.longestStep = 0;
            if (p.Expired != 0 || p.BornTick != now) fail(i, "not spawned again after it expired");
            if (p.X != 0.0f || p.Y != -0.5f || p.Z != 0.0f) fail(i, "spawned away from the emitter");
            if (!(p.VX >= -0.25f && p.VX < 0.25f && p.VZ >= -0.25f && p.VZ < 0.25f))
                fail(i, "spawned with a sideways speed out of range");
            if (!(p.VY >= -0.283333331f && p.VY < 0.566666722f)) fail(i, "spawned with VY " + std::to_string(p.VY));
            if (!same(p.EndColor, 1.0f, 1.0f, 0.1f, 0.0f)) fail(i, "a respawn without the yellow end colour");
            if (!same(p.CurrentColor, 0.7f, 0.7f, 1.0f, 1.0f)) fail(i, "a respawn without the start colour");
            if (v.diffuse != 0xFFB2B2FFu) fail(i, "a respawned vertex is not 0xFFB2B2FF");
        } else if (havePrevious_) {
            // Moved: the spawn's values stay, VY only falls, and the death tests hold.
            seen.longestStep = std::max(seen.longestStep, step);
            if (p.BornTick != before.BornTick || p.LifeMs != before.LifeMs) fail(i, "its spawn values changed");
            if (p.VX != before.VX || p.VZ != before.VZ) fail(i, "its sideways speed changed");
            if (!(p.VY <= before.VY)) fail(i, "VY rose from " + std::to_string(before.VY) + " to " + std::to_string(p.VY));
            const double stepBound = MaxSidewaysPerMs * static_cast<double>(step) * (1.0 + RelativeSlack) + 1e-6;
            if (std::fabs(p.X - before.X) > stepBound + 1e-6 * std::fabs(p.X) ||
                std::fabs(p.Z - before.Z) > stepBound + 1e-6 * std::fabs(p.Z))
                fail(i, "moved further sideways in one pass than its speed allows");
            const bool fell = !(p.Y >= -1.0f);
            const bool old = ticksBetween(p.BornTick, now) >= p.LifeMs;
            if ((p.Expired == 1) != (fell || old))
                fail(i, "Expired is " + std::to_string(p.Expired) + " with Y " + std::to_string(p.Y) + " at age " +
                            std::to_string(ticksBetween(p.BornTick, now)) + " of " + std::to_string(p.LifeMs));
            if (extra == Extra::ThreeSecondPause) {
                // X grows by 6 × VX, VY drops by 0.3, all in one step.
                if (std::fabs((p.X - before.X) - 6.0f * before.VX) > 2e-6f ||
                    std::fabs((p.Z - before.Z) - 6.0f * before.VZ) > 2e-6f)
                    fail(i, "did not move by the whole 3-second pause");
                if (std::fabs((p.VY - before.VY) + 0.3f) > 2e-6f) fail(i, "VY did not drop by 0.3 in the pause");
            }
            if (extra == Extra::EveryoneDies && p.Expired != 1) fail(i, "outlived a pause longer than its life span");
        }

        // Bounds from the particle's age alone.
        const int32_t age = ticksBetween(p.BornTick, now);
        if (age < 0) fail(i, "born in the future: age " + std::to_string(age));
        const double sideways = MaxSidewaysPerMs * static_cast<double>(age) * (1.0 + RelativeSlack) + 1e-6;
        if (std::fabs(p.X) > sideways || std::fabs(p.Z) > sideways)
            fail(i, "at x " + std::to_string(p.X) + ", z " + std::to_string(p.Z) + " after " + std::to_string(age) +
                        " ms");
        if (p.Y > -0.5 + maxRise(seen.longestStep) * (1.0 + RelativeSlack) + AbsoluteSlack)
            fail(i, "risen to " + std::to_string(p.Y) + " with steps of at most " + std::to_string(seen.longestStep));
        if (p.Expired == 0 && !(p.Y >= -1.0f)) fail(i, "alive below the ground at " + std::to_string(p.Y));

        // The vertex mirrors the record, its colour packed byte by byte.
        if (v.x != p.X || v.y != p.Y || v.z != p.Z) fail(i, "the vertex is not at the particle");
        const D3DCOLORVALUE& c = p.CurrentColor;
        if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a))
            fail(i, "a colour component is not a number");
        if (!showsColour(v.diffuse, c)) {
            std::ostringstream what;
            what << "diffuse 0x" << std::hex << v.diffuse << " for colour (" << c.r << ", " << c.g << ", " << c.b
                 << ", " << c.a << ")";
            fail(i, what.str());
        }
        if (p.Expired == 1 && age >= p.LifeMs) {
            // Died by age: the alpha overshoots below 0 and shows as 0; a later
            // generation's red and green overshoot 255 and show as 255.
            if ((v.diffuse >> 24) != 0) fail(i, "died by age with an alpha byte above 0");
            if (same(p.EndColor, 1.0f, 1.0f, 0.1f, 0.0f) && (v.diffuse & 0x00FFFF00u) != 0x00FFFF00u)
                fail(i, "died by age without red and green at 255");
        }
        seen.record = p;
    }

    frmMain& form_;
    std::vector<Seen> seen_ = std::vector<Seen>(ParticleCount);
    bool havePrevious_ = false;
    const char* phase_ = "";
    // The test's own account of the counter: the first window opens at tick 0,
    // when the form is created, and shows 0 until it closes.
    int32_t windowOpened_ = 0;
    int64_t passesInWindow_ = 0;
    int64_t shownByWindow_ = 0;
    uint64_t passes_ = 0;
    uint64_t violations_ = 0;
    std::string report_;
};

// ---- the run -------------------------------------------------------------------------------

struct Start {
    const char* name;
    uint32_t setUpTick; // the clock during set-up and the first frame
    // The counter after the first 300 frames (16 ms apart after the first),
    // worked out by hand in the table below.
    int16_t framesPerSecond;
    int32_t frameCount;
    int32_t windowStart;
};

void PrintTo(const Start& start, std::ostream* out) { *out << start.name; }

// Starting at 2^31 - 3000: the first frame closes an empty window (the tick
// is 2^31 - 3000 ahead of the zero start); windows then close every 63 frames
// (63 × 16 = 1008 ms), at frames 63, 126, 189 (the first one after the tick
// crosses 2^31 at frame 188) and 252, each with 63 frames; frame 299 leaves
// 299 - 252 + 1 = 48 counted, in the window opened at 2^31 - 3000 + 252 × 16 =
// 2^31 + 1032, which reads as -2147482616.
//
// Starting at 2^32 - 3000 (-3000 as a signed tick): the difference from the
// zero start is negative, so the first window stays open until the tick has
// wrapped and reached 1000, at frame 250 (-3000 + 250 × 16 = 1000); it shows
// the 250 frames 0 to 249, and frame 299 leaves 50 counted.
const Start Starts[] = {
    {"JustBelow2To31", 0x80000000u - 3000u, 63, 48, -2147482616},
    {"JustBelowTheWrap", 0u - 3000u, 250, 50, 1000},
};

class LongRun : public ::testing::TestWithParam<Start> {};

TEST_P(LongRun, ParticlesColoursCounterAndMemoryStayWithinTheirRules) {
    const Start& start = GetParam();
    AssetDir assets;
    uint32_t tick = start.setUpTick;
    HeadlessProgram program;
    frmMain& form = program.Start(assets.Path(), [&tick] { return static_cast<int32_t>(tick); });
    HeadlessRuntime& runtime = *program.runtime;
    Watch watch(form);

    size_t heapBefore = 0;
    size_t heapAfter = 0;
    long residentBefore = 0;
    long residentAfter = 0;
    const auto markBefore = [&] {
        // The font keeps every glyph it has drawn: draw each one the counter
        // can show once, so the marks below see the frame loop alone.
        const RECT rect{0, 0, 75, 20};
        A::StatsFont(form)->DrawText("-0123456789fps", rect, 0, 0xFFFFCC00);
        heapBefore = heapInUse();
        residentBefore = residentPages();
    };
    const auto markAfter = [&] {
        heapAfter = heapInUse();
        residentAfter = residentPages();
    };

    const std::vector<Phase> script = {
        {"set-up and 300 frames, the tick crossing 2^31 or the wrap", Drive::Frames, 300,
         [](int k) { return k == 0 ? 0u : 16u; }, Extra::None,
         [&] {
             EXPECT_EQ(A::FramesPerSecond(form), start.framesPerSecond);
             EXPECT_EQ(A::FrameCount(form), start.frameCount);
             EXPECT_EQ(A::FpsWindowStart(form), start.windowStart);
             markBefore();
         }},
        {"12 minutes of 16 ms passes", Drive::Passes, 45000, every(16)},
        {"frames before a 3-second pause", Drive::Frames, 50, every(16)},
        {"a 3-second pause", Drive::Frames, 1, every(3000), Extra::ThreeSecondPause},
        {"frames after the 3-second pause", Drive::Frames, 50, every(16)},
        {"2 minutes of 16 ms passes", Drive::Passes, 7500, every(16)},
        {"frames before a 20-minute pause", Drive::Frames, 50, every(16)},
        {"a 20-minute pause", Drive::Frames, 1, every(20 * 60 * 1000), Extra::EveryoneDies},
        {"frames after the 20-minute pause", Drive::Frames, 100, every(16)},
        // A window of 40000 frames: the first pass, a second after the last,
        // closes a window and opens the next; the clock then moves 1 ms every
        // 41 passes, 975 ms in all, so the window stays open.
        {"40000 passes in under a second", Drive::Passes, 40000,
         [](int k) { return k == 0 ? 1000u : (k % 41 == 0 ? 1u : 0u); }},
        // 975 + 25 = 1000 ms: the window closes with 40000 frames, whose low 16
        // bits read as a signed value are 40000 - 65536 = -25536.
        {"the frame that closes the 40000-frame window", Drive::Frames, 1, every(25), Extra::None,
         [&] {
             EXPECT_EQ(A::FramesPerSecond(form), -25536);
             EXPECT_EQ(A::FrameCount(form), 1);
         }},
        {"frames showing -25536fps", Drive::Frames, 50, every(16)},
        {"the rest of 200000 passes at 16 ms", Drive::Passes, 106897, every(16), Extra::None, markAfter},
    };

    // The pump hook runs at the end of every whole frame: it checks that
    // frame, runs any stretch of passes that follows, and moves the clock on
    // for the next frame, or clicks once the script is done.
    size_t phase = 0;
    int k = 0;
    uint64_t wholeFrames = 0;
    const auto endPhase = [&] {
        if (script[phase].atEnd) script[phase].atEnd();
        ++phase;
        k = 0;
    };
    const auto stepClock = [&](Extra& extra) {
        const uint32_t step = script[phase].step(k);
        tick += step;
        extra = script[phase].extra;
        return step;
    };
    uint32_t frameStep = 0;
    Extra frameExtra = Extra::None;
    ASSERT_EQ(script.front().drive, Drive::Frames);
    ASSERT_EQ(script.front().step(0), 0u) << "the first frame runs at the set-up's tick";
    frameStep = stepClock(frameExtra);
    runtime.OnPump([&](uint64_t) {
        ++wholeFrames;
        watch.AfterPass(script[phase].name, tick, frameStep, frameExtra);
        if (++k == script[phase].count) endPhase();
        while (phase < script.size() && script[phase].drive == Drive::Passes && watch.Violations() < 100) {
            for (; k < script[phase].count && watch.Violations() < 100; ++k) {
                Extra extra = Extra::None;
                const uint32_t step = stepClock(extra);
                A::UpdateParticles(form);
                A::AdvanceFrameCounter(form);
                watch.AfterPass(script[phase].name, tick, step, extra);
            }
            endPhase();
        }
        if (phase >= script.size() || watch.Violations() >= 100) return true; // the click that ends the run
        frameStep = stepClock(frameExtra);
        return false;
    });

    Startup::Load(form);

    ASSERT_TRUE(runtime.Ended());
    EXPECT_EQ(*runtime.Ended(), ProgramEnd::Normal) << runtime.LastFailureDescription();
    EXPECT_EQ(phase, script.size()) << "the script stopped early";
    EXPECT_EQ(watch.Violations(), 0u) << watch.Report();
    EXPECT_GE(watch.Passes(), 200000u);
    EXPECT_EQ(runtime.Window().PresentCount(), wholeFrames);
    EXPECT_TRUE(runtime.WindowUnloaded());

    // Nearly 200000 passes and 300 whole frames between the marks. Bytes held
    // from the allocator must not grow: a leak of one byte a pass would show
    // as 200 kB. Two pages of slack, as in the resident size, which is counted
    // in pages and can grow by one when a pass first reaches a new page of
    // stack or code.
    ASSERT_GT(residentBefore, 0) << "cannot read /proc/self/statm";
    constexpr long PageBytes = 4096;
    EXPECT_LE(heapAfter, heapBefore + 2 * PageBytes) << "heap in use grew from " << heapBefore << " to " << heapAfter;
#if !defined(LUMIVANE_LONGRUN_ASAN)
    // Under AddressSanitizer the resident size also holds the sanitizer's own
    // shadow and quarantine, which grow by a few pages as addresses are first
    // touched; there the allocator's exact count above is the measure.
    EXPECT_LE(residentAfter, residentBefore + 2)
        << "resident pages grew from " << residentBefore << " to " << residentAfter;
#else
    (void)residentAfter;
#endif
}

INSTANTIATE_TEST_SUITE_P(Starts, LongRun, ::testing::ValuesIn(Starts), RowName{});

} // namespace
