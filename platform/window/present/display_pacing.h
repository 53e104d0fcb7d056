// Our own pacing at the refresh rate of the window's display, for a present
// whose Show cannot wait for the retrace itself (the surface path, a software
// GL, SDL's software renderer): the frame pacer (frame_pacer.h) on the
// monotonic clock, at the rate SDL gives for the display the window is on now.
#pragma once

#include "platform/window/present/frame_pacer.h"

struct SDL_Window;

class DisplayPacing {
public:
    explicit DisplayPacing(SDL_Window* window) : window_(window) {}
    DisplayPacing(const DisplayPacing&) = delete;
    DisplayPacing& operator=(const DisplayPacing&) = delete;

    // With waitForRetrace, returns at the schedule's next deadline; without,
    // returns at once and the next wait starts a new schedule.
    void Wait(bool waitForRetrace);

private:
    SDL_Window* window_;
    MonotonicPaceClock clock_;
    FramePacer pacer_{clock_};
};
