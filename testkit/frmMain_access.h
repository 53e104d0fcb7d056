// The tests' (and benchmarks') way into frmMain's private fields and methods.
// frmMain names this struct its friend.
#pragma once

#include "app/frmMain.h"

// Hands out frmMain's private state through static forwarders that hold nothing themselves. Fields
// come back by reference, so a test can read them or overwrite them in place, and the forwarded
// methods then run the form's own code on whatever was left there. A reference is good only while
// its form lives: HeadlessProgram::Start destroys the previous form, so take references again
// after it.
struct frmMainAccess {
    // ---- particles ------------------------------------------------------------------
    static std::array<Particle, ParticleCount>& Particles(frmMain& f) { return f.Particles; }
    static std::array<SceneVertex, ParticleCount>& ParticleVertices(frmMain& f) { return f.ParticleVertices; }
    static int32_t& LastUpdateTick(frmMain& f) { return f.LastUpdateTick; }
    static bool InitialiseParticles(frmMain& f) { return f.InitialiseParticles(); }
    // The particle goes through by reference, so it may be an element of Particles or one the test
    // owns.
    static void SpawnParticle(frmMain& f, Particle& p, SpawnEndColor endColor) { f.SpawnParticle(p, endColor); }
    static void UpdateParticles(frmMain& f) { f.UpdateParticles(); }
    static void RefreshParticleVertices(frmMain& f) { f.RefreshParticleVertices(); }
    // ---- set-up, frame loop and rendering ---------------------------------------------
    static std::shared_ptr<DirectX8>& DxRoot(frmMain& f) { return f.DxRoot; }
    static std::shared_ptr<IDirect3D8>& Direct3D(frmMain& f) { return f.Direct3D; }
    static std::shared_ptr<D3DX8>& D3DXHelper(frmMain& f) { return f.D3DXHelper; }
    // This is the form's own pointer: resetting it drops the form's share of the device, while a
    // copy adds an owner that can outlive the form.
    static std::shared_ptr<IDirect3DDevice8>& Device(frmMain& f) { return f.Device; }
    static std::shared_ptr<IDirect3DTexture8>& ParticleTexture(frmMain& f) { return f.ParticleTexture; }
    static std::shared_ptr<IDirect3DTexture8>& GroundTexture(frmMain& f) { return f.GroundTexture; }
    static std::shared_ptr<IDirect3DTexture8>& SkyTexture(frmMain& f) { return f.SkyTexture; }
    static std::shared_ptr<ID3DXFont>& StatsFont(frmMain& f) { return f.StatsFont; }
    static std::array<SceneVertex, 4>& GroundVertices(frmMain& f) { return f.GroundVertices; }
    static std::array<ScreenVertex, 4>& SkyVertices(frmMain& f) { return f.SkyVertices; }
    // Const, unlike the other field accessors: a test can compare the matrix but not assign it.
    static const D3DMATRIX& ViewMatrix(const frmMain& f) { return f.ViewMatrix; }
    static const D3DMATRIX& ProjectionMatrix(const frmMain& f) { return f.ProjectionMatrix; }
    static RECT& StatsRect(frmMain& f) { return f.StatsRect; }
    static int16_t& Running(frmMain& f) { return f.Running; }
    static int32_t& FpsWindowStart(frmMain& f) { return f.FpsWindowStart; }
    static int32_t& FrameCount(frmMain& f) { return f.FrameCount; }
    static int16_t& FramesPerSecond(frmMain& f) { return f.FramesPerSecond; }
    static void AdvanceFrameCounter(frmMain& f) { f.AdvanceFrameCounter(); }
    static void RunFrame(frmMain& f) { f.RunFrame(); }
};
