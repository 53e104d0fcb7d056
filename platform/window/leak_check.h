// What an instrumented build (AddressSanitizer, whose LeakSanitizer checks the
// heap at exit) needs so that a leak report names a leak of ours alone.
#pragma once

// Makes every library loaded now stay loaded for the life of the process, in
// an instrumented build; does nothing otherwise. SDL loads OpenGL and the GL
// driver for a renderer and unloads the driver when the window goes; the
// blocks the driver still held would then be reported at exit as leaks from an
// unknown module, which no suppression can name. Kept mapped, the driver's
// globals are seen and what they point to is reachable.
void KeepLoadedLibrariesForLeakCheck();
