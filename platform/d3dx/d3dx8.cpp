// The helper object. It holds no state of its own: each operation lives with
// its concern (texture_loader.cpp, font.cpp, buffer.cpp).
#include "platform/d3dx/d3dx8.h"

D3DX8::D3DX8() = default;
D3DX8::~D3DX8() = default;
