// The start of a test that needs its private X server (xvfb_session.h): the
// test is skipped where Xvfb is not installed, and fails, saying why, where
// it is but no server could be started. A machine too crowded for a server
// must not pass its tests by skipping them.
#pragma once

#include <gtest/gtest.h>

#define LUMIVANE_REQUIRE_SERVER(session)                                                   \
    do {                                                                                   \
        if (!(session).Started()) {                                                        \
            if (!(session).Installed()) GTEST_SKIP() << (session).Failure();               \
            FAIL() << (session).Failure();                                                 \
        }                                                                                  \
    } while (false)
