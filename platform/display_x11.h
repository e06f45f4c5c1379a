// The X display's mode through RandR, for the SDL window backend: SDL ties a
// mode change to a fullscreen window, while the shell changes the mode
// before its window exists and gives it back after the window is gone.
#pragma once
#include <cstdint>

// Switches the screen to width x height when the display offers that size
// and its pixels are bits_per_pixel wide (0: any). 0 on success; -1 when the
// display cannot be reached or refuses, -2 when it offers no such mode. On
// failure nothing is changed and a one-line reason is in reason (at least 200 bytes).
int32_t x11_display_change(uint32_t width, uint32_t height, uint32_t bits_per_pixel, char* reason);
// Gives back the mode the screen had before the first change; does nothing
// when there was none. 0 on success.
int32_t x11_display_restore();
// The screen's size in pixels now; 0 when there is no X display.
int x11_screen_size(int& width, int& height);
// Closes the connection unless a changed mode is still to be given back.
void x11_display_disconnect();
