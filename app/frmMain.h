// frmMain: the program's one window and the object that owns all of its state.
// Its methods live with their concern: the frame loop in app/, the particles in
// particles/, set-up and drawing in graphics/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx8.h"
#include "particles/Particle.h"
#include "values/Values.h"

// The end colours of the spawn rule: the first generation keeps its hue, later
// ones turn yellow.
enum class SpawnEndColor { InitialFill, Respawn };

class frmMain {
public:
    // Created hidden, with every field zero; the runtime then raises Load.
    explicit frmMain(Runtime& runtime);
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    bool Initialise();
    void Render();
    int32_t D3DCOLORVALUEtoLONG(const D3DCOLORVALUE& cv);
    int32_t FtoDW(float f);

private:
    friend struct Startup;       // the start-up code, which raises Load
    friend struct frmMainAccess; // the tests' window into the private state

    // ---- app/frmMain.cpp ------------------------------------------------------
    // The Load event: shows the window, sets up, runs the frame loop, shuts down
    // and ends the program. Raised once by the start-up code.
    void Load();
    // Load's three phases, in its order.
    bool SetUp();                          // shows the window; Running takes Initialise's result
    void RunFrameLoop();                   // one frame after another while Running
    void ShutDown(bool setUpSucceeded);    // the releases, the unload and the end of the program
    void Click();
    void RunFrame();
    void AdvanceFrameCounter();

    // ---- particles/ -------------------------------------------------------------
    bool InitialiseParticles();
    void SpawnParticle(Particle& p, SpawnEndColor endColor);
    void UpdateParticles();
    void RefreshParticleVertices();

    // ---- graphics/ ----------------------------------------------------------------
    void LoadGroundTexture();
    void FillGroundVertices();
    void LoadSkyTexture();
    void FillSkyVertices();

    Runtime& runtime_;

    // Frame loop and frame-rate counter.
    int16_t Running{};          // true is -1, false 0
    int32_t FpsWindowStart{};
    int32_t FrameCount{};
    int16_t FramesPerSecond{};

    // Particles and their vertices.
    std::array<Particle, ParticleCount> Particles{};
    std::array<SceneVertex, ParticleCount> ParticleVertices{};
    int32_t LastUpdateTick{};

    // Ground and sky.
    std::shared_ptr<IDirect3DTexture8> GroundTexture;
    std::shared_ptr<IDirect3DTexture8> SkyTexture;
    std::array<SceneVertex, 4> GroundVertices{};
    std::array<ScreenVertex, 4> SkyVertices{};

    // Device and scene.
    std::shared_ptr<DirectX8> DxRoot;
    std::shared_ptr<IDirect3D8> Direct3D;
    std::shared_ptr<D3DX8> D3DXHelper;
    std::shared_ptr<IDirect3DDevice8> Device;
    D3DMATRIX WorldMatrix{};
    D3DMATRIX ViewMatrix{};
    D3DMATRIX ProjectionMatrix{};
    std::shared_ptr<StdFont> StatsFontSource;
    std::shared_ptr<ID3DXFont> StatsFont;
    std::shared_ptr<IDirect3DTexture8> ParticleTexture;

    // The frame-rate text's rectangle.
    RECT StatsRect{};
};
