// The headless runtime that records, in the adapter's call log, every runtime
// service frmMain asks for between the graphics calls: showing the window and
// its handle, the clock, the images' directory, the font handle, the pump, the
// unload and the end. The generator's draws and re-seeds are not recorded.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/runtime/headless_runtime.h"

class RecordingRuntime : public HeadlessRuntime {
public:
    RecordingRuntime(HeadlessRuntimeOptions options, std::shared_ptr<CallLog> log)
        : HeadlessRuntime(withLog(std::move(options), log)), log_(std::move(log)) {
        log_->Name(&Window(), "window");
    }

    void ShowWindow() override {
        CallLog::Call call(log_.get(), "ShowWindow");
        HeadlessRuntime::ShowWindow();
    }
    HWND WindowHandle() override {
        CallLog::Call call(log_.get(), "WindowHandle");
        return HeadlessRuntime::WindowHandle();
    }
    void PumpMessages() override {
        CallLog::Call call(log_.get(), "PumpMessages");
        HeadlessRuntime::PumpMessages();
    }
    void UnloadWindow() override {
        CallLog::Call call(log_.get(), "UnloadWindow");
        HeadlessRuntime::UnloadWindow();
    }
    void EndProgram(ProgramEnd how) override {
        CallLog::Call call(log_.get(), "EndProgram",
                           CallLog::Word{how == ProgramEnd::Normal ? "Normal" : "SetUpFailed"});
        HeadlessRuntime::EndProgram(how);
    }
    int32_t GetTickCount() override {
        CallLog::Call call(log_.get(), "GetTickCount");
        return HeadlessRuntime::GetTickCount();
    }
    std::string ExecutableDirectory() override {
        CallLog::Call call(log_.get(), "ExecutableDirectory");
        return HeadlessRuntime::ExecutableDirectory();
    }
    std::shared_ptr<StdFont> MakeFontHandle(const std::string& faceName, float pointSize) override {
        CallLog::Call call(log_.get(), "MakeFontHandle", faceName, pointSize);
        std::shared_ptr<StdFont> font = HeadlessRuntime::MakeFontHandle(faceName, pointSize);
        log_->Name(font->hFont(), "font handle");
        return font;
    }

private:
    static HeadlessRuntimeOptions withLog(HeadlessRuntimeOptions options, const std::shared_ptr<CallLog>& log) {
        options.adapter.Log = log;
        return options;
    }

    std::shared_ptr<CallLog> log_;
};
