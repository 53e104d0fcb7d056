// One pass of the fountain: respawn, motion, fading and death of every
// particle, and the refresh of the point list the renderer draws.
#include <cfloat>

#include "app/frmMain.h"
#include "platform/d3dx/d3dx8.h"

// The rounding below relies on every float operation being rounded to single
// precision on its own.
#if FLT_EVAL_METHOD != 0
#error "single-precision arithmetic is evaluated in a wider format here"
#endif

namespace {

// Ticks wrap modulo 2^32; their difference is read as signed. Done in unsigned
// arithmetic, so a wrap is never a signed overflow.
int32_t ticksBetween(int32_t from, int32_t to) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// Four lanes of single precision and of 32-bit integers: the four components
// of a colour go through the conversion side by side, each lane rounded on its
// own exactly as a lone float would be.
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int32_t IntLanes __attribute__((vector_size(16)));

// The components of a colour × 255 to 16-bit signed values, to nearest with
// ties to even, in the order r, g, b, a. A paused program can bring components
// far outside 0..1 (a long pause between two passes); those saturate, and NaN
// gives 0, rather than failing. Saturating before the rounding gives the same
// value as after it: rounding is monotonic and both bounds are integers. The
// rounding needs no library call: for |x| ≤ 2^22, x + 1.5 × 2^23 lies where the
// float spacing is exactly 1, so that one addition does the rounding (to
// nearest, ties to even, as nearbyint does in the default rounding mode) and
// the subtraction is exact.
IntLanes colorToShorts(const D3DCOLORVALUE& c) {
    const FloatLanes scaled = FloatLanes{c.r, c.g, c.b, c.a} * 255.0f;
    const FloatLanes low = scaled < -32768.0f ? FloatLanes{} - 32768.0f : scaled;
    const FloatLanes bounded = low > 32767.0f ? FloatLanes{} + 32767.0f : low;
    const FloatLanes number = scaled == scaled ? bounded : FloatLanes{};
    constexpr float Shift = 0x1.8p23f;
    return __builtin_convertvector((number + Shift) - Shift, IntLanes);
}

// A live particle's pass, steps 1 to 9 as numbered below. Every step that
// needs the tick reads the clock afresh, in the order of the steps, and uses
// its own elapsed time: eight reads per particle.
void advanceParticle(Particle& p, int32_t lastUpdate, Runtime& runtime) {
    // The acceleration per millisecond: true divisions, in single precision.
    constexpr float StillPerMs = 0.0f / 500.0f;
    constexpr float FallPerMs = -0.05f / 500.0f;

    // The positions move with the velocities from before this pass. The clock
    // never touches the particles, so the record's values are read up front,
    // which lets the divisions run while the clock is being read.
    const float x = p.X, y = p.Y, z = p.Z, vx = p.VX, vy = p.VY, vz = p.VZ;
    const float xPerMs = vx / 500.0f, yPerMs = vy / 500.0f, zPerMs = vz / 500.0f;
    const int32_t bornTick = p.BornTick, lifeMs = p.LifeMs;
    const auto elapsed = [&] { return static_cast<float>(ticksBetween(lastUpdate, runtime.GetTickCount())); };

    // 1 to 3: the position.
    float e = elapsed();
    p.X = xPerMs * e + x;
    e = elapsed();
    const float newY = e * yPerMs + y;
    p.Y = newY;
    e = elapsed();
    p.Z = zPerMs * e + z;
    // 4 to 6: the velocity.
    e = elapsed();
    p.VX = e * StillPerMs + vx;
    e = elapsed();
    p.VY = e * FallPerMs + vy;
    e = elapsed();
    p.VZ = e * StillPerMs + vz;

    // 7: fade by age, s not clamped: on the last pass of a particle that dies
    // by age s is 1 or more.
    const int32_t age = ticksBetween(bornTick, runtime.GetTickCount());
    const float s = static_cast<float>(age) / static_cast<float>(lifeMs);
    D3DXColorLerp(&p.CurrentColor, &p.StartColor, &p.EndColor, s);

    // 8: fallen through the ground plane (or lost to NaN); no tick is read.
    if (!(newY >= -1.0f)) p.Expired = 1;
    // 9: outlived its life span.
    if (ticksBetween(bornTick, runtime.GetTickCount()) >= lifeMs) p.Expired = 1;
}

} // namespace

void frmMain::UpdateParticles() {
    // The stamp of the previous pass does not move while this pass runs.
    const int32_t lastUpdate = LastUpdateTick;
    for (Particle& p : Particles) {
        if (p.Expired != 0) {
            // Spawned again, and nothing else this pass.
            SpawnParticle(p, SpawnEndColor::Respawn);
            continue;
        }
        advanceParticle(p, lastUpdate, runtime_);
    }
    LastUpdateTick = runtime_.GetTickCount();
    RefreshParticleVertices();
}

void frmMain::RefreshParticleVertices() {
    for (size_t i = 0; i < Particles.size(); ++i) {
        const Particle& p = Particles[i];
        SceneVertex& v = ParticleVertices[i];
        const D3DVECTOR position = MakeVector(p.X, p.Y, p.Z);
        v.x = position.x;
        v.y = position.y;
        v.z = position.z;
        const IntLanes rgba = colorToShorts(p.CurrentColor);
        v.diffuse = D3DColorARGB(rgba[3], rgba[0], rgba[1], rgba[2]);
    }
}
