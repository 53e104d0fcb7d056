// A test of the real program on the headless runtime: its own copy of the
// images, and a clock that reads whatever the test sets `tick` to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "testkit/asset_dir.h"
#include "testkit/headless_program.h"

struct HeadlessProgramTest : ::testing::Test {
    AssetDir assets;
    int32_t tick = 65536;
    HeadlessProgram program;
    HeadlessRuntime* runtime = nullptr;
    frmMain* form = nullptr;

    void SetUp() override {
        form = &program.Start(assets.Path(), [this] { return tick; });
        runtime = program.runtime.get();
    }
};
