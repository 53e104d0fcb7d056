// The calls the program makes on the device, the D3DX helpers and the runtime,
// with their arguments and in their order, against the tables of set-up, of
// one frame's drawing, and of Load's frames and shutdown. They pin what no
// picture of our own images shows: the sky drawn without blending, the sky's
// colour key, the text clipped to its rectangle, the particle texture's
// filters, the frame-rate counter after the drawing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "testkit/asset_dir.h"
#include "testkit/frmMain_access.h"
#include "testkit/recording_runtime.h"

namespace {

using A = frmMainAccess;
using Rows = std::vector<std::string>;

class Calls : public ::testing::Test {
protected:
    Calls() {
        HeadlessRuntimeOptions options;
        options.executableDirectory = assets.Path();
        options.clock = [] { return 65536; }; // a clock that stands still
        runtime = std::make_unique<RecordingRuntime>(options, log);
        form = std::make_unique<frmMain>(*runtime);
        log->Name(A::SkyVertices(*form).data(), "SkyVertices");
        log->Name(A::GroundVertices(*form).data(), "GroundVertices");
        log->Name(A::ParticleVertices(*form).data(), "ParticleVertices");
    }

    // The recorded rows, with the images' directory written "<dir>" and each
    // run of equal rows as one row with its count: "GetTickCount() ×750".
    Rows Recorded() const {
        Rows rows;
        std::string previous;
        int repeats = 0;
        const auto flush = [&] {
            if (repeats > 0) rows.push_back(repeats == 1 ? previous : previous + " ×" + std::to_string(repeats));
        };
        for (std::string row : log->Calls()) {
            for (size_t at; (at = row.find(assets.Path())) != std::string::npos;)
                row.replace(at, assets.Path().size(), "<dir>");
            if (row == previous) {
                ++repeats;
                continue;
            }
            flush();
            previous = row;
            repeats = 1;
        }
        flush();
        return rows;
    }

    static void ExpectRows(const Rows& recorded, const Rows& expected) {
        const size_t n = std::max(recorded.size(), expected.size());
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE("row " + std::to_string(i + 1));
            EXPECT_EQ(i < recorded.size() ? recorded[i] : "(none)", i < expected.size() ? expected[i] : "(none)");
        }
    }

    AssetDir assets;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::unique_ptr<RecordingRuntime> runtime;
    std::unique_ptr<frmMain> form;
};

// Set-up's steps 2 to 30. Matrices are shown row by row to six digits. The
// view looks from (0, 2, 15) at the origin: its z axis is (0, -2, -15) / √229
// = (0, -0.132164, -0.991228), its x axis up × z normalised = (-1, 0, 0), its
// y axis z × x = (0, 0.991228, -0.132164), and the last row is minus each
// axis dotted with the eye: 0, 0 (2 × 15 / √229 - 15 × 2 / √229) and
// √229 = 15.1327. The projection of a quarter-circle field, aspect 1, from
// 0.1 to 500: cot(π / 8) = 1 + √2 = 2.41421 on both axes, 500 / 499.9 =
// 1.0002 and -0.1 × 500 / 499.9 = -0.10002. The helper object (step 4) is
// made without any other object, so no row shows it.
const Rows SetUpRows = {
    "DirectX8()",                                               // 2
    "Direct3DCreate8()",                                        // 3
    "WindowHandle()",                                           // 5: the device window
    "CheckDeviceFormat(0, 1, 23, 2, 1, 80)",                    // 6: D16 depth on an R5G6B5 HAL adapter
    "WindowHandle()",                                           // 7: the focus window
    "CreateDevice(0, 1, window, 32, {640, 480, 23, 1, 0, 2, window, 0, 1, 80, 0, 0, 0})",
    "SetVertexShader(322)",                                     // 8
    "SetRenderState(137, 0)",                                   // 9: no lighting
    "SetRenderState(7, 1)",                                     // 10: depth testing
    "SetTextureStageState(0, 16, 2)",                           // 11: linear magnification
    "SetTextureStageState(0, 17, 2)",                           // 12: linear minification
    "SetTransform(256, [1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1])",  // 13
    "SetTransform(2, [-1 0 0 0; 0 0.991228 -0.132164 0; 0 -0.132164 -0.991228 0; 0 0 15.1327 1])", // 14
    "SetTransform(3, [2.41421 0 0 0; 0 2.41421 0 0; 0 0 1.0002 1; 0 0 -0.10002 0])",                 // 15
    "MakeFontHandle(\"Verdana\", 12)",                          // 16
    "D3DXCreateFont(Device, font handle)",
    "GetTickCount() ×750",                                      // 17: one for each particle spawned
    "ExecutableDirectory()",                                    // 18
    "D3DXCreateTextureFromFileEx(Device, \"<dir>/particle.bmp\", 32, 32, 0xFFFFFFFF, 0, 25, 0, 3, 3, "
    "0xFFFF00FF, null, null)",
    "SetTextureStageState(0, 4, 4)",                            // 19: alpha = texture × diffuse
    "SetRenderState(19, 5)",                                    // 20: source alpha
    "SetRenderState(20, 6)",                                    // 21: inverse source alpha
    "SetRenderState(27, 1)",                                    // 22: blending on
    "SetRenderState(156, 1)",                                   // 23: point sprites
    "SetRenderState(157, 1)",                                   // 24: point scaling
    "SetRenderState(154, 0x3CF5C28F)",                          // 25: the bits of 0.03
    "ExecutableDirectory()",                                    // 26
    "D3DXCreateTextureFromFile(Device, \"<dir>/ground.tga\")",
    "GetDeviceCaps()",                                          // 28
    "ExecutableDirectory()",
    "D3DXCreateTextureFromFileEx(Device, \"<dir>/sky.tga\", 512, 512, 0xFFFFFFFF, 0, 23, 0, 3, 3, 0xFF000000, "
    "null, null)",
    "GetTickCount()",                                           // 30: the first update measures from here
};

// One frame's drawing, steps 1 to 8, with the frame rate at 0.
const Rows RenderRows = {
    "Clear(0, null, 3, 0, 1, 0)",                               // 1: target and depth, black, far
    "BeginScene()",                                             // 2
    "SetVertexShader(452)",                                     // 3: the sky, pre-transformed,
    "SetRenderState(27, 0)",                                    //    without blending
    "SetTexture(0, <dir>/sky.tga)",
    "DrawPrimitiveUP(5, 2, SkyVertices, 32)",
    "SetVertexShader(322)",                                     // 4: the ground
    "SetTexture(0, <dir>/ground.tga)",
    "DrawPrimitiveUP(5, 2, GroundVertices, 24)",
    "SetRenderState(27, 1)",                                    // 5: the particles, blended,
    "SetRenderState(14, 0)",                                    //    not writing depth
    "SetTexture(0, <dir>/particle.bmp)",
    "DrawPrimitiveUP(1, 750, ParticleVertices, 24)",
    "SetRenderState(14, 1)",
    "DrawText(\"0fps\", {0, 0, 75, 20}, 0, 0xFFFFCC00)",        // 6: top left, clipped
    "EndScene()",                                               // 7
    "Present(null, null, null, null)",                          // 8
};

TEST_F(Calls, SetUpMakesItsCallsInTheOrderOfItsSteps) {
    ASSERT_TRUE(form->Initialise()) << runtime->LastFailureDescription();
    ExpectRows(Recorded(), SetUpRows);
}

TEST_F(Calls, AFrameDrawsSkyGroundParticlesAndTextThenPresents) {
    ASSERT_TRUE(form->Initialise()) << runtime->LastFailureDescription();
    log->Clear();
    form->Render();
    ExpectRows(Recorded(), RenderRows);

    // A second frame sets again what the first one left behind.
    log->Clear();
    form->Render();
    ExpectRows(Recorded(), RenderRows);
}

TEST_F(Calls, LoadRunsFramesInOrderThenReleasesDeviceDirect3DAndRoot) {
    // Two frames: the click arrives in the second frame's pump.
    runtime->ClickAtPump(2);
    Startup::Load(*form);

    Rows expected = {"ShowWindow()"};
    expected.insert(expected.end(), SetUpRows.begin(), SetUpRows.end());
    // A frame: the world reset, the particle pass (8 reads for each of the 750
    // particles and its closing stamp), the drawing, the frame-rate counter,
    // the pump. The clock stands at 65536: the first frame's counter finds
    // 65536 - 0 ≥ 1000 and reads the clock again to open a new window; the
    // second finds 0 and reads it once.
    for (const int counterReads : {2, 1}) {
        expected.push_back("SetTransform(256, [1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1])");
        expected.push_back("GetTickCount() ×6001");
        expected.insert(expected.end(), RenderRows.begin(), RenderRows.end());
        expected.push_back(counterReads == 1 ? "GetTickCount()" : "GetTickCount() ×2");
        expected.push_back("PumpMessages()");
    }
    expected.insert(expected.end(), {"Release(IDirect3DDevice8)", "Release(IDirect3D8)", "Release(DirectX8)",
                                     "UnloadWindow()", "EndProgram(Normal)"});
    ExpectRows(Recorded(), expected);
}

TEST_F(Calls, AFailedSetUpDrawsNoFrameAndStillShutsDown) {
    assets.Remove("sky.tga");
    Startup::Load(*form);

    Rows expected = {"ShowWindow()"};
    expected.insert(expected.end(), SetUpRows.begin(), SetUpRows.end() - 1); // up to the sky's load, which fails
    expected.insert(expected.end(), {"Release(IDirect3DDevice8)", "Release(IDirect3D8)", "Release(DirectX8)",
                                     "UnloadWindow()", "EndProgram(SetUpFailed)"});
    ExpectRows(Recorded(), expected);
}

} // namespace
