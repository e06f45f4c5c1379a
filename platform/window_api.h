// The window and display services that the application shell runs on: a
// small contract of function pointers that a backend fills (SDL2 with Xlib's
// RandR for the display mode on Linux, the Win32 calls themselves on
// Windows) and that tests replace with a fake display.
// Every call keeps the shape and the results of the classic desktop window
// manager calls, so the shell's steps, their order and their failure results
// read the same whichever backend answers them.
#pragma once
#include "platform/key_codes.h"

#include <cstdint>

// Opaque handles; zero means "none".
enum class InstanceHandle : uintptr_t {};
enum class WindowHandle : uintptr_t {};
enum class DeviceHandle : uintptr_t {};
enum class ContextHandle : uintptr_t {};

// What a message is about.
enum class MessageKind : uint32_t {
    none = 0,
    key_down,         // wparam: virtual-key code; repeats while the key is held
    key_up,           // wparam: virtual-key code
    character,        // wparam: character code (Esc arrives as 27)
    system_key_down,  // a key pressed with Alt held (and Alt or F10 alone)
    system_key_up,
    close,            // close button, window manager close, Alt+F4, SIGINT/SIGTERM
    destroy,          // sent while the window is being destroyed
    size,             // lparam: client width in the low 16 bits, height in the high 16
    system_command,   // wparam: one of the system_command_* values
    quit,             // posted by post_quit_message; wparam: the exit code
};

struct WindowMessage {
    WindowHandle window;  // zero for quit
    MessageKind kind;
    uint32_t wparam;
    int32_t lparam;
};

// System commands carried by system_command messages.
constexpr uint32_t system_command_close = 0xF060;
constexpr uint32_t system_command_screen_save = 0xF140;
constexpr uint32_t system_command_monitor_power = 0xF170;

using WindowProcedure = intptr_t (*)(WindowHandle window, MessageKind kind, uint32_t wparam, int32_t lparam);

// Class styles (kept for the record; the SDL backend redraws every frame anyway).
constexpr uint32_t class_style_vertical_redraw = 0x01;
constexpr uint32_t class_style_horizontal_redraw = 0x02;
constexpr uint32_t class_style_own_device = 0x20;

struct WindowClass {
    uint32_t style;
    WindowProcedure procedure;
    InstanceHandle instance;
    const char* name;
    uint32_t background;  // 0xBBGGRR
};

// Window styles.
constexpr uint32_t window_style_popup = 0x80000000u;    // no frame, no title bar
constexpr uint32_t window_style_visible = 0x10000000u;
constexpr uint32_t window_style_caption = 0x00C00000u;  // frame and title bar
constexpr uint32_t window_style_system_menu = 0x00080000u;
constexpr uint32_t window_style_minimize_box = 0x00020000u;
constexpr uint32_t window_ex_style_app_window = 0x00040000u;

// Display mode request.
constexpr uint32_t display_field_bits_per_pixel = 0x00040000u;
constexpr uint32_t display_field_width = 0x00080000u;
constexpr uint32_t display_field_height = 0x00100000u;
constexpr uint32_t display_change_fullscreen = 4;
constexpr int32_t display_change_successful = 0;
constexpr int32_t display_change_failed = -1;
constexpr int32_t display_change_bad_mode = -2;

struct DisplayMode {
    uint32_t fields;  // which of the following are set
    uint32_t bits_per_pixel;
    uint32_t width;
    uint32_t height;
};

// Pixel format request.
constexpr uint32_t pixel_flag_double_buffer = 0x01;
constexpr uint32_t pixel_flag_draw_to_window = 0x04;
constexpr uint32_t pixel_flag_support_opengl = 0x20;
constexpr uint8_t pixel_type_rgba = 0;
constexpr uint8_t layer_main_plane = 0;

struct PixelFormat {
    uint32_t flags;
    uint8_t pixel_type;
    uint8_t color_bits;
    uint8_t alpha_bits;
    uint8_t accum_bits;
    uint8_t depth_bits;
    uint8_t stencil_bits;
    uint8_t aux_buffers;
    uint8_t layer_type;
};

// Screen metrics.
constexpr int metric_screen_width = 0;
constexpr int metric_screen_height = 1;

struct WindowApi {
    InstanceHandle (*module_instance)();  // this program
    // Nonzero atom when the class is registered.
    uint16_t (*register_class)(const WindowClass& window_class);
    int (*unregister_class)(const char* name, InstanceHandle instance);
    // Switches the whole display to mode (display_change_successful), or fails
    // touching nothing when the display offers no such mode. A null mode
    // returns to the mode the desktop had before the first change.
    int32_t (*change_display_mode)(const DisplayMode* mode, uint32_t flags);
    // show 0 lowers, 1 raises the cursor's display count and returns it; the
    // cursor is visible while the count is 0 or more.
    int (*show_cursor)(int show);
    int (*screen_metric)(int metric);  // metric_screen_width / _height, in pixels
    WindowHandle (*create_window)(uint32_t ex_style, const char* class_name, const char* title, uint32_t style,
                                  int x, int y, int width, int height, InstanceHandle instance);
    int (*destroy_window)(WindowHandle window);  // sends destroy to the procedure first
    int (*set_title)(WindowHandle window, const char* title);
    DeviceHandle (*get_device)(WindowHandle window);
    int (*release_device)(WindowHandle window, DeviceHandle device);
    // 1-based index of the offered format closest to request; 0 when none fits.
    int (*choose_pixel_format)(DeviceHandle device, const PixelFormat& request);
    int (*set_pixel_format)(DeviceHandle device, int format, const PixelFormat& request);
    ContextHandle (*create_context)(DeviceHandle device);  // compatibility profile
    int (*make_current)(DeviceHandle device, ContextHandle context);  // both zero: none current
    int (*delete_context)(ContextHandle context);
    int (*swap_buffers)(DeviceHandle device);
    void (*viewport)(int x, int y, int width, int height);  // glViewport; nothing without a current context
    void (*sleep)(uint32_t milliseconds);
    // Takes the next message off the queue: 1, or 0 when the queue is empty.
    int (*peek_message)(WindowMessage& message);
    void (*post_quit_message)(int exit_code);
    // Posts the character message of a key-down that has one.
    int (*translate_message)(const WindowMessage& message);
    // Hands the message to its window's procedure and returns the answer.
    intptr_t (*dispatch_message)(const WindowMessage& message);
    // What the window manager does with a message the procedure leaves alone.
    intptr_t (*default_procedure)(WindowHandle window, MessageKind kind, uint32_t wparam, int32_t lparam);
};

// The services in use; filled with the platform's backend at load (SDL on
// Linux, the window manager itself on Windows). Tests assign a fake.
extern WindowApi window_api;
// The SDL backend's table, to put back after a test (Linux).
const WindowApi& window_api_sdl();
