// The window services on SDL2, with the display mode through X11's RandR.
//
// How the steps map, and why the results stay those of the classic calls:
// - register_class starts SDL's video subsystem (the first class) and keeps
//   the class's procedure; the screen saver is switched off from here on.
// - change_display_mode switches the X screen itself with RandR
//   (platform/linux/display_x11.cpp): SDL only changes modes for a fullscreen
//   window, while the shell changes the mode before its window exists and
//   gives it back after the window is gone. A display without the mode is
//   left exactly as it was.
// - On X11 a window's visual (its pixel format) is fixed when the window is
//   created, and SDL takes the GL attributes from the time of creation. So
//   create_window reserves the window (class, title, style, place, size) and
//   set_pixel_format creates the SDL window with that format, shown as asked.
//   choose_pixel_format finds the closest offered format by creating hidden
//   windows, which are never mapped. After a successful set_pixel_format the
//   window exists, is visible and has the format, as the shell expects; a
//   failure anywhere still leaves window_end to release exactly what exists.
// - SDL_GL_CreateContext makes the new context current; create_context puts
//   the previous one back, so the context is current only after make_current.
// - The message queue is ours: SDL events become messages (sdl_events.cpp),
//   the quit message comes once the queue is otherwise empty, destroy_window
//   sends destroy to the procedure, and the default procedure turns Alt+F4
//   into the close system command and that into close.
#include "platform/linux/display_x11.h"
#include "platform/platform_error.h"
#include "platform/linux/sdl_events.h"
#include "platform/window_api.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <deque>
#include <string>

namespace {

struct ClassRecord {
    std::string name;
    WindowProcedure procedure;
    InstanceHandle instance;
    uint32_t background;  // 0xBBGGRR
};

struct WindowRecord {
    bool used;
    ClassRecord* window_class;
    std::string title;
    uint32_t style;
    int x, y, width, height;
    int format;           // 0 until set_pixel_format
    SDL_Window* window;   // created by set_pixel_format
    bool device_taken;
};

constexpr int max_classes = 4;
constexpr int max_windows = 4;

// Formats on offer, closest first: the requested alpha and depth, then less depth, then no alpha.
struct FormatCandidate {
    int alpha_bits;  // -1: the request's
    int depth_bits;  // -1: the request's
};
constexpr FormatCandidate format_candidates[] = {
    {-1, -1}, {-1, 24}, {-1, 16}, {0, -1}, {0, 24}, {0, 16},
};
constexpr int format_candidate_count = sizeof format_candidates / sizeof format_candidates[0];

struct {
    int video_up;
    ClassRecord classes[max_classes];
    bool class_used[max_classes];
    WindowRecord windows[max_windows];
    std::deque<WindowMessage> queue;
    int quit_posted;
    int quit_code;
    int cursor_count;
} sdl;

WindowRecord* window_of(WindowHandle handle)
{
    uintptr_t index = static_cast<uintptr_t>(handle);
    if (index == 0 || index > max_windows || !sdl.windows[index - 1].used)
        return nullptr;
    return &sdl.windows[index - 1];
}

WindowRecord* window_of(DeviceHandle device)
{
    WindowRecord* record = window_of(static_cast<WindowHandle>(static_cast<uintptr_t>(device)));
    return record && record->device_taken ? record : nullptr;
}

WindowHandle handle_of(const WindowRecord* record)
{
    return static_cast<WindowHandle>(static_cast<uintptr_t>(record - sdl.windows) + 1);
}

ClassRecord* class_named(const char* name)
{
    for (int i = 0; i < max_classes; ++i)
        if (sdl.class_used[i] && sdl.classes[i].name == name)
            return &sdl.classes[i];
    return nullptr;
}

void set_gl_attributes(const PixelFormat& request, const FormatCandidate& candidate)
{
    int alpha = candidate.alpha_bits < 0 ? request.alpha_bits : candidate.alpha_bits;
    int depth = candidate.depth_bits < 0 ? request.depth_bits : candidate.depth_bits;
    int channel = (request.color_bits >= 24) ? 8 : 5;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencil_bits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, request.accum_bits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, request.accum_bits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, request.accum_bits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, request.accum_bits / 4);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (request.flags & pixel_flag_double_buffer) ? 1 : 0);
    // The presentation calls GL 1.1 directly and fetches GL 2.0 entry points.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}

bool request_supported(const PixelFormat& request)
{
    uint32_t needed = pixel_flag_draw_to_window | pixel_flag_support_opengl;
    return (request.flags & needed) == needed && request.pixel_type == pixel_type_rgba &&
           request.layer_type == layer_main_plane && request.aux_buffers == 0;
}

// The window shows the colour where nothing has been drawn, as a class
// background does. Only X11 has such a thing to set.
void paint_background(SDL_Window* window, uint32_t bgr)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    if (!x11_window_background(info.info.x11.display, info.info.x11.window, bgr)) {
        // The window goes on without it: the reason is left for the caller to say.
        const std::string why = platform_error();
        platform_fail("the window keeps no background colour: %s", why.c_str());
    }
}

void pump_events()
{
    if (!sdl.video_up)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Every message goes to the one window the event names, or else to the first window there is.
        WindowRecord* target = nullptr;
        SDL_Window* named = nullptr;
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
            named = SDL_GetWindowFromID(event.key.windowID);
        else if (event.type == SDL_WINDOWEVENT)
            named = SDL_GetWindowFromID(event.window.windowID);
        for (auto& record : sdl.windows)
            if (record.used && record.window && (!named || record.window == named) && !target)
                target = &record;
        if (!target)
            continue;
        WindowMessage message{};
        if (message_of_event(event, handle_of(target), message))
            sdl.queue.push_back(message);
    }
}

intptr_t send_message(WindowHandle window, MessageKind kind, uint32_t wparam, int32_t lparam)
{
    WindowRecord* record = window_of(window);
    if (!record || !record->window_class->procedure)
        return 0;
    return record->window_class->procedure(window, kind, wparam, lparam);
}

// --- the contract ---

InstanceHandle sdl_module_instance()
{
    static int self;
    return static_cast<InstanceHandle>(reinterpret_cast<uintptr_t>(&self));
}

uint16_t sdl_register_class(const WindowClass& window_class)
{
    if (!window_class.name || !*window_class.name || class_named(window_class.name))
        return 0;
    int slot = -1;
    for (int i = 0; i < max_classes && slot < 0; ++i)
        if (!sdl.class_used[i])
            slot = i;
    if (slot < 0)
        return 0;
    if (!sdl.video_up) {
        // SDL falls back to its offscreen driver when it cannot reach the
        // display: a presentation nobody can see is no presentation. On a
        // busy machine the X connection now and then fails where a moment
        // later it is made, so a display that is named is tried three times.
        const char* x_display = SDL_getenv("DISPLAY");
        const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
        const bool named = (x_display && *x_display) || (wayland_display && *wayland_display);
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        bool visible = false;
        for (int attempt = 0; attempt < (named ? 3 : 1) && !visible; ++attempt) {
            if (attempt > 0)
                SDL_Delay(250);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                platform_fail("no display to open a window on: %s", SDL_GetError());
                return 0;
            }
            const char* driver = SDL_GetCurrentVideoDriver();
            const bool invisible =
                driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
            visible = !invisible || (asked && std::strcmp(asked, driver) == 0);
            if (!visible)
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        if (!visible) {
            if (named)
                platform_fail("no display to open a window on (the display that DISPLAY or WAYLAND_DISPLAY "
                              "names cannot be reached)");
            else
                platform_fail("no display to open a window on (DISPLAY and WAYLAND_DISPLAY name none)");
            return 0;
        }
        sdl.video_up = 1;
        SDL_DisableScreenSaver();
    }
    sdl.class_used[slot] = true;
    sdl.classes[slot] = {window_class.name, window_class.procedure, window_class.instance, window_class.background};
    return static_cast<uint16_t>(slot + 1);
}

int sdl_unregister_class(const char* name, InstanceHandle instance)
{
    ClassRecord* record = name ? class_named(name) : nullptr;
    if (!record || record->instance != instance)
        return 0;
    for (const auto& window : sdl.windows)
        if (window.used && window.window_class == record)
            return 0;  // still in use
    sdl.class_used[record - sdl.classes] = false;
    bool any = false;
    for (bool used : sdl.class_used)
        any = any || used;
    if (!any && sdl.video_up) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sdl.video_up = 0;
        sdl.queue.clear();
        sdl.quit_posted = 0;
        x11_display_disconnect();
    }
    return 1;
}

int32_t sdl_change_display_mode(const DisplayMode* mode, uint32_t flags)
{
    (void)flags;
    if (!mode) {
        if (x11_display_restore())
            return display_change_successful;
        const std::string why = platform_error();
        platform_fail("cannot give the display its mode back: %s", why.c_str());
        return display_change_failed;
    }
    uint32_t needed = display_field_width | display_field_height;
    if ((mode->fields & needed) != needed)
        return display_change_bad_mode;
    uint32_t bits = (mode->fields & display_field_bits_per_pixel) ? mode->bits_per_pixel : 0;
    int mode_missing = 0;
    if (!x11_display_change(mode->width, mode->height, bits, mode_missing)) {
        const std::string why = platform_error();
        platform_fail("cannot switch the display to %ux%u at %u bits per pixel: %s", mode->width, mode->height, bits,
                      why.c_str());
        return mode_missing ? display_change_bad_mode : display_change_failed;
    }
    return display_change_successful;
}

int sdl_show_cursor(int show)
{
    sdl.cursor_count += show ? 1 : -1;
    if (sdl.video_up)
        SDL_ShowCursor(sdl.cursor_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return sdl.cursor_count;
}

int sdl_screen_metric(int metric)
{
    int width = 0, height = 0;
    if (!x11_screen_size(width, height)) {
        SDL_DisplayMode mode{};
        if (!sdl.video_up || SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return 0;
        width = mode.w;
        height = mode.h;
    }
    if (metric == metric_screen_width)
        return width;
    if (metric == metric_screen_height)
        return height;
    return 0;
}

WindowHandle sdl_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x,
                               int y, int width, int height, InstanceHandle instance)
{
    (void)ex_style;
    (void)instance;
    ClassRecord* window_class = class_name ? class_named(class_name) : nullptr;
    if (!window_class || width <= 0 || height <= 0)
        return WindowHandle{};
    for (auto& record : sdl.windows) {
        if (record.used)
            continue;
        record = WindowRecord{};
        record.used = true;
        record.window_class = window_class;
        record.title = title ? title : "";
        record.style = style;
        record.x = x;
        record.y = y;
        record.width = width;
        record.height = height;
        return handle_of(&record);
    }
    return WindowHandle{};
}

int sdl_destroy_window(WindowHandle window)
{
    WindowRecord* record = window_of(window);
    if (!record)
        return 0;
    if (record->window)
        SDL_HideWindow(record->window);
    send_message(window, MessageKind::destroy, 0, 0);
    if (record->window)
        SDL_DestroyWindow(record->window);
    *record = WindowRecord{};
    for (auto it = sdl.queue.begin(); it != sdl.queue.end();)
        it = it->window == window ? sdl.queue.erase(it) : it + 1;
    return 1;
}

int sdl_set_title(WindowHandle window, const char* title)
{
    WindowRecord* record = window_of(window);
    if (!record)
        return 0;
    record->title = title ? title : "";
    if (record->window)
        SDL_SetWindowTitle(record->window, record->title.c_str());
    return 1;
}

DeviceHandle sdl_get_device(WindowHandle window)
{
    WindowRecord* record = window_of(window);
    if (!record)
        return DeviceHandle{};
    record->device_taken = true;
    return static_cast<DeviceHandle>(static_cast<uintptr_t>(window));
}

int sdl_release_device(WindowHandle window, DeviceHandle device)
{
    WindowRecord* record = window_of(device);
    if (!record || handle_of(record) != window)
        return 0;
    record->device_taken = false;
    return 1;
}

int sdl_choose_pixel_format(DeviceHandle device, const PixelFormat& request)
{
    if (!window_of(device) || !request_supported(request))
        return 0;
    for (int i = 0; i < format_candidate_count; ++i) {
        set_gl_attributes(request, format_candidates[i]);
        // SDL refuses to create a GL window when no visual matches the attributes.
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (probe) {
            SDL_DestroyWindow(probe);
            return i + 1;
        }
    }
    return platform_fail("the display offers no double-buffered RGBA OpenGL format: %s", SDL_GetError());
}

int sdl_set_pixel_format(DeviceHandle device, int format, const PixelFormat& request)
{
    WindowRecord* record = window_of(device);
    if (!record || format < 1 || format > format_candidate_count || !request_supported(request))
        return 0;
    if (record->format)
        return record->format == format;  // a window's format is set once
    set_gl_attributes(request, format_candidates[format - 1]);
    // Created hidden: the class's background is in place before anyone sees
    // the window, and shows until the first frame is swapped in.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (record->style & window_style_popup)
        flags |= SDL_WINDOW_BORDERLESS;
    record->window = SDL_CreateWindow(record->title.c_str(), record->x, record->y, record->width, record->height, flags);
    if (!record->window) {
        return platform_fail("cannot create the OpenGL window: %s", SDL_GetError());
    }
    paint_background(record->window, record->window_class->background);
    if (record->style & window_style_visible)
        SDL_ShowWindow(record->window);
    record->format = format;
    return 1;
}

ContextHandle sdl_create_context(DeviceHandle device)
{
    WindowRecord* record = window_of(device);
    if (!record || !record->window)
        return ContextHandle{};
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(record->window);
    if (!context) {
        platform_fail("cannot create the OpenGL context: %s", SDL_GetError());
        return ContextHandle{};
    }
    SDL_GL_MakeCurrent(previous ? previous_window : nullptr, previous);
    return static_cast<ContextHandle>(reinterpret_cast<uintptr_t>(context));
}

int sdl_make_current(DeviceHandle device, ContextHandle context)
{
    if (!sdl.video_up)
        return 0;
    if (context == ContextHandle{})
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    WindowRecord* record = window_of(device);
    if (!record || !record->window)
        return 0;
    SDL_GLContext gl = reinterpret_cast<SDL_GLContext>(static_cast<uintptr_t>(context));
    if (SDL_GL_MakeCurrent(record->window, gl) != 0) {
        return platform_fail("cannot make the OpenGL context current: %s", SDL_GetError());
    }
    return 1;
}

int sdl_delete_context(ContextHandle context)
{
    if (context == ContextHandle{} || !sdl.video_up)
        return 0;
    SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(static_cast<uintptr_t>(context)));
    return 1;
}

int sdl_swap_buffers(DeviceHandle device)
{
    WindowRecord* record = window_of(device);
    if (!record || !record->window)
        return 0;
    SDL_GL_SwapWindow(record->window);
    return 1;
}

void sdl_viewport(int x, int y, int width, int height)
{
    // The size message of window creation comes before there is a context to set.
    if (sdl.video_up && SDL_GL_GetCurrentContext())
        glViewport(x, y, width, height);
}

void sdl_sleep(uint32_t milliseconds)
{
    SDL_Delay(milliseconds);
}

int sdl_peek_message(WindowMessage& message)
{
    pump_events();
    if (!sdl.queue.empty()) {
        message = sdl.queue.front();
        sdl.queue.pop_front();
        return 1;
    }
    if (sdl.quit_posted) {
        sdl.quit_posted = 0;
        message = {WindowHandle{}, MessageKind::quit, static_cast<uint32_t>(sdl.quit_code), 0};
        return 1;
    }
    return 0;
}

void sdl_post_quit_message(int exit_code)
{
    sdl.quit_posted = 1;
    sdl.quit_code = exit_code;
}

int sdl_translate_message(const WindowMessage& message)
{
    if (message.kind != MessageKind::key_down)
        return 0;
    uint32_t character = character_of(message.wparam);
    if (!character)
        return 0;
    // The character is the next message taken off the queue.
    sdl.queue.push_front({message.window, MessageKind::character, character, message.lparam});
    return 1;
}

intptr_t sdl_dispatch_message(const WindowMessage& message)
{
    return send_message(message.window, message.kind, message.wparam, message.lparam);
}

intptr_t sdl_default_procedure(WindowHandle window, MessageKind kind, uint32_t wparam, int32_t lparam)
{
    (void)lparam;
    if (kind == MessageKind::system_key_down && wparam == key_f4)
        return send_message(window, MessageKind::system_command, system_command_close, 0);
    if (kind == MessageKind::system_command && wparam == system_command_close)
        return send_message(window, MessageKind::close, 0, 0);
    return 0;
}

constexpr WindowApi sdl_api = {
    sdl_module_instance,
    sdl_register_class,
    sdl_unregister_class,
    sdl_change_display_mode,
    sdl_show_cursor,
    sdl_screen_metric,
    sdl_create_window,
    sdl_destroy_window,
    sdl_set_title,
    sdl_get_device,
    sdl_release_device,
    sdl_choose_pixel_format,
    sdl_set_pixel_format,
    sdl_create_context,
    sdl_make_current,
    sdl_delete_context,
    sdl_swap_buffers,
    sdl_viewport,
    sdl_sleep,
    sdl_peek_message,
    sdl_post_quit_message,
    sdl_translate_message,
    sdl_dispatch_message,
    sdl_default_procedure,
};

}  // namespace

WindowApi window_api = sdl_api;

const WindowApi& window_api_sdl()
{
    return sdl_api;
}
