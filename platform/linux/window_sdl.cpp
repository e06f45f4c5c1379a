// The display on SDL2, with the display mode through X11's RandR: SDL only
// changes modes for a fullscreen window, while the shell changes the mode
// before its window exists and gives it back after the window is gone
// (platform/linux/display_x11.cpp).
#include "platform/display.h"
#include "platform/linux/display_x11.h"
#include "platform/linux/sdl_events.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct {
    bool video_up;
    SDL_Window* window;
    SDL_GLContext context;
} sdl;

// SDL falls back to its offscreen driver when it cannot reach the display:
// a presentation nobody can see is no presentation. On a busy machine the X
// connection now and then fails where a moment later it is made, so a
// display that is named is tried three times.
bool video_start(std::string& error)
{
    if (sdl.video_up)
        return true;
    const char* x_display = SDL_getenv("DISPLAY");
    const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
    const bool named = (x_display && *x_display) || (wayland_display && *wayland_display);
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    for (int attempt = 0; attempt < (named ? 3 : 1); ++attempt) {
        if (attempt > 0)
            SDL_Delay(250);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("no display to open a window on: ") + SDL_GetError();
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
        if (!invisible || (asked && std::strcmp(asked, driver) == 0)) {
            sdl.video_up = true;
            // The screen saver and the monitor's power-down stay off while SDL's video runs.
            SDL_DisableScreenSaver();
            return true;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    error = named ? "no display to open a window on (the display that DISPLAY or WAYLAND_DISPLAY names cannot be "
                    "reached)"
                  : "no display to open a window on (DISPLAY and WAYLAND_DISPLAY name none)";
    return false;
}

// Formats on offer, closest first: the requested alpha and depth, then less depth, then no alpha.
struct FormatCandidate {
    int alpha_bits;  // -1: the request's
    int depth_bits;  // -1: the request's
};
constexpr FormatCandidate format_candidates[] = {
    {-1, -1}, {-1, 24}, {-1, 16}, {0, -1}, {0, 24}, {0, 16},
};

void set_gl_attributes(const PixelFormatRequest& request, const FormatCandidate& candidate)
{
    const int channel = request.color_bits >= 24 ? 8 : 5;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, candidate.alpha_bits < 0 ? request.alpha_bits : candidate.alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, candidate.depth_bits < 0 ? request.depth_bits : candidate.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.double_buffer ? 1 : 0);
    // The presentation calls GL 1.1 directly and fetches GL 2.0 entry points.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}

// The window shows the colour where nothing has been drawn. Only X11 has
// such a thing to set; without it the window goes on and says so.
void paint_background(SDL_Window* window, uint32_t bgr)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    std::string why;
    if (!x11_window_background(info.info.x11.display, info.info.x11.window, bgr, why))
        std::fprintf(stderr, "intro: the window keeps no background colour: %s\n", why.c_str());
}

bool sdl_change_mode(int width, int height, int bits_per_pixel, bool& mode_missing, std::string& error)
{
    mode_missing = false;
    // The display is reached first: one that cannot be is said as such, with nothing changed.
    if (!video_start(error))
        return false;
    std::string why;
    if (!x11_display_change(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                            static_cast<uint32_t>(bits_per_pixel), mode_missing, why)) {
        error = "cannot switch the display to " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                std::to_string(bits_per_pixel) + " bits per pixel: " + why;
        return false;
    }
    return true;
}

void sdl_restore_mode()
{
    std::string why;
    if (!x11_display_restore(why))
        std::fprintf(stderr, "intro: cannot give the display its mode back: %s\n", why.c_str());
}

void sdl_show_cursor(bool shown)
{
    // Without SDL's video there is no hidden cursor: its end shows it again.
    if (sdl.video_up)
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void sdl_screen_size(int& width, int& height)
{
    if (x11_screen_size(width, height))
        return;
    width = height = 0;
    std::string ignored;  // open_window says it when it finds no display either
    SDL_DisplayMode mode{};
    if (video_start(ignored) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    }
}

bool sdl_open_window(const WindowRequest& request, std::string& error)
{
    if (sdl.window) {
        error = "the window is open already";
        return false;
    }
    if (!video_start(error))
        return false;
    // On X11 a window's visual (its pixel format) is fixed when the window is
    // created, and SDL refuses to create a GL window when no visual matches:
    // the first candidate it creates is the closest format on offer. Created
    // hidden, so the background is in place before anyone sees the window.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!request.framed)
        flags |= SDL_WINDOW_BORDERLESS;
    for (const FormatCandidate& candidate : format_candidates) {
        set_gl_attributes(request.pixels, candidate);
        sdl.window = SDL_CreateWindow(request.title, request.x, request.y, request.width, request.height, flags);
        if (sdl.window)
            break;
    }
    if (!sdl.window) {
        error = std::string("the display offers no double-buffered RGBA OpenGL format: ") + SDL_GetError();
        return false;
    }
    paint_background(sdl.window, request.background);
    SDL_ShowWindow(sdl.window);
    return true;
}

bool sdl_create_context(std::string& error)
{
    if (!sdl.window) {
        error = "no window to create the OpenGL context on";
        return false;
    }
    sdl.context = SDL_GL_CreateContext(sdl.window);
    if (!sdl.context) {
        error = std::string("cannot create the OpenGL context: ") + SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(sdl.window, sdl.context) != 0) {
        error = std::string("cannot make the OpenGL context current: ") + SDL_GetError();
        return false;
    }
    return true;
}

void sdl_poll(InputFrame& frame)
{
    if (!sdl.video_up)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        input_of_event(event, frame);
    // The size of window creation comes before there is a context to set.
    if (frame.resized && sdl.context)
        glViewport(0, 0, frame.client_width, frame.client_height);
}

void sdl_set_title(const char* title)
{
    if (sdl.window)
        SDL_SetWindowTitle(sdl.window, title);
}

void sdl_swap()
{
    if (sdl.window)
        SDL_GL_SwapWindow(sdl.window);
}

void sdl_close()
{
    if (sdl.context) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(sdl.context);
        sdl.context = nullptr;
    }
    if (sdl.window) {
        SDL_HideWindow(sdl.window);
        SDL_DestroyWindow(sdl.window);
        sdl.window = nullptr;
    }
    if (sdl.video_up) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sdl.video_up = false;
    }
    x11_display_disconnect();
}

void sdl_sleep(uint32_t milliseconds)
{
    SDL_Delay(milliseconds);
}

constexpr DisplayOps sdl_display = {
    sdl_change_mode, sdl_restore_mode, sdl_show_cursor, sdl_screen_size, sdl_open_window, sdl_create_context,
    sdl_poll,        sdl_set_title,    sdl_swap,        sdl_close,       sdl_sleep,
};

}  // namespace

const DisplayOps& platform_display()
{
    return sdl_display;
}
