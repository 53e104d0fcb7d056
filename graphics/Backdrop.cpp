// The backdrop: the textured, vertex-coloured ground square in world space and
// the sky band over the top 288 rows of the screen.
#include "app/frmMain.h"

void frmMain::LoadGroundTexture() {
    // The loader's defaults: the file's own size, a full chain, its channels.
    GroundTexture = D3DXHelper->D3DXCreateTextureFromFile(Device, runtime_.ExecutableDirectory() + "/ground.tga");
}

void frmMain::FillGroundVertices() {
    // 22 × 22 units on the plane y = -1, the texture stretched once across it.
    // Corners: pink, green, blue, magenta; lighting is off, so these tint the texture.
    struct Corner {
        float x, z;
        int a, r, g, b;
        float tu, tv;
    };
    static constexpr Corner corners[4] = {
        {-11.0f, 11.0f, 255, 255, 128, 128, 0.0f, 0.0f},
        {11.0f, 11.0f, 255, 128, 255, 128, 1.0f, 0.0f},
        {-11.0f, -11.0f, 255, 128, 128, 255, 0.0f, 1.0f},
        {11.0f, -11.0f, 255, 255, 128, 255, 1.0f, 1.0f},
    };
    for (int i = 0; i < 4; ++i) {
        const Corner& c = corners[i];
        SceneVertex& v = GroundVertices[i];
        const D3DVECTOR position = MakeVector(c.x, -1.0f, c.z);
        v.x = position.x;
        v.y = position.y;
        v.z = position.z;
        v.diffuse = D3DColorARGB(c.a, c.r, c.g, c.b);
        v.tu = c.tu;
        v.tv = c.tv;
    }
}

void frmMain::LoadSkyTexture() {
    // The sky texture is as large as the device allows, up to 512 × 512.
    D3DCAPS8 caps{};
    Device->GetDeviceCaps(&caps);
    const UINT size = static_cast<int32_t>(caps.MaxTextureWidth) >= 512 ? 512 : 256;
    SkyTexture = D3DXHelper->D3DXCreateTextureFromFileEx(
        Device, runtime_.ExecutableDirectory() + "/sky.tga", size, size, D3DX_DEFAULT, 0, D3DFMT_R5G6B5,
        D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR, 0xFF000000, nullptr, nullptr);
}

void frmMain::FillSkyVertices() {
    // Screen pixels of the 640 × 480 back buffer, at the far end of the depth
    // range; white, so the texture shows as it is. Specular stays 0.
    struct Corner {
        float x, y, tu, tv;
    };
    static constexpr Corner corners[4] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {640.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 288.0f, 0.0f, 1.0f},
        {640.0f, 288.0f, 1.0f, 1.0f},
    };
    for (int i = 0; i < 4; ++i) {
        ScreenVertex& v = SkyVertices[i];
        v.x = corners[i].x;
        v.y = corners[i].y;
        v.z = 1.0f;
        v.rhw = 1.0f;
        v.diffuse = 0xFFFFFFFF;
        v.tu = corners[i].tu;
        v.tv = corners[i].tv;
    }
}
