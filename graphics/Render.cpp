// One frame: sky, ground, the particle sprites, the frame-rate text, present.
#include <string>

#include "app/frmMain.h"

void frmMain::Render() {
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    Device->BeginScene();

    // Sky: pre-transformed, at the far depth, opaque.
    Device->SetVertexShader(ScreenVertexFormat);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    Device->SetTexture(0, SkyTexture);
    Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, SkyVertices.data(), sizeof(ScreenVertex));

    // Ground: over the sky, writing its depth; blending stays off.
    Device->SetVertexShader(SceneVertexFormat);
    Device->SetTexture(0, GroundTexture);
    Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, GroundVertices.data(), sizeof(SceneVertex));

    // Particles: blended in index order, tested against the ground's depth but
    // not writing their own, so no sprite hides another.
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    Device->SetTexture(0, ParticleTexture);
    Device->DrawPrimitiveUP(D3DPT_POINTLIST, ParticleCount, ParticleVertices.data(), sizeof(SceneVertex));
    Device->SetRenderState(D3DRS_ZWRITEENABLE, 1);

    // The frame rate, top left, clipped to its rectangle. Left stays at its 0.
    StatsRect.top = 0;
    StatsRect.right = 75;
    StatsRect.bottom = 20;
    const std::string text = std::to_string(FramesPerSecond) + "fps";
    StatsFont->DrawText(text, StatsRect, DT_TOP | DT_LEFT, 0xFFFFCC00);

    Device->EndScene();
    Device->Present(nullptr, nullptr, nullptr, nullptr);
}
