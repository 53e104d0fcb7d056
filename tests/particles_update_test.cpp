// One pass of the fountain and the vertex refresh, on a scripted runtime.
// Expected positions and velocities are the pass's expressions evaluated here in
// single precision with the same grouping; colours are the hand-derived words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx8.h"
#include "testkit/scripted_runtime.h"
#include "testkit/frmMain_access.h"

namespace {

using Call = ScriptedRuntime::Call;

constexpr float FallPerMs = -0.000100000005f; // -0.05 ÷ 500 in single precision
constexpr int TickReadsPerLiveParticle = 8;

// Tick arithmetic the way a 32-bit counter wraps.
int32_t tickPlus(int32_t tick, int64_t ms) {
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + static_cast<uint32_t>(ms));
}

// A live particle of the given generation and age bookkeeping.
Particle liveParticle(SpawnEndColor generation, int32_t bornTick, int32_t lifeMs) {
    Particle p{};
    p.X = 0.125f;
    p.Y = 0.25f;
    p.Z = -0.375f;
    p.VX = 0.2345f;
    p.VY = 0.3123f;
    p.VZ = -0.1606f;
    p.StartColor = MakeColorValue(1.0f, 0.7f, 0.7f, 1.0f);
    p.EndColor = generation == SpawnEndColor::InitialFill ? MakeColorValue(0.0f, 0.7f, 0.7f, 1.0f)
                                                          : MakeColorValue(0.0f, 1.0f, 1.0f, 0.1f);
    p.CurrentColor = MakeColorValue(0.5f, 0.5f, 0.5f, 0.5f);
    p.LifeMs = lifeMs;
    p.BornTick = bornTick;
    p.Expired = 0;
    return p;
}

// A spread of generator values in [0, 1), different from draw to draw.
float spreadRandom(uint64_t draw) {
    const double x = static_cast<double>(draw) * 0.6180339887498949;
    return static_cast<float>(x - std::floor(x)) * 0.999f;
}

class Pass : public ::testing::Test {
protected:
    ScriptedRuntime runtime;
    std::unique_ptr<frmMain> form = std::make_unique<frmMain>(runtime);

    std::array<Particle, ParticleCount>& particles() { return frmMainAccess::Particles(*form); }
    std::array<SceneVertex, ParticleCount>& vertices() { return frmMainAccess::ParticleVertices(*form); }
    int32_t& lastUpdateTick() { return frmMainAccess::LastUpdateTick(*form); }
    void update() { frmMainAccess::UpdateParticles(*form); }

    // Every particle the same, so any one of them shows the pass.
    void fillWith(const Particle& p) { particles().fill(p); }
};

TEST_F(Pass, EachStepReadsItsOwnTickAndUsesItsOwnElapsedTime) {
    // The clock advances by 1 ms between the steps of a particle: step 1 sees
    // 16 ms, step 2 17 ms, ... step 7 22 ms and step 9 23 ms. The closing stamp
    // is the 6001st read.
    lastUpdateTick() = 1000;
    const Particle before = liveParticle(SpawnEndColor::Respawn, tickPlus(1023, -7500), 7500);
    fillWith(before);
    runtime.SetClock([](uint64_t read) -> int32_t {
        if (read >= ParticleCount * TickReadsPerLiveParticle) return 1100;
        return 1016 + static_cast<int32_t>(read % TickReadsPerLiveParticle);
    });

    update();

    EXPECT_EQ(runtime.TickReads(), ParticleCount * TickReadsPerLiveParticle + 1u);
    EXPECT_EQ(runtime.Draws(), 0u);
    EXPECT_EQ(lastUpdateTick(), 1100);
    // Step 7's age is one millisecond short of the life span, so s is just below
    // 1; step 9, a millisecond later, finds the life span reached. s = 7499 /
    // 7500 = 0x1.ffee86p-1 (0.99986667) in single precision; towards yellow,
    // each operation rounded on its own: red and green 0.7 + s × 0.3 =
    // 0x1.fffac2p-1 (0.99996), blue 1 + s × (0.1 - 1) = 0x1.9a177p-4
    // (0.10012), alpha 1 + s × (0 - 1) = 0x1.17ap-13 (0.000133). As bytes:
    // alpha 0.034 -> 0, red and green 254.99 -> 255, blue 25.53 -> 26.
    const D3DCOLORVALUE colour{0x1.fffac2p-1f, 0x1.fffac2p-1f, 0x1.9a177p-4f, 0x1.17ap-13f};
    for (int i = 0; i < ParticleCount; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Particle& p = particles()[i];
        EXPECT_EQ(p.X, (before.VX / 500.0f) * 16.0f + before.X);
        EXPECT_EQ(p.Y, 17.0f * (before.VY / 500.0f) + before.Y);
        EXPECT_EQ(p.Z, (before.VZ / 500.0f) * 18.0f + before.Z);
        EXPECT_EQ(p.VX, before.VX);
        EXPECT_EQ(p.VY, 20.0f * FallPerMs + before.VY);
        EXPECT_EQ(p.VZ, before.VZ);
        EXPECT_EQ(p.CurrentColor.r, colour.r);
        EXPECT_EQ(p.CurrentColor.g, colour.g);
        EXPECT_EQ(p.CurrentColor.b, colour.b);
        EXPECT_EQ(p.CurrentColor.a, colour.a);
        EXPECT_EQ(p.Expired, 1);
        EXPECT_EQ(vertices()[i].diffuse, 0x00FFFF1Au);
        ASSERT_FALSE(HasFailure());
    }
}

TEST_F(Pass, WithoutElapsedTimeNothingMovesButTheColourIsInterpolatedAfresh) {
    lastUpdateTick() = 5000;
    runtime.SetTick(5000);
    Particle before = liveParticle(SpawnEndColor::Respawn, 0, 10000);
    before.VY = -0.27f;
    fillWith(before);

    update();

    const Particle& p = particles()[0];
    EXPECT_EQ(std::memcmp(&p, &before, offsetof(Particle, StartColor)), 0) << "position or velocity changed";
    // Age 5000 of 10000: s = 0.5, yellow-bound colour halfway.
    EXPECT_EQ(p.CurrentColor.r, 0x1.b33334p-1f);
    EXPECT_EQ(p.CurrentColor.b, 0x1.19999ap-1f);
    EXPECT_EQ(p.CurrentColor.a, 0.5f);
    EXPECT_EQ(p.Expired, 0);
    EXPECT_EQ(vertices()[0].diffuse, 0x80D9D98Cu);
}

TEST_F(Pass, ColoursAndDeathByAge) {
    // e = 0 in every row, so only the age matters. Words are alpha, red, green,
    // blue after the conversion (ties to even) and the saturating packing.
    struct Row {
        const char* name;
        SpawnEndColor generation;
        int32_t lifeMs;
        int32_t age;
        int32_t expired;
        D3DCOLOR word;
    };
    const Row rows[] = {
        {"s = 0.5, first generation", SpawnEndColor::InitialFill, 10000, 5000, 0, 0x80B2B2FFu},
        {"s = 0.5, later generation", SpawnEndColor::Respawn, 10000, 5000, 0, 0x80D9D98Cu},
        {"one ms before the end, later generation", SpawnEndColor::Respawn, 7500, 7499, 0, 0x00FFFF1Au},
        {"s = 1, first generation", SpawnEndColor::InitialFill, 7500, 7500, 1, 0x00B2B2FFu},
        {"s = 1, later generation", SpawnEndColor::Respawn, 7500, 7500, 1, 0x00FFFF1Au},
        // s = 1.008: alpha converts to -2 and red and green to 256; the packing
        // keeps them at 0 and 255 instead of bleeding into the next byte.
        {"overshoot s = 1.008, later generation", SpawnEndColor::Respawn, 7500, 7560, 1, 0x00FFFF18u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lastUpdateTick() = 20000;
        runtime.SetTick(20000);
        fillWith(liveParticle(row.generation, tickPlus(20000, -row.age), row.lifeMs));

        update();

        EXPECT_EQ(particles()[0].Expired, row.expired);
        EXPECT_EQ(vertices()[0].diffuse, row.word);
        EXPECT_EQ(vertices()[ParticleCount - 1].diffuse, row.word);
    }
}

TEST_F(Pass, DeathByFallingIsBelowMinusOneAfterTheMove) {
    // 16 ms elapse; y moves by 16 × (VY ÷ 500) before the test.
    struct Row {
        const char* name;
        float y, vy;
        int32_t age;
        int32_t expired;
    };
    const float justBelow = std::nextafter(-1.0f, -2.0f);
    const Row rows[] = {
        {"exactly on the ground plane", -1.0f, 0.0f, 100, 0},
        {"just below it", justBelow, 0.0f, 100, 1},
        {"above before the move, below after", -0.99f, -0.5f, 100, 1},
        {"below before the move, above after", -1.01f, 0.5f, 100, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f, 100, 1},
        {"fallen and outlived in the same pass", justBelow, 0.0f, 8000, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lastUpdateTick() = 3000;
        runtime.SetTick(3016);
        Particle p = liveParticle(SpawnEndColor::Respawn, tickPlus(3016, -row.age), 7500);
        p.Y = row.y;
        p.VY = row.vy;
        fillWith(p);

        update();

        const Particle& after = particles()[0];
        EXPECT_EQ(after.Expired, row.expired);
        // A fallen particle stays in this pass's point list where it fell.
        if (!std::isnan(row.y)) {
            EXPECT_EQ(vertices()[0].y, 16.0f * (row.vy / 500.0f) + row.y);
        }
    }
}

TEST_F(Pass, AnExpiredParticleIsOnlySpawnedAgainInIndexOrder) {
    // 1000 ms elapse, so a moved particle would leave the emitter.
    lastUpdateTick() = 1000;
    runtime.SetTick(2000);
    runtime.SetRandom([](uint64_t) { return 0.75f; });
    fillWith(liveParticle(SpawnEndColor::InitialFill, 1000, 10000));
    for (int i : {3, 7}) {
        particles()[i].Expired = 1;
        particles()[i].Y = -3.0f;
    }

    update();

    // Three live particles, the first respawn, three live, the second respawn,
    // the rest live, and the closing stamp.
    std::vector<Call> expected;
    const auto live = [&](int n) { expected.insert(expected.end(), n * TickReadsPerLiveParticle, Call::Tick); };
    const auto spawn = [&] {
        expected.insert(expected.end(), {Call::Draw, Call::Tick, Call::Draw, Call::Draw, Call::Draw, Call::Reseed});
    };
    live(3);
    spawn();
    live(3);
    spawn();
    live(ParticleCount - 8);
    expected.push_back(Call::Tick);
    EXPECT_EQ(runtime.Calls(), expected);

    for (int i : {3, 7}) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Particle& p = particles()[i];
        EXPECT_EQ(p.Expired, 0);
        EXPECT_EQ(p.BornTick, 2000);
        EXPECT_EQ(p.LifeMs, 11250);
        EXPECT_EQ(p.VX, 0.125f);
        EXPECT_EQ(p.X, 0.0f); // not moved in the pass that spawned it
        EXPECT_EQ(p.Y, -0.5f);
        EXPECT_EQ(p.EndColor.b, 0.100000001f);
        EXPECT_EQ(vertices()[i].y, -0.5f);
        EXPECT_EQ(vertices()[i].diffuse, 0xFFB2B2FFu);
    }
    EXPECT_NE(particles()[2].X, 0.125f) << "a live neighbour should have moved";
}

TEST_F(Pass, TickDifferencesWrapModulo2To32AndReadAsSigned) {
    // Every row has 16 ms elapsed and the given age, however the counter wraps
    // in between; none may jump, and only a full life span ends a particle.
    // The vertex colour shows the age: at 5016 of 10000, s = 0.5016, so alpha
    // 1 - s = 0.4984 -> 127.09 -> 0x7F, red and green 0.7 + 0.3 s = 0.85048 ->
    // 216.87 -> 0xD9, blue 1 - 0.9 s = 0.54856 -> 139.88 -> 0x8C; at 10000,
    // s = 1: alpha 0, red and green 255, blue 0.1 -> 25.5000061 -> 26 (0x1A).
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    struct Row {
        const char* name;
        int32_t last; // the previous stamp; the tick is 16 ms later
        int32_t age;
        int32_t expired;
        D3DCOLOR diffuse;
    };
    const Row rows[] = {
        {"no wrap", 1000, 5016, 0, 0x7FD9D98Cu},
        {"the counter passes 2^32 (-1 to 0)", -8, 5016, 0, 0x7FD9D98Cu},
        {"the signed value flips at 2^31", Max - 7, 5016, 0, 0x7FD9D98Cu},
        {"born before the flip, both ticks after it", Min + 100, 5016, 0, 0x7FD9D98Cu},
        {"the life span ends across the flip", Max - 7, 10000, 1, 0x00FFFF1Au},
        {"the life span ends across 2^32", -8, 10000, 1, 0x00FFFF1Au},
    };
    const Particle reference = liveParticle(SpawnEndColor::Respawn, 0, 10000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int32_t tick = tickPlus(row.last, 16);
        lastUpdateTick() = row.last;
        runtime.SetTick(tick);
        Particle p = reference;
        p.BornTick = tickPlus(tick, -row.age);
        fillWith(p);

        update();

        const Particle& after = particles()[0];
        EXPECT_EQ(after.X, (reference.VX / 500.0f) * 16.0f + reference.X);
        EXPECT_EQ(after.Y, 16.0f * (reference.VY / 500.0f) + reference.Y);
        EXPECT_EQ(after.VY, 16.0f * FallPerMs + reference.VY);
        EXPECT_EQ(vertices()[0].diffuse, row.diffuse);
        EXPECT_EQ(after.Expired, row.expired);
        EXPECT_EQ(lastUpdateTick(), tick);
    }
}

TEST_F(Pass, AThreeSecondPauseMovesByTheWholeIntervalAndTheFailedAreRespawnedNext) {
    runtime.SetRandom(spreadRandom);
    runtime.SetTick(10000);
    ASSERT_TRUE(frmMainAccess::InitialiseParticles(*form));
    lastUpdateTick() = 10000;
    runtime.SetTick(10016);
    update();
    const std::array<Particle, ParticleCount> before = particles();

    runtime.SetTick(13016); // 3000 ms after the previous pass
    update();

    std::vector<int> failed;
    for (int i = 0; i < ParticleCount; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Particle& b = before[i];
        const Particle& p = particles()[i];
        ASSERT_EQ(b.Expired, 0);
        const float y = 3000.0f * (b.VY / 500.0f) + b.Y;
        EXPECT_EQ(p.X, (b.VX / 500.0f) * 3000.0f + b.X); // about 6 × VX
        EXPECT_EQ(p.Y, y);
        EXPECT_EQ(p.Z, (b.VZ / 500.0f) * 3000.0f + b.Z);
        EXPECT_EQ(p.VY, 3000.0f * FallPerMs + b.VY); // about 0.3 less
        const bool dies = y < -1.0f || 13016 - b.BornTick >= b.LifeMs;
        EXPECT_EQ(p.Expired, dies ? 1 : 0);
        if (dies) failed.push_back(i);
    }
    ASSERT_GT(failed.size(), 0u);
    ASSERT_LT(failed.size(), static_cast<size_t>(ParticleCount));

    runtime.ClearRecord();
    runtime.SetTick(13032);
    update();

    EXPECT_EQ(runtime.Draws(), 4 * failed.size());
    EXPECT_EQ(runtime.Reseeds(), failed.size());
    for (int i : failed) {
        EXPECT_EQ(particles()[i].BornTick, 13032) << "particle " << i;
        EXPECT_EQ(vertices()[i].y, -0.5f) << "particle " << i;
    }
}

TEST_F(Pass, ATwentyMinutePauseSaturatesTheColoursInsteadOfFailing) {
    constexpr int32_t Pause = 20 * 60 * 1000;
    runtime.SetRandom(spreadRandom);
    runtime.SetTick(0);
    ASSERT_TRUE(frmMainAccess::InitialiseParticles(*form));
    lastUpdateTick() = 0;
    // The first pause ends the first generation; the next pass respawns all of
    // them, and a second pause ends the yellow-bound generation.
    runtime.SetTick(Pause);
    update();
    runtime.SetTick(Pause + 16);
    update();
    for (const Particle& p : particles()) ASSERT_EQ(p.BornTick, Pause + 16);
    bool alphaLeftTheShortRange = false;
    for (const Particle& p : particles())
        if ((1.0f - static_cast<float>(Pause) / static_cast<float>(p.LifeMs)) * 255.0f < -32768.0f)
            alphaLeftTheShortRange = true;
    ASSERT_TRUE(alphaLeftTheShortRange) << "the pause should take some alpha past the 16-bit range";

    runtime.SetTick(2 * Pause + 16);
    update();

    for (int i = 0; i < ParticleCount; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        EXPECT_EQ(particles()[i].Expired, 1);
        // Alpha and blue far below 0, red and green far above 1: transparent yellow.
        EXPECT_EQ(vertices()[i].diffuse, 0x00FFFF00u);
    }
}

TEST_F(Pass, TheVertexRefreshSaturatesEachConvertedComponent) {
    // The component × 255 is rounded, then kept within -32768..32767 (NaN gives
    // 0), then packed; a value that wrapped in 16 bits would flip its byte.
    struct Row {
        const char* name;
        float component;
        uint32_t byte;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {"0.5 × 255 = 127.5 goes to the even 128", 0.5f, 128},
        {"0.7 × 255 = 178.5 goes to the even 178", 0.7f, 178},
        {"200 × 255 = 51000 saturates high", 200.0f, 255},
        {"-200 × 255 saturates low", -200.0f, 0},
        {"1e30 saturates high", 1e30f, 255},
        {"infinity saturates high", inf, 255},
        {"minus infinity saturates low", -inf, 0},
        {"not a number gives 0", std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Particle p = liveParticle(SpawnEndColor::Respawn, 0, 7500);
        p.CurrentColor = MakeColorValue(row.component, row.component, row.component, row.component);
        fillWith(p);
        vertices()[0].tu = 0.25f;

        frmMainAccess::RefreshParticleVertices(*form);

        const SceneVertex& v = vertices()[0];
        EXPECT_EQ(v.diffuse, row.byte << 24 | row.byte << 16 | row.byte << 8 | row.byte);
        EXPECT_EQ(v.x, p.X);
        EXPECT_EQ(v.y, p.Y);
        EXPECT_EQ(v.z, p.Z);
        EXPECT_EQ(v.tu, 0.25f) << "texture coordinates are not the refresh's";
    }
}

} // namespace
