// The value types and helpers the whole system shares. The vector, colour and
// matrix records are the graphics platform's own; the vertex layouts are ours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8types.h"

constexpr int ParticleCount = 750;

// A world-space vertex: position, diffuse colour, one texture coordinate pair.
struct SceneVertex {
    float x;
    float y;
    float z;
    D3DCOLOR diffuse;
    float tu;
    float tv;
};
constexpr DWORD SceneVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A vertex already in screen pixels: position with rhw, two colours, texture coordinates.
struct ScreenVertex {
    float x;
    float y;
    float z;
    float rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float tu;
    float tv;
};
constexpr DWORD ScreenVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

static_assert(SceneVertexFormat == 322);
static_assert(ScreenVertexFormat == 452);
static_assert(sizeof(SceneVertex) == 24);
static_assert(offsetof(SceneVertex, diffuse) == 12 && offsetof(SceneVertex, tu) == 16 && offsetof(SceneVertex, tv) == 20);
static_assert(sizeof(ScreenVertex) == 32);
static_assert(offsetof(ScreenVertex, rhw) == 12 && offsetof(ScreenVertex, diffuse) == 16 &&
              offsetof(ScreenVertex, specular) == 20 && offsetof(ScreenVertex, tu) == 24 &&
              offsetof(ScreenVertex, tv) == 28);
static_assert(sizeof(D3DVECTOR) == 12 && sizeof(D3DCOLORVALUE) == 16 && sizeof(D3DMATRIX) == 64);
static_assert(offsetof(D3DCOLORVALUE, r) == 0 && offsetof(D3DCOLORVALUE, g) == 4 && offsetof(D3DCOLORVALUE, b) == 8 &&
              offsetof(D3DCOLORVALUE, a) == 12);

inline D3DVECTOR MakeVector(float x, float y, float z) { return D3DVECTOR{x, y, z}; }

// Arguments in the order alpha, red, green, blue; stored as r, g, b, a.
inline D3DCOLORVALUE MakeColorValue(float a, float r, float g, float b) { return D3DCOLORVALUE{r, g, b, a}; }
