// What an instrumented build (AddressSanitizer, whose LeakSanitizer checks the
// heap at exit) needs so that a leak report names a leak of ours alone.
#pragma once

// Makes every library loaded now stay loaded for the life of the process, in
// an instrumented build; does nothing otherwise. SDL loads OpenGL and the GL
// driver for a renderer (on Wayland also libdecor's plug-in) and unloads them
// when the window goes; the blocks they still held would then be reported at
// exit as leaks from an unknown module, which no suppression can name. Kept
// mapped, their globals are seen and what they point to is reachable.
void KeepLoadedLibrariesForLeakCheck();
