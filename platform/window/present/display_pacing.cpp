// Pacing at the window's display's refresh rate.
#include "platform/window/present/display_pacing.h"

#include <SDL.h>

void DisplayPacing::Wait(bool waitForRetrace) {
    if (!waitForRetrace) {
        pacer_.Forget();
        return;
    }
    // The display's refresh rate as SDL has it for the window's display now.
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    pacer_.SetRate(display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
    pacer_.Wait();
}
