// The real program on the headless runtime: frmMain with its images read from
// a directory and its clock read through a function the owner gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/frmMain.h"
#include "platform/runtime/headless_runtime.h"

struct HeadlessProgram {
    // The form goes before the runtime whose window its device presents into.
    std::unique_ptr<HeadlessRuntime> runtime;
    std::unique_ptr<frmMain> form;

    // Replaces whatever program ran before with a new one, created hidden.
    frmMain& Start(const std::string& directory, std::function<int32_t()> clock, D3DADAPTER_DESCRIPTION adapter = {}) {
        form.reset();
        runtime.reset();
        HeadlessRuntimeOptions options;
        options.executableDirectory = directory;
        options.adapter = adapter;
        options.clock = std::move(clock);
        runtime = std::make_unique<HeadlessRuntime>(options);
        form = std::make_unique<frmMain>(*runtime);
        return *form;
    }
};
