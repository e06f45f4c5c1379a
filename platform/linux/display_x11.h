// The X display's mode through RandR, for the SDL display: SDL ties a mode
// change to a fullscreen window, while the shell changes the mode before its
// window exists and gives it back after the window is gone.
#pragma once
#include <cstdint>
#include <string>

// Switches the screen to width x height when the display offers that size
// and its pixels are bits_per_pixel wide (0: any). False with the reason in
// error, and mode_missing set when the display offers no such mode (not when
// it cannot be reached or refuses); nothing is changed then. The first
// change registers the way back with exit_guard, so every end of the process
// gives the mode back.
bool x11_display_change(uint32_t width, uint32_t height, uint32_t bits_per_pixel, bool& mode_missing,
                        std::string& error);
// Gives back the mode the screen had before the first change; nothing when
// there was none. False with the reason in error.
bool x11_display_restore(std::string& error);
// Paints the X window with the colour 0xBBGGRR wherever nothing has been
// drawn yet (its background), from now on. display is the client's Display*.
// False with the reason in error.
bool x11_window_background(void* display, unsigned long window, uint32_t bgr, std::string& error);
// The screen's size in pixels now; false when there is no X display.
bool x11_screen_size(int& width, int& height);
// Closes the connection unless a changed mode is still to be given back.
void x11_display_disconnect();
