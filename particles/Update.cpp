// One pass of the fountain: respawn, motion, fading and death of every
// particle, and the refresh of the point list the renderer draws.
#include <cfloat>

#include "app/frmMain.h"
#include "graphics/platform/d3dx/d3dx8.h"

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

// Rounds to the nearest integer, ties to even, as nearbyint does in the default
// rounding mode, without a library call: for |x| ≤ 2^22, x + 1.5 × 2^23 lies
// where the float spacing is exactly 1, so that one addition does the rounding
// and the subtraction is exact.
float roundToEven(float x) {
    constexpr float Shift = 0x1.8p23f;
    return (x + Shift) - Shift;
}

// A colour component × 255 to a 16-bit signed value, to nearest with ties to
// even. A paused program can bring components far outside 0..1 (a long pause
// between two passes); those saturate, and NaN gives 0, rather than failing.
// Saturating before the rounding gives the same value as after it: rounding is
// monotonic and both bounds are integers.
int32_t componentToShort(float component) {
    const float scaled = component * 255.0f;
    if (!(scaled == scaled)) return 0;
    const float bounded = scaled < -32768.0f ? -32768.0f : (scaled > 32767.0f ? 32767.0f : scaled);
    return static_cast<int32_t>(roundToEven(bounded));
}

} // namespace

void frmMain::UpdateParticles() {
    // The acceleration per millisecond: true divisions, in single precision.
    constexpr float StillPerMs = 0.0f / 500.0f;
    constexpr float FallPerMs = -0.05f / 500.0f;
    // The stamp of the previous pass does not move while this pass runs.
    const int32_t lastUpdate = LastUpdateTick;

    for (Particle& p : Particles) {
        if (p.Expired != 0) {
            // Spawned again, and nothing else this pass.
            SpawnParticle(p, SpawnEndColor::Respawn);
            continue;
        }

        // Every step reads the clock afresh and uses its own elapsed time; the
        // positions move with the velocities from before this pass. The clock
        // never touches the particles, so the record's values are read up front,
        // which lets the divisions run while the clock is being read.
        const float x = p.X, y = p.Y, z = p.Z, vx = p.VX, vy = p.VY, vz = p.VZ;
        const float xPerMs = vx / 500.0f, yPerMs = vy / 500.0f, zPerMs = vz / 500.0f;
        const int32_t bornTick = p.BornTick, lifeMs = p.LifeMs;

        float e = static_cast<float>(ticksBetween(lastUpdate, runtime_.GetTickCount()));
        p.X = xPerMs * e + x;
        e = static_cast<float>(ticksBetween(lastUpdate, runtime_.GetTickCount()));
        const float newY = e * yPerMs + y;
        p.Y = newY;
        e = static_cast<float>(ticksBetween(lastUpdate, runtime_.GetTickCount()));
        p.Z = zPerMs * e + z;
        e = static_cast<float>(ticksBetween(lastUpdate, runtime_.GetTickCount()));
        p.VX = e * StillPerMs + vx;
        e = static_cast<float>(ticksBetween(lastUpdate, runtime_.GetTickCount()));
        p.VY = e * FallPerMs + vy;
        e = static_cast<float>(ticksBetween(lastUpdate, runtime_.GetTickCount()));
        p.VZ = e * StillPerMs + vz;

        // Fade by age, s not clamped: on the last pass of a particle that dies
        // by age s is 1 or more.
        const int32_t age = ticksBetween(bornTick, runtime_.GetTickCount());
        const float s = static_cast<float>(age) / static_cast<float>(lifeMs);
        D3DXColorLerp(&p.CurrentColor, &p.StartColor, &p.EndColor, s);

        // Fallen through the ground plane (or lost to NaN).
        if (!(newY >= -1.0f)) p.Expired = 1;
        // Outlived its life span.
        if (ticksBetween(bornTick, runtime_.GetTickCount()) >= lifeMs) p.Expired = 1;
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
        const D3DCOLORVALUE& c = p.CurrentColor;
        v.diffuse = D3DColorARGB(componentToShort(c.a), componentToShort(c.r), componentToShort(c.g),
                                 componentToShort(c.b));
    }
}
