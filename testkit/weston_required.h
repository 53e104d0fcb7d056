// The start of a test that needs a compositor (weston_session.h): skipped
// where Xvfb or weston is not installed, failed, saying why, where they are
// but the compositor does not come up.
#pragma once

#include <gtest/gtest.h>

#include "testkit/weston_session.h"
#include "testkit/xvfb_required.h"

#define LUMIVANE_REQUIRE_WESTON(weston)                              \
    do {                                                             \
        LUMIVANE_REQUIRE_SERVER((weston).Server());                  \
        if (!(weston).Started()) GTEST_SKIP() << (weston).Failure(); \
        ASSERT_TRUE((weston).Ready()) << (weston).Failure();         \
    } while (false)
