// The spawn rule and the initial fill of the pool, on a scripted runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/scripted_runtime.h"
#include "testkit/frmMain_access.h"

namespace {

using Call = ScriptedRuntime::Call;

// The largest value the generator can give: 1 - 2^-24.
constexpr float LargestRandom = 0x1.fffffep-1f;

// The scripted runtime decides what the clock and the generator return. A test calls the form's
// steps through frmMainAccess, then compares the records and the log of runtime calls.
class Spawning : public ::testing::Test {
protected:
    ScriptedRuntime runtime;
    // Members are initialised in declaration order and destroyed in reverse, so the form, which is
    // built on the runtime, has to stay below it.
    std::unique_ptr<frmMain> form = std::make_unique<frmMain>(runtime);

    std::array<Particle, ParticleCount>& particles() { return frmMainAccess::Particles(*form); }
    std::array<SceneVertex, ParticleCount>& vertices() { return frmMainAccess::ParticleVertices(*form); }
};

// Looks at raw bytes, so padding counts too and a float of -0.0 would not pass. It tells records
// left untouched from those a spawn has filled.
bool allZero(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Compares without tolerance. A mismatch is reported at a line in here, so the caller's trace is
// what names the row or particle.
void expectColor(const D3DCOLORVALUE& c, float r, float g, float b, float a) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

TEST_F(Spawning, TheRuleGivesTheExactValuesOfItsFourDraws) {
    // Draws in the order life, VX, VY, VZ. Expected values are the rule's
    // expressions in single precision, one rounding per operation.
    struct Row {
        const char* name;
        float u[4];
        int32_t lifeMs;
        float vx, vy, vz;
    };
    // The life follows 7500 + 5000 × u, rounded: u = 0.5 gives 10000, and the largest u gives
    // about 12499.9997, hence 12500. In the mixed row, swapping the draws of VX and VY would turn
    // 0 and 0.5667 into 0.25 and 0.1417.
    const Row rows[] = {
        {"u = 0", {0.0f, 0.0f, 0.0f, 0.0f}, 7500, -0.25f, -0.283333331f, -0.25f},
        {"u = 0.5", {0.5f, 0.5f, 0.5f, 0.5f}, 10000, 0.0f, 0x1.222224p-3f /* 0.141666681 */, 0.0f},
        {"u = 1 - 2^-24",
         {LargestRandom, LargestRandom, LargestRandom, LargestRandom},
         12500,
         0x1.fffffcp-3f /* 0.249999970 */,
         0x1.22222p-1f /* 0.566666603 */,
         0x1.fffffcp-3f},
        {"each draw goes to its own field", {0.0f, 0.5f, LargestRandom, 0.0f}, 7500, 0.0f, 0x1.22222p-1f, -0.25f},
        // u × 5000 rounds to 2500.5 and 2501.5: the life value is exactly halfway
        // between two integers and goes to the even one.
        {"life 10000.5 rounds to 10000", {0x1.000d1cp-1f, 0.5f, 0.5f, 0.5f}, 10000, 0.0f, 0x1.222224p-3f, 0.0f},
        {"life 10001.5 rounds to 10002", {0x1.002752p-1f, 0.5f, 0.5f, 0.5f}, 10002, 0.0f, 0x1.222224p-3f, 0.0f},
    };
    Particle& p = particles()[0];
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        runtime.QueueRandom({row.u[0], row.u[1], row.u[2], row.u[3]});
        runtime.QueueTicks({4321});
        frmMainAccess::SpawnParticle(*form, p, SpawnEndColor::InitialFill);
        EXPECT_EQ(p.LifeMs, row.lifeMs);
        EXPECT_EQ(p.VX, row.vx);
        EXPECT_EQ(p.VY, row.vy);
        EXPECT_EQ(p.VZ, row.vz);
    }
}

TEST_F(Spawning, RewritesTheWholeRecordAndReadsOneTickBetweenTheFirstAndSecondDraw) {
    struct Row {
        const char* name;
        SpawnEndColor endColor;
        float endR, endG, endB;
    };
    const Row rows[] = {
        {"initial fill keeps the hue", SpawnEndColor::InitialFill, 0.699999988f, 0.699999988f, 1.0f},
        {"respawn turns yellow", SpawnEndColor::Respawn, 1.0f, 1.0f, 0.100000001f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Leftovers of a previous life, none of which may survive.
        Particle p{};
        // Bytes of 0x7F make a float about 3.4e38 and a 32-bit integer 2139062143, so a checked
        // field that the spawn left alone shows up below.
        std::memset(&p, 0x7F, sizeof p);
        p.Expired = 1;
        // Both rows share the fixture's runtime; without this the second row's log would still
        // begin with the first row's calls.
        runtime.ClearRecord();
        runtime.QueueRandom({0.5f, 0.5f, 0.5f, 0.5f});
        runtime.QueueTicks({-123456});

        frmMainAccess::SpawnParticle(*form, p, row.endColor);

        // The life draw comes before the clock read and the velocity draws after it. The re-seed
        // closes the spawn, so it can change the next particle's draws but not this one's.
        EXPECT_EQ(runtime.Calls(),
                  (std::vector<Call>{Call::Draw, Call::Tick, Call::Draw, Call::Draw, Call::Draw, Call::Reseed}));
        EXPECT_EQ(p.Expired, 0);
        EXPECT_EQ(p.BornTick, -123456);
        EXPECT_EQ(p.LifeMs, 10000);
        EXPECT_EQ(p.X, 0.0f);
        EXPECT_EQ(p.Y, -0.5f);
        EXPECT_EQ(p.Z, 0.0f);
        expectColor(p.StartColor, 0.699999988f, 0.699999988f, 1.0f, 1.0f);
        expectColor(p.CurrentColor, 0.699999988f, 0.699999988f, 1.0f, 1.0f);
        expectColor(p.EndColor, row.endR, row.endG, row.endB, 0.0f);
    }
}

TEST_F(Spawning, TheInitialFillSpawnsEveryParticleInOrderAndShowsThemAtTheEmitter) {
    runtime.SetTick(777);
    // Sixteenths are exact in a float, and the pattern repeats after 16 draws, that is after four
    // particles.
    runtime.SetRandom([](uint64_t draw) { return static_cast<float>(draw % 16) / 16.0f; });

    ASSERT_TRUE(frmMainAccess::InitialiseParticles(*form));

    // 750 times: four draws around the birth tick, then one re-seed.
    std::vector<Call> expected;
    for (int i = 0; i < ParticleCount; ++i)
        expected.insert(expected.end(), {Call::Draw, Call::Tick, Call::Draw, Call::Draw, Call::Draw, Call::Reseed});
    EXPECT_EQ(runtime.Calls(), expected);
    EXPECT_EQ(runtime.Draws(), 3000u);
    EXPECT_EQ(runtime.Reseeds(), 750u);

    for (int i = 0; i < ParticleCount; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const Particle& p = particles()[i];
        const SceneVertex& v = vertices()[i];
        EXPECT_EQ(p.Expired, 0);
        EXPECT_EQ(p.BornTick, 777);
        expectColor(p.EndColor, 0.699999988f, 0.699999988f, 1.0f, 0.0f);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, -0.5f);
        EXPECT_EQ(v.z, 0.0f);
        // 0.7 × 255 is exactly 178.5 in single precision and rounds to the even 178.
        EXPECT_EQ(v.diffuse, 0xFFB2B2FFu);
        EXPECT_EQ(v.tu, 0.0f);
        EXPECT_EQ(v.tv, 0.0f);
    }
    // Draw 4k is particle k's life: u = (4k mod 16) / 16 takes the values 0, 1/4, 1/2, 3/4.
    EXPECT_EQ(particles()[0].LifeMs, 7500);
    // Particle 1's life comes from draw 4, u = 4/16, so 7500 + 0.25 × 5000 = 8750.
    EXPECT_EQ(particles()[1].LifeMs, 8750);
    EXPECT_EQ(particles()[2].LifeMs, 10000);
    EXPECT_EQ(particles()[3].LifeMs, 11250);
}

TEST_F(Spawning, AFailedFillReturnsFalseAndKeepsTheFailuresNumberAndDescription) {
    // Each row makes the 10th particle's spawn fail; the nine before it keep
    // their new values, the later ones and the vertices stay untouched.
    constexpr int FailingParticle = 9;
    struct Row {
        const char* name;
        std::function<void(ScriptedRuntime&)> script;
        HRESULT number;
        std::string description; // empty: any text that is not empty
    };
    const Row rows[] = {
        {"the clock fails",
         [](ScriptedRuntime& r) {
             r.SetRandom([](uint64_t) { return 0.5f; });
             r.SetClock([](uint64_t read) -> int32_t {
                 // A spawn reads the clock once and reads count from 0, so read 9 belongs to the
                 // tenth particle.
                 if (read == FailingParticle) throw PlatformError(D3DERR_INVALIDCALL, "the clock is unplugged");
                 return 500;
             });
         },
         D3DERR_INVALIDCALL, "the clock is unplugged"},
        {"the generator fails with a standard exception",
         [](ScriptedRuntime& r) {
             r.SetTick(500);
             r.SetRandom([](uint64_t draw) -> float {
                 // Draw 4 × 9 + 2 = 38 is the tenth particle's third, the one for VY, so its life,
                 // birth tick and VX have already been obtained.
                 if (draw == 4 * FailingParticle + 2) throw std::runtime_error("out of entropy");
                 return 0.5f;
             });
         },
         E_FAIL, "out of entropy"},
        {"the generator throws something else",
         [](ScriptedRuntime& r) {
             r.SetTick(500);
             r.SetRandom([](uint64_t draw) -> float {
                 // An int is not a std::exception, so a handler for that type alone would let it
                 // escape the fill. Draw 36 is the tenth particle's first.
                 if (draw == 4 * FailingParticle) throw 42;
                 return 0.5f;
             });
         },
         E_FAIL, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The check for untouched records needs a pool that no earlier row has filled, hence a new
        // runtime and form.
        ScriptedRuntime scripted;
        auto f = std::make_unique<frmMain>(scripted);
        row.script(scripted);

        EXPECT_FALSE(frmMainAccess::InitialiseParticles(*f));

        EXPECT_EQ(scripted.LastFailureNumber(), row.number);
        if (row.description.empty())
            EXPECT_FALSE(scripted.LastFailureDescription().empty());
        else
            EXPECT_EQ(scripted.LastFailureDescription(), row.description);
        const auto& ps = frmMainAccess::Particles(*f);
        for (int i = 0; i < FailingParticle; ++i) {
            EXPECT_EQ(ps[i].LifeMs, 10000) << "particle " << i;
            EXPECT_EQ(ps[i].BornTick, 500) << "particle " << i;
        }
        // Starts after the failing particle, whose record may be partly written. ASSERT stops at
        // the first bad one of the 740 instead of listing them all.
        for (int i = FailingParticle + 1; i < ParticleCount; ++i)
            ASSERT_TRUE(allZero(&ps[i], sizeof ps[i])) << "particle " << i;
        const auto& vs = frmMainAccess::ParticleVertices(*f);
        // vs refers to a std::array, so sizeof covers all its elements. Zero bytes show that the
        // vertices are not filled when a spawn has failed.
        EXPECT_TRUE(allZero(vs.data(), sizeof vs));
    }
}

// Draw 0 is the first particle's life: 1e30 × 5000 is far beyond int32_t, and converting such a
// float is undefined behaviour in C++. The range has to be checked before the conversion.
TEST_F(Spawning, AGeneratorValueOutsideZeroToOneIsAClearFailureNotAConversion) {
    runtime.SetTick(0);
    runtime.SetRandom([](uint64_t draw) { return draw == 0 ? 1e30f : 0.5f; });

    EXPECT_FALSE(frmMainAccess::InitialiseParticles(*form));

    EXPECT_EQ(runtime.LastFailureNumber(), E_FAIL);
    EXPECT_NE(runtime.LastFailureDescription().find("life span"), std::string::npos)
        << runtime.LastFailureDescription();
}

} // namespace
