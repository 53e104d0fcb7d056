// One particle of the fountain, a plain record in its field order.
#pragma once

#include <cstdint>

#include "values/Values.h"

struct Particle {
    float X;   // position, world units
    float Y;
    float Z;
    float VX;  // velocity, world units per 500 ms
    float VY;
    float VZ;
    D3DCOLORVALUE StartColor;
    D3DCOLORVALUE EndColor;
    D3DCOLORVALUE CurrentColor;
    int32_t LifeMs;    // 7500 to 12500 once spawned
    int32_t BornTick;  // GetTickCount while spawning
    int32_t Expired;   // 0 alive, 1 to be spawned again at the next update
};
