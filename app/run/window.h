// The presentation's one window, its display mode and its GL context, made
// through the display the caller hands in.
#pragma once
#include "platform/display.h"

#include <string>

struct WindowState {
    const DisplayOps* display;  // set by window_init; the frames poll, title and swap through it
    bool windowed;              // --window: a framed window, no mode change, cursor kept
    bool keep_picture;          // the picture stays readable after it is shown (a held frame)
    bool fullscreen;            // the display mode has been changed (and the cursor hidden)
    bool mode_refused;          // window_init failed because the display has no such mode
    bool window_open;
    bool context_made;
};

// On display: display mode 1280x720x32 and hidden cursor (fullscreen only),
// the window titled "testiholve" centred on the screen as it is after the
// mode change (a framed window kept on screen), the pixel format, a current
// GL context. False at the first failing step with its reason in error,
// releasing nothing: call window_end.
bool window_init(WindowState& state, const DisplayOps& display, std::string& error);
// Releases what exists in reverse order and gives back the display mode and
// the cursor when the mode was changed. Nothing before window_init.
void window_end(WindowState& state);
