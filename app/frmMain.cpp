// frmMain's life: Load, the frame loop with its frame-rate counter, Click and
// the shutdown sequence.
#include "app/frmMain.h"

#include "platform/d3dx/d3dx8.h"

frmMain::frmMain(Runtime& runtime) : runtime_(runtime) {
    runtime_.ConnectClick([this] { Click(); });
}

void frmMain::Load() {
    // Failures while the window is shown or during a frame are not caught here:
    // they leave Load at once and the start-up code reports them.
    const bool setUpSucceeded = SetUp();
    RunFrameLoop();
    ShutDown(setUpSucceeded);
}

bool frmMain::SetUp() {
    runtime_.ShowWindow();
    Running = Initialise() ? -1 : 0;
    return Running != 0;
}

void frmMain::RunFrameLoop() {
    while (Running != 0) RunFrame();
}

void frmMain::RunFrame() {
    // The world transform is reset every frame.
    D3DXMatrixIdentity(&WorldMatrix);
    Device->SetTransform(D3DTS_WORLD, &WorldMatrix);

    UpdateParticles();
    Render();
    AdvanceFrameCounter();

    // A click arrives here, at the end of the frame.
    runtime_.PumpMessages();
}

void frmMain::AdvanceFrameCounter() {
    // Tick differences wrap modulo 2^32 and read as signed.
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(runtime_.GetTickCount()) -
                                                 static_cast<uint32_t>(FpsWindowStart));
    if (elapsed >= 1000) {
        // The low 16 bits of the count, read as a signed 16-bit value.
        FramesPerSecond = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(FrameCount)));
        FrameCount = 0;
        FpsWindowStart = runtime_.GetTickCount();
    }
    FrameCount = static_cast<int32_t>(static_cast<uint32_t>(FrameCount) + 1u);
}

void frmMain::Click() { Running = 0; }

void frmMain::ShutDown(bool setUpSucceeded) {
    // Every step is tried; one that fails is skipped.
    const auto attempt = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    attempt([this] { Device.reset(); });
    attempt([this] { Direct3D.reset(); });
    attempt([this] { DxRoot.reset(); });
    attempt([this] { runtime_.UnloadWindow(); });
    runtime_.EndProgram(setUpSucceeded ? ProgramEnd::Normal : ProgramEnd::SetUpFailed);
}
