// Set-up: takes the display with a full-screen 640 × 480 16-bit device, sets
// the fixed state every frame relies on, places the camera, makes the font,
// spawns the particles, loads the three textures and builds the backdrop.
#include <exception>

#include "app/frmMain.h"

bool frmMain::Initialise() {
    // Any failure from here on ends set-up with false. Its number and
    // description are kept with the runtime so that the cause can be reported.
    try {
        DxRoot = std::make_shared<DirectX8>(runtime_.DisplayAdapter());
        Direct3D = DxRoot->Direct3DCreate8();
        D3DXHelper = std::make_shared<D3DX8>();

        // Full screen, 640 × 480, 16-bit colour, one back buffer, flipped.
        D3DPRESENT_PARAMETERS presentation{};
        presentation.BackBufferWidth = 640;
        presentation.BackBufferHeight = 480;
        presentation.BackBufferFormat = D3DFMT_R5G6B5;
        presentation.BackBufferCount = 1;
        presentation.SwapEffect = D3DSWAPEFFECT_FLIP;
        presentation.hDeviceWindow = runtime_.WindowHandle();

        // A 16-bit depth buffer only where the adapter accepts one; the result is
        // compared, a refusal is no error.
        if (Direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_DEPTHSTENCIL,
                                        D3DRTYPE_SURFACE, D3DFMT_D16) == D3D_OK) {
            presentation.EnableAutoDepthStencil = 1;
            presentation.AutoDepthStencilFormat = D3DFMT_D16;
        }

        Device = Direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, runtime_.WindowHandle(),
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentation);

        // Fixed state: scene vertices, no lighting, depth testing, bilinear textures.
        Device->SetVertexShader(SceneVertexFormat);
        Device->SetRenderState(D3DRS_LIGHTING, 0);
        Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE); // asked for even without a depth buffer
        Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);

        D3DXMatrixIdentity(&WorldMatrix);
        Device->SetTransform(D3DTS_WORLD, &WorldMatrix);

        // Camera: from above and in front, looking at the origin.
        const D3DVECTOR eye = MakeVector(0.0f, 2.0f, 15.0f);
        const D3DVECTOR at = MakeVector(0.0f, 0.0f, 0.0f);
        const D3DVECTOR up = MakeVector(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&ViewMatrix, &eye, &at, &up);
        Device->SetTransform(D3DTS_VIEW, &ViewMatrix);

        // A quarter-circle field of view with an aspect of 1, so the 4:3 screen
        // shows the scene stretched sideways.
        const float pi = 3.1415927f;
        D3DXMatrixPerspectiveFovLH(&ProjectionMatrix, pi / 4.0f, 1.0f, 0.1f, 500.0f);
        Device->SetTransform(D3DTS_PROJECTION, &ProjectionMatrix);

        // The frame-rate font.
        StatsFontSource = runtime_.MakeFontHandle("Verdana", 12.0f);
        StatsFont = D3DXHelper->D3DXCreateFont(Device, StatsFontSource->hFont());

        // The particles; a failure there has already been recorded.
        if (!InitialiseParticles()) return false;

        // Point sprites: a 32 × 32 texture whose magenta background becomes
        // transparent, its 1-bit alpha times the vertex alpha, blended over the scene.
        ParticleTexture = D3DXHelper->D3DXCreateTextureFromFileEx(
            Device, runtime_.ExecutableDirectory() + "/particle.bmp", 32, 32, D3DX_DEFAULT, 0, D3DFMT_A1R5G5B5,
            D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR, 0xFFFF00FF, nullptr, nullptr);
        Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        Device->SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
        Device->SetRenderState(D3DRS_POINTSCALEENABLE, 1);
        // The state takes the float's bits: 0.03 of the viewport height.
        Device->SetRenderState(D3DRS_POINTSIZE, static_cast<DWORD>(FtoDW(0.03f)));

        LoadGroundTexture();
        FillGroundVertices();
        LoadSkyTexture();
        FillSkyVertices();

        // The first particle update measures from here, after the texture loads.
        LastUpdateTick = runtime_.GetTickCount();
        return true;
    } catch (const PlatformError& error) {
        runtime_.SetLastFailure(error.Number(), error.Description());
    } catch (const std::exception& error) {
        runtime_.SetLastFailure(E_FAIL, error.what());
    } catch (...) {
        runtime_.SetLastFailure(E_FAIL, "an unknown failure");
    }
    return false;
}
