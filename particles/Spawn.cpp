// The spawn rule and the initial fill of the particle pool.
#include <cmath>
#include <exception>
#include <string>

#include "app/frmMain.h"

namespace {

// The emitter: the point every particle is spawned at.
constexpr float EmitterX = 0.0f;
constexpr float EmitterY = -0.5f;
constexpr float EmitterZ = 0.0f;

// A life value to a 32-bit integer, to nearest with ties to even. The value
// always lies between 7500 and 12500 with the generator's [0, 1); anything else
// is a fault of the generator and is reported, never converted.
int32_t lifeToInteger(float life) {
    if (!(life >= -2147483648.0f && life < 2147483648.0f)) {
        throw PlatformError(E_FAIL, "SpawnParticle: the life span is out of the 32-bit range (the random value "
                                    "was outside 0 to 1)");
    }
    return static_cast<int32_t>(std::nearbyint(life));
}

} // namespace

void frmMain::SpawnParticle(Particle& p, SpawnEndColor endColor) {
    p.Expired = 0;

    // Each expression in single precision, one rounding per operation, grouped
    // as written.
    const float u1 = runtime_.NextRandom();
    p.LifeMs = lifeToInteger(u1 * 5000.0f - 2500.0f + 10000.0f);

    p.BornTick = runtime_.GetTickCount();

    p.X = EmitterX;
    p.Y = EmitterY;
    p.Z = EmitterZ;

    const float u2 = runtime_.NextRandom();
    p.VX = u2 * 0.5f - 0.5f / 2.0f;
    const float u3 = runtime_.NextRandom();
    p.VY = u3 * 0.85f - 0.85f / 3.0f;
    const float u4 = runtime_.NextRandom();
    p.VZ = u4 * 0.5f - 0.5f / 2.0f;

    // After the four draws: particles spawned within one tick still differ.
    runtime_.ReseedRandom();

    p.StartColor = MakeColorValue(1.0f, 0.7f, 0.7f, 1.0f);
    p.EndColor = endColor == SpawnEndColor::InitialFill ? MakeColorValue(0.0f, 0.7f, 0.7f, 1.0f)
                                                        : MakeColorValue(0.0f, 1.0f, 1.0f, 0.1f);
    p.CurrentColor = p.StartColor;
}

bool frmMain::InitialiseParticles() {
    // A failure is kept in the runtime's last-failure service so that set-up
    // can report its cause; the records spawned so far keep their values.
    const auto keepFailure = [this](int32_t number, const char* description) {
        try {
            runtime_.SetLastFailure(number, description);
        } catch (...) {
            // No memory for the text: keep the number alone (an empty text allocates nothing).
            runtime_.SetLastFailure(number, std::string());
        }
    };
    try {
        for (Particle& p : Particles) SpawnParticle(p, SpawnEndColor::InitialFill);
        RefreshParticleVertices();
        return true;
    } catch (const PlatformError& e) {
        keepFailure(e.Number(), e.what());
    } catch (const std::exception& e) {
        keepFailure(E_FAIL, e.what());
    } catch (...) {
        keepFailure(E_FAIL, "InitialiseParticles: an unknown failure while spawning the particles");
    }
    return false;
}
