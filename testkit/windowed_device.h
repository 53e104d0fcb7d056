// A small windowed device that presents into a headless window, for the tests,
// the benchmarks and the fuzzers: 16-bit colour, one back buffer, and a D16
// depth buffer when asked.
#pragma once

#include <memory>

#include "platform/d3d8/d3d8.h"
#include "platform/window/headless_window.h"

inline D3DPRESENT_PARAMETERS WindowedParameters(UINT width, UINT height, bool depth) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_R5G6B5;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = depth ? 1 : 0;
    p.AutoDepthStencilFormat = depth ? D3DFMT_D16 : D3DFMT_UNKNOWN;
    return p;
}

inline std::shared_ptr<IDirect3DDevice8> MakeWindowedDevice(HeadlessWindow& window, UINT width, UINT height,
                                                            bool depth = false, D3DADAPTER_DESCRIPTION adapter = {}) {
    D3DPRESENT_PARAMETERS p = WindowedParameters(width, height, depth);
    p.hDeviceWindow = &window;
    return DirectX8(std::move(adapter))
        .Direct3DCreate8()
        ->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p);
}
