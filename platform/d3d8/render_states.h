// Render states and texture-stage states: where each one lives, the default a
// new device starts with, and the values each one takes.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8types.h"

namespace d3d8 {

constexpr DWORD StageCount = 8;

struct RenderStates {
    DWORD zEnable;
    DWORD zWriteEnable;
    DWORD srcBlend;
    DWORD destBlend;
    DWORD cullMode;
    DWORD zFunc;
    DWORD ditherEnable;
    DWORD alphaBlendEnable;
    DWORD lighting;
    DWORD pointSize;    // float bits
    DWORD pointSizeMin; // float bits
    DWORD pointSpriteEnable;
    DWORD pointScaleEnable;
    DWORD pointScaleA;  // float bits
    DWORD pointScaleB;  // float bits
    DWORD pointScaleC;  // float bits
    DWORD pointSizeMax; // float bits
};

struct StageStates {
    DWORD colorOp;
    DWORD colorArg1;
    DWORD colorArg2;
    DWORD alphaOp;
    DWORD alphaArg1;
    DWORD alphaArg2;
    DWORD addressU;
    DWORD addressV;
    DWORD magFilter;
    DWORD minFilter;
    DWORD mipFilter;
};

RenderStates defaultRenderStates(bool hasDepthBuffer, float maxPointSize);
StageStates defaultStageStates(DWORD stage);
// The slot of a state, or null for a state number we do not know.
DWORD* renderStateSlot(RenderStates& states, D3DRENDERSTATETYPE state);
DWORD* stageStateSlot(StageStates& states, D3DTEXTURESTAGESTATETYPE type);
// Refuses a value the state does not take.
void checkRenderStateValue(D3DRENDERSTATETYPE state, DWORD value);
void checkStageStateValue(D3DTEXTURESTAGESTATETYPE type, DWORD value);

float floatFromBits(DWORD bits);

} // namespace d3d8
