// Everything a device holds, behind its pimpl: its buffers, its states, its
// texture cache and scratch, and the pixel path it draws with.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/d3d8/back_buffer.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/depth_buffer.h"
#include "platform/simd/pixel_path.h"
#include "platform/d3d8/render_states.h"
#include "platform/d3d8/scratch.h"
#include "platform/d3d8/texture_sample.h"

namespace d3d8 {

using ::invalidCall;

// The largest back buffer side we accept.
constexpr UINT MaxBackBufferSide = 8192;

} // namespace d3d8

struct DeviceState {
    D3DADAPTER_DESCRIPTION adapter;
    D3DPRESENT_PARAMETERS parameters{};
    HWND window = nullptr;
    const IDirect3DDevice8* self = nullptr; // owner tag of the device's textures
    UINT width = 0;
    UINT height = 0;
    bool fullScreen = false;
    simd::PixelPath path = simd::PixelPath::Plain; // chosen when the device is made

    std::shared_ptr<d3d8::BackBuffer> backBuffer;
    d3d8::DepthBuffer depth; // empty without a depth buffer
    std::vector<uint8_t> front; // the back buffer's layout: its pitch, R5G6B5

    d3d8::RenderStates render{};
    std::array<d3d8::StageStates, d3d8::StageCount> stages{};
    std::array<std::shared_ptr<IDirect3DTexture8>, d3d8::StageCount> textures{};
    DWORD fvf = 0;
    D3DMATRIX world{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    D3DMATRIX worldView{};
    D3DMATRIX worldViewProjection{};
    bool transformsDirty = true;
    bool inScene = false;

    d3d8::TextureCache textureCache;
    d3d8::Scratch scratch;
};
