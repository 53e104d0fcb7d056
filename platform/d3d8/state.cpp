// Render states and texture-stage states: the defaults a new device starts with,
// where each state lives, and which values each one takes. A state number or a
// value we do not implement is refused, never ignored.
#include <bit>
#include <cmath>
#include <string>

#include "platform/d3d8/render_states.h"
#include "platform/platform.h"

namespace d3d8 {

float floatFromBits(DWORD bits) { return std::bit_cast<float>(bits); }

namespace {

DWORD bitsOf(float f) { return std::bit_cast<DWORD>(f); }

std::string hex(DWORD v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const DWORD d = (v >> shift) & 0xF;
        if (d || started || shift == 0) {
            s += digits[d];
            started = true;
        }
    }
    return s;
}

[[noreturn]] void badValue(const char* operation, const char* name, DWORD value, const char* expected) {
    invalidCall(std::string(operation) + ": " + name + " does not take " + std::to_string(value) + " (" + hex(value) +
                "); " + expected);
}

void checkBoolean(const char* operation, const char* name, DWORD value) {
    if (value > 1) badValue(operation, name, value, "expected 0 or 1");
}

void checkNonNegativeFloat(const char* operation, const char* name, DWORD value) {
    const float f = floatFromBits(value);
    if (!std::isfinite(f) || f < 0.0f)
        badValue(operation, name, value, "expected the bits of a finite float that is not negative");
}

} // namespace

RenderStates defaultRenderStates(bool hasDepthBuffer, float maxPointSize) {
    RenderStates s{};
    s.zEnable = hasDepthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
    s.zWriteEnable = 1;
    s.srcBlend = D3DBLEND_ONE;
    s.destBlend = D3DBLEND_ZERO;
    s.cullMode = D3DCULL_CCW;
    s.zFunc = D3DCMP_LESSEQUAL;
    s.ditherEnable = 0;
    s.alphaBlendEnable = 0;
    s.lighting = 1;
    s.pointSize = bitsOf(1.0f);
    s.pointSizeMin = bitsOf(1.0f);
    s.pointSpriteEnable = 0;
    s.pointScaleEnable = 0;
    s.pointScaleA = bitsOf(1.0f);
    s.pointScaleB = bitsOf(0.0f);
    s.pointScaleC = bitsOf(0.0f);
    s.pointSizeMax = bitsOf(maxPointSize);
    return s;
}

StageStates defaultStageStates(DWORD stage) {
    StageStates s{};
    s.colorOp = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    s.colorArg1 = D3DTA_TEXTURE;
    s.colorArg2 = D3DTA_CURRENT;
    s.alphaOp = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    s.alphaArg1 = D3DTA_TEXTURE;
    s.alphaArg2 = D3DTA_CURRENT;
    s.addressU = D3DTADDRESS_WRAP;
    s.addressV = D3DTADDRESS_WRAP;
    s.magFilter = D3DTEXF_POINT;
    s.minFilter = D3DTEXF_POINT;
    s.mipFilter = D3DTEXF_NONE;
    return s;
}

DWORD* renderStateSlot(RenderStates& s, D3DRENDERSTATETYPE state) {
    switch (state) {
    case D3DRS_ZENABLE: return &s.zEnable;
    case D3DRS_ZWRITEENABLE: return &s.zWriteEnable;
    case D3DRS_SRCBLEND: return &s.srcBlend;
    case D3DRS_DESTBLEND: return &s.destBlend;
    case D3DRS_CULLMODE: return &s.cullMode;
    case D3DRS_ZFUNC: return &s.zFunc;
    case D3DRS_DITHERENABLE: return &s.ditherEnable;
    case D3DRS_ALPHABLENDENABLE: return &s.alphaBlendEnable;
    case D3DRS_LIGHTING: return &s.lighting;
    case D3DRS_POINTSIZE: return &s.pointSize;
    case D3DRS_POINTSIZE_MIN: return &s.pointSizeMin;
    case D3DRS_POINTSPRITEENABLE: return &s.pointSpriteEnable;
    case D3DRS_POINTSCALEENABLE: return &s.pointScaleEnable;
    case D3DRS_POINTSCALE_A: return &s.pointScaleA;
    case D3DRS_POINTSCALE_B: return &s.pointScaleB;
    case D3DRS_POINTSCALE_C: return &s.pointScaleC;
    case D3DRS_POINTSIZE_MAX: return &s.pointSizeMax;
    }
    return nullptr;
}

DWORD* stageStateSlot(StageStates& s, D3DTEXTURESTAGESTATETYPE type) {
    switch (type) {
    case D3DTSS_COLOROP: return &s.colorOp;
    case D3DTSS_COLORARG1: return &s.colorArg1;
    case D3DTSS_COLORARG2: return &s.colorArg2;
    case D3DTSS_ALPHAOP: return &s.alphaOp;
    case D3DTSS_ALPHAARG1: return &s.alphaArg1;
    case D3DTSS_ALPHAARG2: return &s.alphaArg2;
    case D3DTSS_ADDRESSU: return &s.addressU;
    case D3DTSS_ADDRESSV: return &s.addressV;
    case D3DTSS_MAGFILTER: return &s.magFilter;
    case D3DTSS_MINFILTER: return &s.minFilter;
    case D3DTSS_MIPFILTER: return &s.mipFilter;
    }
    return nullptr;
}

void checkRenderStateValue(D3DRENDERSTATETYPE state, DWORD value) {
    constexpr const char* op = "SetRenderState";
    switch (state) {
    case D3DRS_ZENABLE:
        if (value == 2) invalidCall("SetRenderState: D3DRS_ZENABLE D3DZB_USEW (2): w-buffering is not supported");
        if (value > 2) badValue(op, "D3DRS_ZENABLE", value, "expected D3DZB_FALSE (0) or D3DZB_TRUE (1)");
        return;
    case D3DRS_ZWRITEENABLE: return checkBoolean(op, "D3DRS_ZWRITEENABLE", value);
    case D3DRS_DITHERENABLE: return checkBoolean(op, "D3DRS_DITHERENABLE", value);
    case D3DRS_ALPHABLENDENABLE: return checkBoolean(op, "D3DRS_ALPHABLENDENABLE", value);
    case D3DRS_LIGHTING: return checkBoolean(op, "D3DRS_LIGHTING", value);
    case D3DRS_POINTSPRITEENABLE: return checkBoolean(op, "D3DRS_POINTSPRITEENABLE", value);
    case D3DRS_POINTSCALEENABLE: return checkBoolean(op, "D3DRS_POINTSCALEENABLE", value);
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        if (value != D3DBLEND_ZERO && value != D3DBLEND_ONE && value != D3DBLEND_SRCALPHA &&
            value != D3DBLEND_INVSRCALPHA)
            badValue(op, state == D3DRS_SRCBLEND ? "D3DRS_SRCBLEND" : "D3DRS_DESTBLEND", value,
                     "supported are D3DBLEND_ZERO (1), ONE (2), SRCALPHA (5) and INVSRCALPHA (6)");
        return;
    case D3DRS_CULLMODE:
        if (value < D3DCULL_NONE || value > D3DCULL_CCW)
            badValue(op, "D3DRS_CULLMODE", value, "expected D3DCULL_NONE (1), CW (2) or CCW (3)");
        return;
    case D3DRS_ZFUNC:
        if (value < D3DCMP_NEVER || value > D3DCMP_ALWAYS)
            badValue(op, "D3DRS_ZFUNC", value, "expected a D3DCMPFUNC from NEVER (1) to ALWAYS (8)");
        return;
    case D3DRS_POINTSIZE: return checkNonNegativeFloat(op, "D3DRS_POINTSIZE", value);
    case D3DRS_POINTSIZE_MIN: return checkNonNegativeFloat(op, "D3DRS_POINTSIZE_MIN", value);
    case D3DRS_POINTSIZE_MAX: return checkNonNegativeFloat(op, "D3DRS_POINTSIZE_MAX", value);
    case D3DRS_POINTSCALE_A: return checkNonNegativeFloat(op, "D3DRS_POINTSCALE_A", value);
    case D3DRS_POINTSCALE_B: return checkNonNegativeFloat(op, "D3DRS_POINTSCALE_B", value);
    case D3DRS_POINTSCALE_C: return checkNonNegativeFloat(op, "D3DRS_POINTSCALE_C", value);
    }
    invalidCall("SetRenderState: state " + std::to_string(state) + " is not supported");
}

void checkStageStateValue(D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    constexpr const char* op = "SetTextureStageState";
    switch (type) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        if (value < D3DTOP_DISABLE || value > D3DTOP_MODULATE)
            badValue(op, type == D3DTSS_COLOROP ? "D3DTSS_COLOROP" : "D3DTSS_ALPHAOP", value,
                     "supported are D3DTOP_DISABLE (1), SELECTARG1 (2), SELECTARG2 (3) and MODULATE (4)");
        return;
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
        if (value != D3DTA_DIFFUSE && value != D3DTA_CURRENT && value != D3DTA_TEXTURE)
            badValue(op, "a texture argument", value,
                     "supported are D3DTA_DIFFUSE (0), D3DTA_CURRENT (1) and D3DTA_TEXTURE (2)");
        return;
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
        if (value != D3DTADDRESS_WRAP && value != D3DTADDRESS_CLAMP)
            badValue(op, type == D3DTSS_ADDRESSU ? "D3DTSS_ADDRESSU" : "D3DTSS_ADDRESSV", value,
                     "supported are D3DTADDRESS_WRAP (1) and D3DTADDRESS_CLAMP (3)");
        return;
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
        if (value != D3DTEXF_POINT && value != D3DTEXF_LINEAR)
            badValue(op, type == D3DTSS_MAGFILTER ? "D3DTSS_MAGFILTER" : "D3DTSS_MINFILTER", value,
                     "expected D3DTEXF_POINT (1) or D3DTEXF_LINEAR (2)");
        return;
    case D3DTSS_MIPFILTER:
        if (value > D3DTEXF_LINEAR)
            badValue(op, "D3DTSS_MIPFILTER", value, "expected D3DTEXF_NONE (0), POINT (1) or LINEAR (2)");
        return;
    }
    invalidCall("SetTextureStageState: state type " + std::to_string(type) + " is not supported");
}

} // namespace d3d8
