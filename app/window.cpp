#include "app/window.h"

#include "demo/constants.h"
#include "platform/platform_error.h"

#include <cstdio>

WindowState window_state = {InstanceHandle{}, DeviceHandle{}, ContextHandle{}, WindowHandle{}, 0, "fck", 0, 0};
unsigned char KeyState[256];

static const PixelFormat pixel_format_request = {
    pixel_flag_draw_to_window | pixel_flag_support_opengl | pixel_flag_double_buffer,
    pixel_type_rgba,
    32,  // colour bits
    8,   // alpha bits
    0,   // accumulation bits
    32,  // depth bits; the display may offer 24 as its closest match
    0,   // stencil bits
    0,   // auxiliary buffers
    layer_main_plane,
};

static const DisplayMode display_mode_request = {
    display_field_bits_per_pixel | display_field_width | display_field_height, 32, screen_width, screen_height};

// The window's place and size before the screen is known.
static const int rect_left = 0, rect_top = 0, rect_right = screen_width, rect_bottom = screen_height;

// The window backend leaves the reason for a call that failed, or for one
// that went on without something, in platform_error: said as the call
// returns, then forgotten, so no reason is said twice or for another call.
static void say_window_reason()
{
    if (platform_error()[0])
        std::fprintf(stderr, "intro: %s\n", platform_error());
    platform_clear_error();
}

// A window call's result, with its reason said.
template <typename T>
static T said(T result)
{
    say_window_reason();
    return result;
}

int window_init(WindowState& state)
{
    platform_clear_error();
    WindowClass wc = {};
    wc.style = class_style_own_device | class_style_horizontal_redraw | class_style_vertical_redraw;
    wc.procedure = window_procedure;
    wc.instance = state.instance;
    wc.name = state.window_class;
    wc.background = 0x102030;
    if (!said(window_api.register_class(wc)))
        return 0;

    uint32_t style = window_style_popup | window_style_visible;
    if (!state.windowed) {
        if (said(window_api.change_display_mode(&display_mode_request, display_change_fullscreen)) !=
            display_change_successful) {
            state.mode_refused = 1;
            return 0;
        }
        state.fullscreen = 1;
        while (window_api.show_cursor(0) >= 0) {
        }
    } else {
        style = window_style_caption | window_style_system_menu | window_style_minimize_box | window_style_visible;
    }

    // Read after the mode change, so with the new mode in force the window
    // lies at (0, 0) and covers the screen; on a larger desktop it is centred.
    int x = (window_api.screen_metric(metric_screen_width) - rect_right + rect_left) >> 1;
    int y = (window_api.screen_metric(metric_screen_height) - rect_bottom + rect_top) >> 1;
    if (state.windowed) {
        // A framed window on a desktop smaller than it keeps its title bar on screen.
        x = x < 0 ? 0 : x;
        y = y < 0 ? 0 : y;
    }
    state.window = said(window_api.create_window(window_ex_style_app_window, state.window_class, "testiholve", style,
                                                 x, y, rect_right - rect_left, rect_bottom - rect_top, state.instance));
    if (state.window == WindowHandle{})
        return 0;

    state.device_context = window_api.get_device(state.window);
    if (state.device_context == DeviceHandle{})
        return 0;

    int format = said(window_api.choose_pixel_format(state.device_context, pixel_format_request));
    if (format == 0)
        return 0;
    if (!said(window_api.set_pixel_format(state.device_context, format, pixel_format_request)))
        return 0;

    state.gl_context = said(window_api.create_context(state.device_context));
    if (state.gl_context == ContextHandle{})
        return 0;
    if (!said(window_api.make_current(state.device_context, state.gl_context)))
        return 0;
    return 1;
}

void window_end(WindowState& state)
{
    if (state.gl_context != ContextHandle{}) {
        window_api.make_current(DeviceHandle{}, ContextHandle{});
        window_api.delete_context(state.gl_context);
    }
    if (state.device_context != DeviceHandle{})
        window_api.release_device(state.window, state.device_context);
    if (state.window != WindowHandle{})
        window_api.destroy_window(state.window);
    window_api.unregister_class(state.window_class, state.instance);
    if (state.fullscreen) {
        platform_clear_error();
        said(window_api.change_display_mode(nullptr, 0));
        while (window_api.show_cursor(1) < 0) {
        }
    }
}

intptr_t window_procedure(WindowHandle window, MessageKind kind, uint32_t wparam, int32_t lparam)
{
    if (kind == MessageKind::system_command &&
        (wparam == system_command_screen_save || wparam == system_command_monitor_power))
        return 0;

    if (kind == MessageKind::close || kind == MessageKind::destroy ||
        (kind == MessageKind::key_down && wparam == key_escape)) {
        window_api.post_quit_message(0);
        return 0;
    }

    // Falls through: a size message still reaches the default procedure.
    if (kind == MessageKind::size)
        window_api.viewport(0, 0, lparam & 0xFFFF, lparam >> 16);

    if ((kind == MessageKind::character || kind == MessageKind::key_down) && wparam == 27) {
        window_api.post_quit_message(0);
        return 0;
    }

    if (kind == MessageKind::key_down) {
        if (wparam < 256)
            KeyState[wparam] = 1;
        return 0;
    }
    if (kind == MessageKind::key_up) {
        if (wparam < 256)
            KeyState[wparam] = 0;
        return 0;
    }

    return window_api.default_procedure(window, kind, wparam, lparam);
}
