// Bad calls are refused with D3DERR_INVALIDCALL and a description that names the
// operation and what was wrong; none of them touches memory it should not.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testkit/device_fixture.h"

namespace {

// One refusal to check. The call gets a device made for this row alone and has to throw from
// inside the lambda. The description is compared as a prefix, so a row may stop before the part of
// the message it does not want to pin down.
struct Row {
    const char* name;
    std::function<void(TestDevice&)> call;
    const char* description; // the start of the expected description
};

// Builds a new device for the row, runs the call and passes only if a PlatformError comes out with
// the right number and text. States, locks and open scenes left behind by a row go away with its
// device, so the order of rows does not matter. The failures recorded here are not fatal, and the
// rows after a failing one still run.
void ExpectRefused(const Row& row, UINT width = 16, UINT height = 16, bool depth = true) {
    SCOPED_TRACE(row.name);
    // The device is made before the try block, so an error while creating it is not mistaken for
    // the refusal the row expects.
    TestDevice t(width, height, depth);
    try {
        row.call(t);
        // Reached only when the call returned normally. The macro records the failure without
        // throwing, so the handler below is not entered.
        ADD_FAILURE() << "not refused";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.Number(), D3DERR_INVALIDCALL);
        // Searching backwards from position 0 can match only at position 0, so the result is 0
        // when the description starts with the row's text and npos when it does not, even if the
        // text occurs further in.
        EXPECT_EQ(e.Description().rfind(row.description, 0), 0u) << e.Description();
    }
}

// Good data for a strip of two triangles: eight fields of four bytes a vertex, which is the stride
// of 32 the rows pass. A row that uses it is therefore refused for something else.
const std::vector<ScreenVertex> Strip = Quad(0, 0, 8, 8);
// Three vertices of six four-byte fields, 24 bytes each, enough for a point list of 3. The rows
// that draw them select the matching vertex format first.
const std::vector<SceneVertex> Points(3, SceneVertex{0, 0, 0.5f, 0xFFFFFFFF, 0, 0});

// Runs the call between BeginScene and the end of the device's life. There is no EndScene, since
// the call is expected to throw and the exception has to reach ExpectRefused unchanged.
void InScene(TestDevice& t, const std::function<void()>& call) {
    t.device->BeginScene();
    call();
}

// The first rows break one rule each and keep the other arguments valid, so the message can come
// only from the rule under test. The last three break several and fix the order of the checks: the
// scene comes before count, pointer and stride, the primitive type before the null pointer and the
// count, and the stride before the number of vertices.
TEST(DeviceErrors, BadDrawsAreRefused) {
    const Row rows[] = {
        {"a draw outside a scene",
         [](TestDevice& t) { t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, Strip.data(), 32); },
         "DrawPrimitiveUP: called outside BeginScene / EndScene"},
        {"null vertex data",
         [](TestDevice& t) { InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, 32); }); },
         "DrawPrimitiveUP: the vertex data pointer is null"},
        {"a stride below the format's size",
         [](TestDevice& t) {
             t.device->SetVertexShader(SceneVertexFormat);
             // The three points and the count agree; only the stride is wrong, 16 where the format
             // selected above takes 24.
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, Points.data(), 16); });
         },
         "DrawPrimitiveUP: stride 16 is smaller than the vertex format's 24 bytes"},
        {"a primitive count of 0",
         [](TestDevice& t) {
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, Strip.data(), 32); });
         },
         "DrawPrimitiveUP: the primitive count is 0"},
        {"a count that needs more vertices than given",
         [](TestDevice& t) {
             // The trailing 4 tells the device how many vertices the pointer holds. A strip of n
             // triangles needs n + 2 of them, so 3 triangles need 5 and the draw has to stop
             // before it reads past the fourth.
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 3, Strip.data(), 32, 4); });
         },
         "DrawPrimitiveUP: 3 triangles of a strip need 5 vertices, 4 given"},
        {"a count beyond the device's limit",
         [](TestDevice& t) {
             // 0x100000 is 1048576, one more than the limit. A list of that many triangles would
             // read 3145728 vertices while Strip holds enough for two strip triangles, so the
             // refusal has to come before any vertex is read.
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x100000, Strip.data(), 32); });
         },
         "DrawPrimitiveUP: primitive count 1048576 exceeds the device's limit of 1048575"},
        {"an unknown primitive type",
         [](TestDevice& t) {
             InScene(t, [&] { t.device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(9), 2, Strip.data(), 32); });
         },
         "DrawPrimitiveUP: primitive type 9 is not known"},
        {"a draw that needs lighting",
         [](TestDevice& t) {
             // Setting the state is accepted; the expected text starts with DrawPrimitiveUP, so
             // the refusal has to wait for the draw. The same holds for enabling stage 1 and for
             // binding a locked texture in the rows below.
             t.device->SetRenderState(D3DRS_LIGHTING, 1);
             // Direct3D does not light vertices that are already transformed, so this row selects
             // the scene format and draws points that would go through the transforms.
             t.device->SetVertexShader(SceneVertexFormat);
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, Points.data(), 24); });
         },
         "DrawPrimitiveUP: lighting is not supported; set D3DRS_LIGHTING to 0"},
        {"a second texture stage enabled",
         [](TestDevice& t) {
             t.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, Strip.data(), 32); });
         },
         "DrawPrimitiveUP: texture stage 1 is enabled; only stage 0 is supported"},
        {"a texture that is still locked",
         [](TestDevice& t) {
             auto texture = t.device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
             D3DLOCKED_RECT lr{};
             // The lock is left open on purpose for this row: an UnlockRect before the draw would
             // make the texture usable and the call would no longer be refused.
             texture->LockRect(0, &lr, nullptr, 0);
             t.device->SetTexture(0, texture);
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, Strip.data(), 32); });
         },
         "DrawPrimitiveUP: level 0 of the texture on stage 0 is locked"},
        {"the back buffer still locked",
         [](TestDevice& t) {
             D3DLOCKED_RECT lr{};
             // The surface is a temporary that is gone after this statement, yet the draw has to
             // find the back buffer locked, so the lock must belong to the buffer and not to this
             // one handle.
             t.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO)->LockRect(&lr, nullptr, 0);
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, Strip.data(), 32); });
         },
         "DrawPrimitiveUP: the back buffer is locked"},
        // A draw that breaks several rules is refused for the first of them.
        {"outside a scene, no primitives, no vertex data",
         [](TestDevice& t) { t.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, nullptr, 0); },
         "DrawPrimitiveUP: called outside BeginScene / EndScene"},
        {"lines without vertex data",
         [](TestDevice& t) { InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_LINELIST, 0, nullptr, 32); }); },
         "DrawPrimitiveUP: line primitives are not supported"},
        {"a stride below the format's size over too few vertices",
         [](TestDevice& t) {
             t.device->SetVertexShader(SceneVertexFormat);
             // Two faults at once: 16 is below the format's 24 bytes, and 2 vertices are too few
             // for 3 points. The stride is the one that must be reported.
             InScene(t, [&] { t.device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, Points.data(), 16, 2); });
         },
         "DrawPrimitiveUP: stride 16 is smaller than the vertex format's 24 bytes"},
    };
    for (const Row& row : rows) ExpectRefused(row);
}

// Covers the calls other than draws. Several descriptions stop early, for instance at "Clear:
// depth 1.5", because only the operation, the state and the offending value matter here; the full
// list of accepted values is checked by the next test.
TEST(DeviceErrors, BadStatesScenesAndResourcesAreRefused) {
    const Row rows[] = {
        {"a nested BeginScene", [](TestDevice& t) { InScene(t, [&] { t.device->BeginScene(); }); },
         "BeginScene: a scene has already begun"},
        {"EndScene without a scene", [](TestDevice& t) { t.device->EndScene(); }, "EndScene: no scene has begun"},
        {"an unknown render state",
         [](TestDevice& t) { t.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(8), 0); },
         "SetRenderState: state 8 is not supported"},
        {"a value the state does not take", [](TestDevice& t) { t.device->SetRenderState(D3DRS_CULLMODE, 7); },
         "SetRenderState: D3DRS_CULLMODE does not take 7"},
        {"a negative point size", [](TestDevice& t) { t.device->SetRenderState(D3DRS_POINTSIZE, FloatBits(-1.0f)); },
         "SetRenderState: D3DRS_POINTSIZE does not take"},
        {"an unknown stage state",
         [](TestDevice& t) { t.device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(24), 0); },
         "SetTextureStageState: state type 24 is not supported"},
        {"a stage that does not exist", [](TestDevice& t) { t.device->SetTextureStageState(8, D3DTSS_COLOROP, 1); },
         "SetTextureStageState: stage 8 does not exist"},
        {"an unsupported vertex format", [](TestDevice& t) { t.device->SetVertexShader(D3DFVF_XYZ); },
         "SetVertexShader: vertex format 2 is not supported"},
        {"a null transform", [](TestDevice& t) { t.device->SetTransform(D3DTS_VIEW, nullptr); },
         "SetTransform: the matrix pointer is null"},
        {"a texture from another device",
         [](TestDevice& t) {
             // The second device lives in the lambda, so it still exists while SetTexture compares
             // owners. The exception then unwinds through here and destroys it.
             TestDevice other(4, 4, false);
             t.device->SetTexture(0, other.device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED));
         },
         "SetTexture: the texture belongs to another device"},
        {"LockRect of a missing level",
         [](TestDevice& t) {
             D3DLOCKED_RECT lr{};
             // A level count of 0 asks for the full chain: 4 x 4, 2 x 2 and 1 x 1 make three
             // levels numbered 0 to 2, so level 3 is the first that does not exist.
             t.device->CreateTexture(4, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED)->LockRect(3, &lr, nullptr, 0);
         },
         "LockRect: level 3 does not exist (the texture has 3)"},
        {"a texture larger than the caps",
         [](TestDevice& t) { t.device->CreateTexture(4096, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED); },
         "CreateTexture: size 4096 x 16 is outside the device's limit of 2048 x 2048"},
        {"Clear with a count and no rectangles",
         [](TestDevice& t) { t.device->Clear(2, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); },
         "Clear: 2 rectangles announced, but the rectangle pointer is null"},
        {"Clear of the stencil", [](TestDevice& t) { t.device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0); },
         "Clear: D3DCLEAR_STENCIL asked, but the device has no stencil buffer"},
        {"Clear to a depth beyond 1", [](TestDevice& t) { t.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0); },
         "Clear: depth 1.5"},
        {"Present of a part",
         [](TestDevice& t) {
             const RECT part{0, 0, 4, 4};
             // Only the source rectangle is given. One of the two is enough for the refusal, and
             // the message names both.
             t.device->Present(&part, nullptr, nullptr, nullptr);
         },
         "Present: source and destination rectangles are not supported"},
    };
    for (const Row& row : rows) ExpectRefused(row);
}

// The whole line of a refused state value names the values the state takes.
TEST(DeviceErrors, ARefusedStateValueNamesTheValuesTheStateTakes) {
    // The match is still by prefix, but these descriptions run through the last accepted value.
    // Values appear in decimal and hexadecimal: 0x7F800000, the bits of positive infinity, is
    // 2139095040. The mip filter row uses stage 1, which shows that stage values are checked even
    // on a stage that draws do not support.
    const Row rows[] = {
        {"a blend factor we do not implement", [](TestDevice& t) { t.device->SetRenderState(D3DRS_SRCBLEND, 3); },
         "SetRenderState: D3DRS_SRCBLEND does not take 3 (0x3); expected D3DBLEND_ZERO (1), D3DBLEND_ONE (2), "
         "D3DBLEND_SRCALPHA (5) or D3DBLEND_INVSRCALPHA (6)"},
        {"a switch set to 2", [](TestDevice& t) { t.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 2); },
         "SetRenderState: D3DRS_ALPHABLENDENABLE does not take 2 (0x2); expected 0 or 1"},
        {"a depth buffer switch of 3", [](TestDevice& t) { t.device->SetRenderState(D3DRS_ZENABLE, 3); },
         "SetRenderState: D3DRS_ZENABLE does not take 3 (0x3); expected D3DZB_FALSE (0) or D3DZB_TRUE (1)"},
        {"the bits of infinity as a point size",
         [](TestDevice& t) { t.device->SetRenderState(D3DRS_POINTSCALE_B, 0x7F800000u); },
         "SetRenderState: D3DRS_POINTSCALE_B does not take 2139095040 (0x7F800000); expected the bits of a finite "
         "float that is not negative"},
        {"an address mode we do not implement",
         [](TestDevice& t) { t.device->SetTextureStageState(0, D3DTSS_ADDRESSV, 2); },
         "SetTextureStageState: D3DTSS_ADDRESSV does not take 2 (0x2); expected D3DTADDRESS_WRAP (1) or "
         "D3DTADDRESS_CLAMP (3)"},
        {"a mip filter beyond linear", [](TestDevice& t) { t.device->SetTextureStageState(1, D3DTSS_MIPFILTER, 3); },
         "SetTextureStageState: D3DTSS_MIPFILTER does not take 3 (0x3); expected D3DTEXF_NONE (0), D3DTEXF_POINT (1) "
         "or D3DTEXF_LINEAR (2)"},
    };
    for (const Row& row : rows) ExpectRefused(row);
}

// Value 2 has a message of its own about w-buffering, while 3 gets the ordinary message for a
// value outside the enumeration. Neither may turn into a complaint about the missing depth buffer.
TEST(DeviceErrors, DepthStatesOnADeviceWithoutDepthAreRefusedOnlyForWOrUnknownValues) {
    const Row rows[] = {
        {"w-buffering", [](TestDevice& t) { t.device->SetRenderState(D3DRS_ZENABLE, 2); },
         "SetRenderState: D3DRS_ZENABLE D3DZB_USEW (2): w-buffering is not supported"},
        {"a value outside the enumeration", [](TestDevice& t) { t.device->SetRenderState(D3DRS_ZENABLE, 3); },
         "SetRenderState: D3DRS_ZENABLE does not take 3"},
    };
    for (const Row& row : rows) ExpectRefused(row, 8, 8, false);
    // The rows used up their own devices, so the accepted calls get a fresh one, again without
    // depth. Turning on the depth test, depth writes and a comparison has to succeed even though
    // there is nothing to test against.
    TestDevice t(8, 8, false);
    EXPECT_NO_THROW(t.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE));
    EXPECT_NO_THROW(t.device->SetRenderState(D3DRS_ZWRITEENABLE, 1));
    EXPECT_NO_THROW(t.device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL));
}

// Here the refusal comes from creating the device, so ExpectRefused, which needs a finished one,
// cannot be used and the loop repeats its check around CreateDevice.
TEST(DeviceErrors, BadPresentationParametersAreRefused) {
    D3DADAPTER_DESCRIPTION noDepth;
    noDepth.AcceptsD16DepthBuffer = false;
    // The change is applied to parameters that are otherwise valid. The adapter belongs to the row
    // because one refusal comes from the adapter: that row leaves the parameters alone and passes
    // a description that turns down D16.
    struct ParameterRow {
        const char* name;
        std::function<void(D3DPRESENT_PARAMETERS&)> change;
        D3DADAPTER_DESCRIPTION adapter;
        const char* description;
    } rows[] = {
        {"a zero width",
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferWidth = 0; },
         {},
         "CreateDevice: back buffer size 0 x 16 is out of range"},
        {"a 32-bit back buffer",
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_X8R8G8B8; },
         {},
         "CreateDevice: back buffer format 22 is not supported"},
        {"two back buffers",
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 2; },
         {},
         "CreateDevice: 2 back buffers asked; the device has one"},
        {"a depth buffer the adapter refuses", [](D3DPRESENT_PARAMETERS&) {}, noDepth,
         "CreateDevice: the adapter does not accept a D3DFMT_D16 depth buffer"},
        {"a depth format other than D16",
         [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_R5G6B5; },
         {},
         "CreateDevice: depth format 23 is not supported"},
        {"no window at all",
         [](D3DPRESENT_PARAMETERS& p) { p.hDeviceWindow = nullptr; },
         {},
         "CreateDevice: there is no window to present into"},
    };
    for (const ParameterRow& row : rows) {
        SCOPED_TRACE(row.name);
        HeadlessWindow window;
        D3DPRESENT_PARAMETERS p = WindowedParameters(16, 16, true);
        p.hDeviceWindow = &window;
        // The row's change comes after the window has been filled in; the other way round, the
        // window set above would undo the row that removes it.
        row.change(p);
        // A window can reach CreateDevice through the parameters or as its own argument. The row
        // without a window clears only the first, so this flag makes the argument null as well.
        const bool noWindow = p.hDeviceWindow == nullptr;
        try {
            // The factory and the object it returns are temporaries that last until the end of the
            // whole expression, long enough for the CreateDevice call.
            DirectX8(row.adapter)
                .Direct3DCreate8()
                ->CreateDevice(0, D3DDEVTYPE_HAL, noWindow ? nullptr : &window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &p);
            ADD_FAILURE() << "not refused";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.Number(), D3DERR_INVALIDCALL);
            EXPECT_EQ(e.Description().rfind(row.description, 0), 0u) << e.Description();
        }
    }
}

} // namespace
