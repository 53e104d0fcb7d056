// A small windowed device on a headless window, and helpers to draw screen
// quads and to read pixels back, for the device's pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/window/headless_window.h"
#include "testkit/windowed_device.h"
#include "values/Values.h"

inline DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// R5G6B5 of 5-, 6- and 5-bit channels.
constexpr uint16_t Rgb565(uint32_t r5, uint32_t g6, uint32_t b5) {
    return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
}

struct TestDevice {
    explicit TestDevice(UINT width = 16, UINT height = 16, bool depth = true, D3DADAPTER_DESCRIPTION adapter = {})
        : w(width), h(height) {
        device = MakeWindowedDevice(window, width, height, depth, adapter);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetVertexShader(ScreenVertexFormat);
    }

    void Clear(D3DCOLOR color, float z = 1.0f) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | (device->DepthBuffer().empty() ? 0 : D3DCLEAR_ZBUFFER), color, z,
                      0);
    }

    // Draws pre-transformed vertices as one call inside its own scene.
    void Draw(D3DPRIMITIVETYPE type, UINT count, const std::vector<ScreenVertex>& v) {
        device->SetVertexShader(ScreenVertexFormat);
        device->BeginScene();
        device->DrawPrimitiveUP(type, count, v.data(), sizeof(ScreenVertex), static_cast<UINT>(v.size()));
        device->EndScene();
    }
    void Draw(D3DPRIMITIVETYPE type, UINT count, const std::vector<SceneVertex>& v) {
        device->SetVertexShader(SceneVertexFormat);
        device->BeginScene();
        device->DrawPrimitiveUP(type, count, v.data(), sizeof(SceneVertex), static_cast<UINT>(v.size()));
        device->EndScene();
    }

    uint16_t Pixel(int x, int y) {
        auto bb = device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO);
        uint16_t p;
        std::memcpy(&p, bb->Bits() + static_cast<size_t>(y) * bb->Pitch() + static_cast<size_t>(x) * 2, 2);
        return p;
    }
    uint16_t Depth(int x, int y) const { return device->DepthBuffer().at(static_cast<size_t>(y) * w + x); }

    // A texture of the given format filled from ARGB words, row by row.
    std::shared_ptr<IDirect3DTexture8> Texture(UINT tw, UINT th, D3DFORMAT format, const std::vector<D3DCOLOR>& argb) {
        auto t = device->CreateTexture(tw, th, 1, 0, format, D3DPOOL_MANAGED);
        D3DLOCKED_RECT lr{};
        t->LockRect(0, &lr, nullptr, 0);
        for (UINT y = 0; y < th; ++y)
            for (UINT x = 0; x < tw; ++x) {
                const D3DCOLOR c = argb.at(y * tw + x);
                uint8_t* p = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
                if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
                    std::memcpy(p + x * 4, &c, 4);
                } else {
                    // Callers give words whose channels are exact in 5 (6) bits.
                    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                    uint16_t v =
                        format == D3DFMT_R5G6B5
                            ? static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                            : static_cast<uint16_t>(((c >> 31) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                    std::memcpy(p + x * 2, &v, 2);
                }
            }
        t->UnlockRect(0);
        return t;
    }

    HeadlessWindow window;
    std::shared_ptr<IDirect3DDevice8> device;
    UINT w, h;
};

// A screen quad from (x0, y0) to (x1, y1) as a two-triangle strip in the sky's
// corner order (top-left, top-right, bottom-left, bottom-right): clockwise.
inline std::vector<ScreenVertex> Quad(float x0, float y0, float x1, float y1, float z = 0.5f,
                                      D3DCOLOR diffuse = 0xFFFFFFFF, float u0 = 0, float v0 = 0, float u1 = 1,
                                      float v1 = 1) {
    return {ScreenVertex{x0, y0, z, 1.0f, diffuse, 0, u0, v0}, ScreenVertex{x1, y0, z, 1.0f, diffuse, 0, u1, v0},
            ScreenVertex{x0, y1, z, 1.0f, diffuse, 0, u0, v1}, ScreenVertex{x1, y1, z, 1.0f, diffuse, 0, u1, v1}};
}
