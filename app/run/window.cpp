#include "app/run/window.h"

#include "demo/constants.h"

static const WindowRequest window_request = {
    "testiholve",
    0, 0,  // placed by window_init
    screen_width, screen_height,
    false,     // framed with --window
    false,     // kept for a held frame
    0x102030,  // 0xBBGGRR
    {
        32,  // colour bits
        8,   // alpha bits
        32,  // depth bits; the display may offer 24 as its closest match
        true,
    },
};

bool window_init(WindowState& state, const DisplayOps& display, std::string& error)
{
    state.display = &display;
    if (!state.windowed) {
        bool mode_missing = false;
        if (!display.change_mode(screen_width, screen_height, 32, mode_missing, error)) {
            state.mode_refused = mode_missing;
            return false;
        }
        state.fullscreen = true;
        display.show_cursor(false);
    }

    // Read after the mode change, so with the new mode in force the window
    // lies at (0, 0) and covers the screen; on a larger desktop it is centred.
    int screen_w = 0, screen_h = 0;
    display.screen_size(screen_w, screen_h);
    WindowRequest request = window_request;
    request.framed = state.windowed;
    request.keep_picture = state.keep_picture;
    request.x = (screen_w - request.width) >> 1;
    request.y = (screen_h - request.height) >> 1;
    if (state.windowed) {
        // A framed window on a desktop smaller than it keeps its title bar on screen.
        request.x = request.x < 0 ? 0 : request.x;
        request.y = request.y < 0 ? 0 : request.y;
    }
    if (!display.open_window(request, error))
        return false;
    state.window_open = true;
    if (!display.create_context(error))
        return false;
    state.context_made = true;
    return true;
}

void window_end(WindowState& state)
{
    if (!state.display)
        return;
    // close gives back only what exists (the context, the window, and what
    // the display opened to make them), so it follows a failure at any step.
    state.display->close();
    state.context_made = false;
    state.window_open = false;
    if (state.fullscreen) {
        state.display->restore_mode();
        state.display->show_cursor(true);
        state.fullscreen = false;
    }
}
