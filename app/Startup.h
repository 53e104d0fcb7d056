// The start-up code: what raises frmMain's Load event. frmMain names it its
// friend, so that Load stays private to the form and its start-up.
#pragma once

#include "app/frmMain.h"

struct Startup {
    // Raises Load: set-up, the frame loop and the shutdown, to the end of the program.
    static void Load(frmMain& form) { form.Load(); }

    // Load's phases one at a time, in Load's order, for a start-up that acts
    // between set-up and the first frame (the snapshot tool moves its clock there).
    static bool SetUp(frmMain& form) { return form.SetUp(); }
    static void RunFrameLoop(frmMain& form) { form.RunFrameLoop(); }
    static void ShutDown(frmMain& form, bool setUpSucceeded) { form.ShutDown(setUpSucceeded); }
};
