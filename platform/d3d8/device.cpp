// The device object: creation from the presentation parameters, the state
// setters and getters, scenes, resources, and the checks every draw passes
// before it reaches the pipeline.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/d3d8/pipeline.h"

using d3d8::invalidCall;

namespace {

std::string sizeText(UINT w, UINT h) { return std::to_string(w) + " x " + std::to_string(h); }

// Refuses the parameters at the first one that fails, before the constructor copies any into the
// state. Some fields decide how others are read: the depth format counts only with
// EnableAutoDepthStencil, and the intervals allowed depend on Windowed.
void checkPresentationParameters(const D3DADAPTER_DESCRIPTION& adapter, const D3DPRESENT_PARAMETERS& p) {
    constexpr const char* op = "CreateDevice: ";
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > d3d8::MaxBackBufferSide ||
        p.BackBufferHeight > d3d8::MaxBackBufferSide)
        invalidCall(std::string(op) + "back buffer size " + sizeText(p.BackBufferWidth, p.BackBufferHeight) +
                    " is out of range (1 to " + std::to_string(d3d8::MaxBackBufferSide) + " a side)");
    if (p.BackBufferFormat != D3DFMT_R5G6B5)
        invalidCall(std::string(op) + "back buffer format " + std::to_string(p.BackBufferFormat) +
                    " is not supported; the device renders to D3DFMT_R5G6B5 (23)");
    // 0 passes as well as 1; the constructor then stores 1 for both.
    if (p.BackBufferCount > 1)
        invalidCall(std::string(op) + std::to_string(p.BackBufferCount) + " back buffers asked; the device has one");
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE)
        invalidCall(std::string(op) + "multisample type " + std::to_string(p.MultiSampleType) + " is not supported");
    if (p.SwapEffect != D3DSWAPEFFECT_DISCARD && p.SwapEffect != D3DSWAPEFFECT_FLIP &&
        p.SwapEffect != D3DSWAPEFFECT_COPY)
        invalidCall(std::string(op) + "swap effect " + std::to_string(p.SwapEffect) + " is not known");
    // A value such as 2 would count as true in the plain tests further down, so this field and
    // EnableAutoDepthStencil are held to exactly 0 or 1 first.
    if (p.Windowed != 0 && p.Windowed != 1)
        invalidCall(std::string(op) + "Windowed is " + std::to_string(p.Windowed) + "; expected 0 or 1");
    if (p.EnableAutoDepthStencil != 0 && p.EnableAutoDepthStencil != 1)
        invalidCall(std::string(op) + "EnableAutoDepthStencil is " + std::to_string(p.EnableAutoDepthStencil) +
                    "; expected 0 or 1");
    // With no automatic depth buffer asked, AutoDepthStencilFormat is not looked at, whatever it
    // holds.
    if (p.EnableAutoDepthStencil) {
        if (p.AutoDepthStencilFormat != D3DFMT_D16)
            invalidCall(std::string(op) + "depth format " + std::to_string(p.AutoDepthStencilFormat) +
                        " is not supported; the device offers D3DFMT_D16 (80)");
        if (!adapter.AcceptsD16DepthBuffer)
            invalidCall(std::string(op) + "the adapter does not accept a D3DFMT_D16 depth buffer");
    }
    if (p.Flags & ~D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)
        invalidCall(std::string(op) + "presentation flags " + std::to_string(p.Flags) + " are not supported");
    const UINT interval = p.FullScreen_PresentationInterval;
    // A windowed device must leave both full-screen fields at their defaults; a full-screen one
    // may choose among three intervals, and its refresh rate is not compared with anything here.
    if (p.Windowed) {
        if (p.FullScreen_RefreshRateInHz != D3DPRESENT_RATE_DEFAULT)
            invalidCall(std::string(op) + "a windowed device takes refresh rate 0, not " +
                        std::to_string(p.FullScreen_RefreshRateInHz));
        if (interval != D3DPRESENT_INTERVAL_DEFAULT)
            invalidCall(std::string(op) + "a windowed device takes presentation interval 0, not " +
                        std::to_string(interval));
    } else if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
               interval != D3DPRESENT_INTERVAL_IMMEDIATE) {
        invalidCall(std::string(op) + "presentation interval " + std::to_string(interval) + " is not supported");
    }
}

void checkBehaviorFlags(DWORD flags) {
    constexpr DWORD processing =
        D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;
    if (flags & ~(processing | D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED))
        invalidCall("CreateDevice: behaviour flags " + std::to_string(flags) + " hold bits that are not known");
    // Keeps only the processing bits, which must equal one of the three as a whole: software 0x20
    // with hardware 0x40 gives 0x60, equal to none of them, and no bit at all gives 0; both are
    // refused.
    const DWORD p = flags & processing;
    if (p != D3DCREATE_SOFTWARE_VERTEXPROCESSING && p != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        p != D3DCREATE_MIXED_VERTEXPROCESSING)
        invalidCall("CreateDevice: behaviour flags " + std::to_string(flags) +
                    " must name exactly one kind of vertex processing");
}

// The vertices that count primitives read: 10 triangles take 30 as a list but 12 as a strip or
// fan, where each triangle after the first adds one vertex to two it shares.
UINT verticesFor(D3DPRIMITIVETYPE type, UINT count) {
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    }
    return 0;
}

// Worded to stand after a number in the vertices rule's message, as in "10 triangles of a list
// need 30 vertices, 12 given".
const char* primitiveName(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return "points";
    case D3DPT_LINELIST: return "lines of a list";
    case D3DPT_LINESTRIP: return "lines of a strip";
    case D3DPT_TRIANGLELIST: return "triangles of a list";
    case D3DPT_TRIANGLESTRIP: return "triangles of a strip";
    case D3DPT_TRIANGLEFAN: return "triangles of a fan";
    }
    return "primitives";
}

// The first texture stage after 0 that is enabled, or 0 when none is.
DWORD enabledStageAfterFirst(const DeviceState& s) {
    // One enabled operation, colour or alpha, is enough. The search starts at 1, which leaves 0
    // free to mean none.
    for (DWORD i = 1; i < d3d8::StageCount; ++i)
        if (s.stages[i].colorOp != D3DTOP_DISABLE || s.stages[i].alphaOp != D3DTOP_DISABLE) return i;
    return 0;
}

// What one DrawPrimitiveUP call asks, as its rules read it.
struct DrawCall {
    // A reference: the rules read the device's state as it stands, and a DrawCall must not outlive
    // the call that built it.
    const DeviceState& s;
    D3DPRIMITIVETYPE type;
    UINT primitiveCount;
    const void* vertexData;
    UINT stride;
    UINT vertexCount;
    d3d8::VertexLayout layout; // empty while no vertex format is set
};

// A rule a draw must keep: broken says it does not, error says how. The
// draw is refused with the first rule it breaks, in the order of the table.
struct DrawRule {
    const char* name;
    bool (*broken)(const DrawCall& c);
    std::string (*error)(const DrawCall& c);
};

// The order carries meaning. The type is known to be valid before verticesFor and primitiveName
// use it, and a vertex format is known to be set before the stride is held against the layout and
// the lighting rule reads pretransformed. A new rule belongs after those whose facts it relies on.
const DrawRule DrawRules[] = {
    {"in a scene", [](const DrawCall& c) { return !c.s.inScene; },
     [](const DrawCall&) { return std::string("called outside BeginScene / EndScene"); }},
    {"a known primitive type", [](const DrawCall& c) { return c.type < D3DPT_POINTLIST || c.type > D3DPT_TRIANGLEFAN; },
     [](const DrawCall& c) { return "primitive type " + std::to_string(c.type) + " is not known"; }},
    {"no lines", [](const DrawCall& c) { return c.type == D3DPT_LINELIST || c.type == D3DPT_LINESTRIP; },
     [](const DrawCall&) { return std::string("line primitives are not supported"); }},
    {"some primitives", [](const DrawCall& c) { return c.primitiveCount == 0; },
     [](const DrawCall&) { return std::string("the primitive count is 0"); }},
    {"within the primitive limit", [](const DrawCall& c) { return c.primitiveCount > c.s.adapter.Caps.MaxPrimitiveCount; },
     [](const DrawCall& c) {
         return "primitive count " + std::to_string(c.primitiveCount) + " exceeds the device's limit of " +
                std::to_string(c.s.adapter.Caps.MaxPrimitiveCount);
     }},
    {"vertex data", [](const DrawCall& c) { return !c.vertexData; },
     [](const DrawCall&) { return std::string("the vertex data pointer is null"); }},
    {"a vertex format", [](const DrawCall& c) { return c.s.fvf == 0; },
     [](const DrawCall&) { return std::string("no vertex format has been set (SetVertexShader)"); }},
    {"a stride that holds a vertex", [](const DrawCall& c) { return c.stride < c.layout.size; },
     [](const DrawCall& c) {
         return "stride " + std::to_string(c.stride) + " is smaller than the vertex format's " +
                std::to_string(c.layout.size) + " bytes";
     }},
    {"the vertices the count needs",
     [](const DrawCall& c) { return verticesFor(c.type, c.primitiveCount) > c.vertexCount; },
     [](const DrawCall& c) {
         return std::to_string(c.primitiveCount) + " " + primitiveName(c.type) + " need " +
                std::to_string(verticesFor(c.type, c.primitiveCount)) + " vertices, " +
                std::to_string(c.vertexCount) + " given";
     }},
    {"no lighting", [](const DrawCall& c) { return !c.layout.pretransformed && c.s.render.lighting; },
     [](const DrawCall&) { return std::string("lighting is not supported; set D3DRS_LIGHTING to 0"); }},
    {"stage 0 alone", [](const DrawCall& c) { return enabledStageAfterFirst(c.s) != 0; },
     [](const DrawCall& c) {
         return "texture stage " + std::to_string(enabledStageAfterFirst(c.s)) + " is enabled; only stage 0 is supported";
     }},
    {"an unlocked back buffer", [](const DrawCall& c) { return c.s.backBuffer->IsLocked(); },
     [](const DrawCall&) { return std::string("the back buffer is locked"); }},
};

D3DMATRIX identity() {
    D3DMATRIX m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

} // namespace

// ---- creation -------------------------------------------------------------------
IDirect3DDevice8::IDirect3DDevice8(const D3DADAPTER_DESCRIPTION& adapter, HWND focusWindow, DWORD behaviorFlags,
                                   const D3DPRESENT_PARAMETERS& parameters)
    : state_(std::make_unique<DeviceState>()) {
    // Both checks come before anything is stored or the window is touched, so a refused creation
    // leaves the display as it was.
    checkBehaviorFlags(behaviorFlags);
    checkPresentationParameters(adapter, parameters);
    HWND window = parameters.hDeviceWindow ? parameters.hDeviceWindow : focusWindow;
    if (!window) invalidCall("CreateDevice: there is no window to present into (focus and device window are null)");

    DeviceState& s = *state_;
    s.adapter = adapter;
    s.parameters = parameters;
    // A count of 0 is stored as 1, the buffer the device does have, so PresentationParameters
    // reports 1.
    s.parameters.BackBufferCount = 1;
    s.window = window;
    s.self = this;
    s.width = parameters.BackBufferWidth;
    s.height = parameters.BackBufferHeight;
    s.backBuffer = std::make_shared<d3d8::BackBuffer>(s.width, s.height, this);
    // 0xFFFF is the farthest D16 depth, so under LESSEQUAL a first draw passes everywhere. Without
    // this Create the depth buffer stays empty, which the default render states below are told;
    // hence the order.
    if (parameters.EnableAutoDepthStencil) s.depth.Create(s.width, s.height, 0xFFFF);
    // The front buffer has the back buffer's pitch, in bytes, which FrontBuffer relies on to find
    // its rows. It starts as zeros, black in R5G6B5.
    s.front.assign(static_cast<size_t>(s.backBuffer->Pitch()) * s.height, 0);
    s.render = d3d8::defaultRenderStates(!s.depth.Empty(), adapter.Caps.MaxPointSize);
    for (DWORD i = 0; i < d3d8::StageCount; ++i) s.stages[i] = d3d8::defaultStageStates(i);
    s.world = s.view = s.projection = identity();
    s.scratch.resize(std::max(s.width, s.height));
    // A path named by the adapter wins; the environment is asked only when that name is empty.
    s.path = adapter.PixelPath.empty()
                 ? simd::pixelPathNamed(simd::pixelPathFromEnvironmentName(), "CreateDevice: LUMIVANE_PIXEL_PATH")
                 : simd::pixelPathNamed(adapter.PixelPath, "CreateDevice: the adapter's PixelPath");

    // This comes last because a constructor that throws never has its destructor run: a failure in
    // any step above happens before the display is taken. fullScreen is set only once the switch
    // has returned, so the destructor undoes only a switch that happened.
    if (!parameters.Windowed) {
        window->EnterFullScreen(s.width, s.height);
        s.fullScreen = true;
    }
}

// Only a full-screen device has the display to give back. The rest is released by the members' own
// destructors after this body, so the window call still finds the state whole.
IDirect3DDevice8::~IDirect3DDevice8() {
    if (state_ && state_->fullScreen) {
        try {
            state_->window->LeaveFullScreen();
        } catch (...) {
            // Giving the display back must not throw out of a destructor.
        }
    }
}

// ---- state ----------------------------------------------------------------------
void IDirect3DDevice8::SetVertexShader(DWORD fvf) {
    CallLog::Call call(state_->adapter.Log.get(), "SetVertexShader", fvf);
    d3d8::VertexLayout layout{};
    if (!d3d8::vertexLayoutOf(fvf, &layout))
        invalidCall("SetVertexShader: vertex format " + std::to_string(fvf) +
                    " is not supported; the device reads 322 (XYZ | DIFFUSE | TEX1) and 452 (XYZRHW | DIFFUSE | "
                    "SPECULAR | TEX1)");
    state_->fvf = fvf;
}

DWORD IDirect3DDevice8::GetVertexShader() const { return state_->fvf; }

void IDirect3DDevice8::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    CallLog::Call call(state_->adapter.Log.get(), "SetRenderState", state, value);
    // slot points at the field of the state that holds this render state, and is null for one the
    // device lacks. The value is checked before the write, so a refused one leaves the old one in
    // force.
    DWORD* slot = d3d8::renderStateSlot(state_->render, state);
    if (!slot) invalidCall("SetRenderState: state " + std::to_string(state) + " is not supported");
    d3d8::checkRenderStateValue(state, value);
    *slot = value;
}

DWORD IDirect3DDevice8::GetRenderState(D3DRENDERSTATETYPE state) const {
    DWORD* slot = d3d8::renderStateSlot(state_->render, state);
    if (!slot) invalidCall("GetRenderState: state " + std::to_string(state) + " is not supported");
    return *slot;
}

// Every existing stage can be set here; it is only at a draw that a stage after 0 found enabled is
// refused.
void IDirect3DDevice8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    CallLog::Call call(state_->adapter.Log.get(), "SetTextureStageState", stage, type, value);
    if (stage >= d3d8::StageCount)
        invalidCall("SetTextureStageState: stage " + std::to_string(stage) + " does not exist (0 to 7)");
    DWORD* slot = d3d8::stageStateSlot(state_->stages[stage], type);
    if (!slot) invalidCall("SetTextureStageState: state type " + std::to_string(type) + " is not supported");
    d3d8::checkStageStateValue(type, value);
    *slot = value;
}

DWORD IDirect3DDevice8::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
    if (stage >= d3d8::StageCount)
        invalidCall("GetTextureStageState: stage " + std::to_string(stage) + " does not exist (0 to 7)");
    DWORD* slot = d3d8::stageStateSlot(state_->stages[stage], type);
    if (!slot) invalidCall("GetTextureStageState: state type " + std::to_string(type) + " is not supported");
    return *slot;
}

void IDirect3DDevice8::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    // A null pointer is logged as a zero matrix, so the call can be logged before the null check
    // without reading through it.
    CallLog::Call call(state_->adapter.Log.get(), "SetTransform", type, matrix ? *matrix : D3DMATRIX{});
    if (!matrix) invalidCall("SetTransform: the matrix pointer is null");
    switch (type) {
    case D3DTS_WORLD: state_->world = *matrix; break;
    case D3DTS_VIEW: state_->view = *matrix; break;
    case D3DTS_PROJECTION: state_->projection = *matrix; break;
    default: invalidCall("SetTransform: transform " + std::to_string(type) + " is not supported");
    }
    // Set after any of the three is stored, even when the new matrix equals the old.
    state_->transformsDirty = true;
}

void IDirect3DDevice8::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) const {
    if (!matrix) invalidCall("GetTransform: the matrix pointer is null");
    switch (type) {
    case D3DTS_WORLD: *matrix = state_->world; return;
    case D3DTS_VIEW: *matrix = state_->view; return;
    case D3DTS_PROJECTION: *matrix = state_->projection; return;
    }
    invalidCall("GetTransform: transform " + std::to_string(type) + " is not supported");
}

void IDirect3DDevice8::SetTexture(DWORD stage, std::shared_ptr<IDirect3DTexture8> texture) {
    CallLog::Call call(state_->adapter.Log.get(), "SetTexture", stage, static_cast<const void*>(texture.get()));
    if (stage >= d3d8::StageCount)
        invalidCall("SetTexture: stage " + std::to_string(stage) + " does not exist (0 to 7)");
    // A null texture skips the owner test and empties the stage.
    if (texture && texture->Owner() != this) invalidCall("SetTexture: the texture belongs to another device");
    // The stage holds a share of the texture, so a bound texture lives on even if the caller lets
    // go of it.
    state_->textures[stage] = std::move(texture);
}

std::shared_ptr<IDirect3DTexture8> IDirect3DDevice8::GetTexture(DWORD stage) const {
    if (stage >= d3d8::StageCount)
        invalidCall("GetTexture: stage " + std::to_string(stage) + " does not exist (0 to 7)");
    return state_->textures[stage];
}

// ---- scenes and draws -----------------------------------------------------------------
void IDirect3DDevice8::BeginScene() {
    CallLog::Call call(state_->adapter.Log.get(), "BeginScene");
    // One flag holds the scene, so scenes do not nest; the first draw rule reads the same flag.
    if (state_->inScene) invalidCall("BeginScene: a scene has already begun (BeginScene twice without EndScene)");
    state_->inScene = true;
}

void IDirect3DDevice8::EndScene() {
    CallLog::Call call(state_->adapter.Log.get(), "EndScene");
    if (!state_->inScene) invalidCall("EndScene: no scene has begun");
    state_->inScene = false;
}

void IDirect3DDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                       UINT stride) {
    CallLog::Call call(state_->adapter.Log.get(), "DrawPrimitiveUP", type, primitiveCount, vertexData, stride);
    // No vertex count was given, so the largest UINT stands in: no need can exceed it, and the
    // vertices rule passes. The caller must then supply as many vertices as the primitives take.
    DrawPrimitiveUP(type, primitiveCount, vertexData, stride, 0xFFFFFFFFu);
}

void IDirect3DDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT stride,
                                       UINT vertexCount) {
    CallLog::Call call(state_->adapter.Log.get(), "DrawPrimitiveUP", type, primitiveCount, vertexData, stride, vertexCount);
    DeviceState& s = *state_;
    d3d8::VertexLayout layout{};
    // With no format set the layout stays empty, and the vertex format rule refuses the draw
    // before anything is measured by it.
    if (s.fvf != 0) d3d8::vertexLayoutOf(s.fvf, &layout); // SetVertexShader took only formats it knows
    const DrawCall draw{s, type, primitiveCount, vertexData, stride, vertexCount, layout};
    // The first broken rule ends the call, and its text is built only then, so a draw that keeps
    // every rule builds no error strings.
    for (const DrawRule& rule : DrawRules)
        if (rule.broken(draw)) invalidCall("DrawPrimitiveUP: " + rule.error(draw));

    const auto* bytes = static_cast<const uint8_t*>(vertexData);
    // The rules have refused lines and unknown types, so whatever is not a point list is a
    // triangle list, strip or fan.
    if (type == D3DPT_POINTLIST)
        d3d8::drawPoints(s, primitiveCount, bytes, stride, layout);
    else
        d3d8::drawTriangles(s, type, primitiveCount, bytes, stride, layout);
}

void IDirect3DDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    CallLog::Call call(state_->adapter.Log.get(), "Clear", count, static_cast<const void*>(rects), flags, color, z, stencil);
    // stencil goes to the log and no further: D16, the one depth format the device accepts, has no
    // stencil bits.
    d3d8::clearTarget(*state_, count, rects, flags, color, z);
    (void)stencil;
}

void IDirect3DDevice8::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                               const void* dirtyRegion) {
    CallLog::Call call(state_->adapter.Log.get(), "Present", static_cast<const void*>(sourceRect), static_cast<const void*>(destRect),
                       static_cast<const void*>(destWindowOverride), dirtyRegion);
    if (sourceRect || destRect)
        invalidCall("Present: source and destination rectangles are not supported; pass null for both");
    if (dirtyRegion) invalidCall("Present: a dirty region is not supported; pass null");
    // The override holds for this call alone; the window chosen at creation stays in the state.
    d3d8::present(*state_, destWindowOverride ? destWindowOverride : state_->window);
}

// ---- resources and queries -------------------------------------------------------------
void IDirect3DDevice8::GetDeviceCaps(D3DCAPS8* caps) const {
    CallLog::Call call(state_->adapter.Log.get(), "GetDeviceCaps");
    if (!caps) invalidCall("GetDeviceCaps: the caps pointer is null");
    *caps = state_->adapter.Caps;
}

DWORD TextureHeightLimit(const D3DCAPS8& caps, UINT width, UINT height) {
    return width == height ? caps.MaxTextureWidth : caps.MaxTextureHeight;
}

std::shared_ptr<IDirect3DTexture8> IDirect3DDevice8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                                                   D3DFORMAT format, D3DPOOL pool) {
    CallLog::Call call(state_->adapter.Log.get(), "CreateTexture", width, height, levels, usage, format, pool);
    const D3DCAPS8& caps = state_->adapter.Caps;
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > TextureHeightLimit(caps, width, height))
        invalidCall("CreateTexture: size " + sizeText(width, height) + " is outside the device's limit of " +
                    sizeText(caps.MaxTextureWidth, caps.MaxTextureHeight));
    if (usage != 0) invalidCall("CreateTexture: usage " + std::to_string(usage) + " is not supported; pass 0");
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        invalidCall("CreateTexture: pool " + std::to_string(pool) + " is not known");
    // Two formats of 16 bits a pixel and two of 32; palette and compressed formats are refused
    // with the rest.
    if (format != D3DFMT_R5G6B5 && format != D3DFMT_A1R5G5B5 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8)
        invalidCall("CreateTexture: format " + std::to_string(format) + " is not a texture format of this device");
    // The device passes itself as the owner, which SetTexture later compares with the device it is
    // called on. It keeps no share of the texture here; a stage takes one when the texture is
    // bound.
    return std::make_shared<IDirect3DTexture8>(width, height, levels, usage, format, pool, this);
}

std::shared_ptr<IDirect3DSurface8> IDirect3DDevice8::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type) {
    if (index != 0) invalidCall("GetBackBuffer: back buffer " + std::to_string(index) + " does not exist (0 only)");
    if (type != D3DBACKBUFFER_TYPE_MONO)
        invalidCall("GetBackBuffer: back buffer type " + std::to_string(type) + " is not supported");
    // The same surface each time, shared with the caller. Its lock is the one the last draw rule
    // looks at, so a caller that locks it must unlock it before the next draw.
    return state_->backBuffer;
}

// Returns a copy with its rows packed tight. Rows lie pitch bytes apart in the front buffer but
// width pixels apart in the result, so they are copied one by one: with width 5 and a pitch of 12,
// row 2 is read from byte 24 and written from pixel 10, 10 bytes long.
std::vector<uint16_t> IDirect3DDevice8::FrontBuffer() const {
    const DeviceState& s = *state_;
    const size_t pitch = s.backBuffer->Pitch();
    std::vector<uint16_t> pixels(static_cast<size_t>(s.width) * s.height);
    for (UINT y = 0; y < s.height; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * s.width, s.front.data() + y * pitch,
                    static_cast<size_t>(s.width) * 2);
    return pixels;
}

// Values settles every row first, so cleared rows read as their cleared depth. The reference is to
// the buffer's own vector: a later draw or clear can leave rows owed again, so ask anew rather
// than hold on to it. Without a depth buffer the vector is empty.
const std::vector<uint16_t>& IDirect3DDevice8::DepthBuffer() const { return state_->depth.Values(); }

const D3DPRESENT_PARAMETERS& IDirect3DDevice8::PresentationParameters() const { return state_->parameters; }

CallLog* IDirect3DDevice8::Log() const { return state_->adapter.Log.get(); }
