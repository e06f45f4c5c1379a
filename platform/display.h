// The presentation's one window and its GL context, as every platform
// provides them: a table of calls that a backend fills (SDL2 with RandR on
// Linux, the window manager on Windows, the canvas in the page) and that
// tests replace with a fake. The shell (app/run/window.cpp) takes the steps in
// their fixed order and names the one that failed; how a platform makes each
// step is its own business.
// Every call that can fail returns false and puts a one-line reason into
// error; a step that goes on without something the presentation would like
// (the screen saver left on, say) says so itself on standard error.
#pragma once
#include "platform/input.h"

#include <cstdint>
#include <string>

// The window's pixels as the presentation asks for them; a backend takes
// the closest it has (a depth of 24 bits for 32, say).
struct PixelFormatRequest {
    int color_bits;    // 32
    int alpha_bits;    // 8
    int depth_bits;    // 32
    bool double_buffer;
};

struct WindowRequest {
    const char* title;     // "testiholve"
    int x, y;              // the top-left corner on the screen
    int width, height;     // the client area: 1280x720
    bool framed;           // a title bar and a frame (--window); borderless otherwise
    bool keep_picture;     // what is drawn stays readable after it is shown (a held frame read back)
    uint32_t background;   // 0xBBGGRR, shown until the first frame is drawn
    PixelFormatRequest pixels;
};

struct DisplayOps {
    // Switches the whole display to width x height at bits_per_pixel. When
    // the display offers no such mode, false with mode_missing set and
    // nothing touched. Every way out of the process gives the mode back.
    bool (*change_mode)(int width, int height, int bits_per_pixel, bool& mode_missing, std::string& error);
    // Gives back the mode the display had before the first change; nothing
    // when there was none.
    void (*restore_mode)();
    // Hides (true) or shows the mouse cursor over the whole display.
    void (*show_cursor)(bool shown);
    // The screen's size in pixels now.
    void (*screen_size)(int& width, int& height);
    // The window, shown, with the pixel format closest to the request, and
    // the screen saver and the monitor's power-down refused while it lives.
    bool (*open_window)(const WindowRequest& request, std::string& error);
    // An OpenGL 2.0 compatible context on the window, made current.
    bool (*create_context)(std::string& error);
    // Adds the events since the previous poll to frame; the caller has begun
    // the frame (input_frame_begin), so what a poll adds is never cleared here.
    void (*poll)(InputFrame& frame);
    void (*set_title)(const char* title);
    void (*swap)();
    // Gives back the context, then the window: each only if it exists.
    void (*close)();
    // Lets the machine breathe between frames.
    void (*sleep)(uint32_t milliseconds);
};

// The display of the platform this build is for.
const DisplayOps& platform_display();
