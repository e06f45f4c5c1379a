// The X display's mode through RandR, for the SDL window backend: SDL ties a
// mode change to a fullscreen window, while the shell changes the mode
// before its window exists and gives it back after the window is gone.
#pragma once
#include <cstdint>

// Switches the screen to width x height when the display offers that size
// and its pixels are bits_per_pixel wide (0: any). 1 on success; 0 on failure,
// with the reason in platform_error() and mode_missing 1 when the display
// offers no such mode (0 when it cannot be reached or refuses). On failure
// nothing is changed. The first change registers the way back with
// exit_guard, so every end of the process gives the mode back.
int x11_display_change(uint32_t width, uint32_t height, uint32_t bits_per_pixel, int& mode_missing);
// Gives back the mode the screen had before the first change; does nothing
// when there was none. 1 on success; 0 with the reason in platform_error().
int x11_display_restore();
// Paints the X window with the colour 0xBBGGRR wherever nothing has been
// drawn yet (its background), from now on. display is the client's Display*.
// 1 on success; 0 with the reason in platform_error().
int x11_window_background(void* display, unsigned long window, uint32_t bgr);
// The screen's size in pixels now; 0 when there is no X display.
int x11_screen_size(int& width, int& height);
// Closes the connection unless a changed mode is still to be given back.
void x11_display_disconnect();
