#include "tests/app/fake_display.h"

#include "demo/constants.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

FakeDisplay fake;

void fake_record(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fake.calls.push_back(line);
}

namespace {

const WindowHandle the_window = static_cast<WindowHandle>(11);
const DeviceHandle the_device = static_cast<DeviceHandle>(22);
const ContextHandle the_context = static_cast<ContextHandle>(33);


bool fails(const char* step)
{
    return fake.fail_step == step;
}

InstanceHandle fake_module_instance()
{
    return static_cast<InstanceHandle>(0x400000);
}

uint16_t fake_register_class(const WindowClass& wc)
{
    fake_record("register_class %s style=0x%x background=0x%06x", wc.name, wc.style, wc.background);
    if (fails("register_class"))
        return 0;
    fake.registered = wc;
    fake.class_registered = true;
    return 0xC001;
}

int fake_unregister_class(const char* name, InstanceHandle instance)
{
    fake_record("unregister_class %s", name);
    if (!fake.class_registered || std::strcmp(name, fake.registered.name) != 0 ||
        instance != fake.registered.instance) {
        fake.errors.push_back("unregister_class of a class that is not registered");
        return 0;
    }
    if (fake.window_exists)
        fake.errors.push_back("unregister_class while its window exists");
    fake.class_registered = false;
    return 1;
}

int32_t fake_change_display_mode(const DisplayMode* mode, uint32_t flags)
{
    if (!mode) {
        fake_record("change_display_mode restore");
        fake.mode_changed = false;
        return display_change_successful;
    }
    fake_record("change_display_mode %ux%ux%u fields=0x%x flags=%u", mode->width, mode->height, mode->bits_per_pixel,
           mode->fields, flags);
    if (!fake.offers_mode || mode->width != screen_width || mode->height != screen_height || mode->bits_per_pixel != 32)
        return display_change_bad_mode;
    fake.mode_changed = true;
    return display_change_successful;
}

int fake_show_cursor(int show)
{
    fake.cursor_count += show ? 1 : -1;
    fake_record("show_cursor %d -> %d", show, fake.cursor_count);
    return fake.cursor_count;
}

int fake_screen_metric(int metric)
{
    fake_record("screen_metric %d", metric);
    if (metric == metric_screen_width)
        return fake.mode_changed ? screen_width : fake.desktop_width;
    return fake.mode_changed ? screen_height : fake.desktop_height;
}

WindowHandle fake_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x,
                                int y, int width, int height, InstanceHandle instance)
{
    fake_record("create_window ex=0x%x class=%s title=%s style=0x%x at %d,%d size %dx%d", ex_style, class_name, title,
           style, x, y, width, height);
    if (!fake.class_registered || std::strcmp(class_name, fake.registered.name) != 0 ||
        instance != fake.registered.instance)
        fake.errors.push_back("create_window with a class that is not registered");
    if (fails("create_window"))
        return WindowHandle{};
    fake.window_exists = true;
    return the_window;
}

int fake_destroy_window(WindowHandle window)
{
    fake_record("destroy_window");
    if (!fake.window_exists || window != the_window) {
        fake.errors.push_back("destroy_window of a window that does not exist");
        return 0;
    }
    if (fake.device_taken)
        fake.errors.push_back("destroy_window before its device was released");
    fake.window_exists = false;
    return 1;
}

int fake_set_title(WindowHandle window, const char* title)
{
    fake_record("set_title %s", title);
    return window == the_window && fake.window_exists;
}

DeviceHandle fake_get_device(WindowHandle window)
{
    fake_record("get_device");
    if (window != the_window || !fake.window_exists)
        fake.errors.push_back("get_device of a window that does not exist");
    if (fails("get_device"))
        return DeviceHandle{};
    fake.device_taken = true;
    return the_device;
}

int fake_release_device(WindowHandle window, DeviceHandle device)
{
    fake_record("release_device");
    if (!fake.device_taken || device != the_device || window != the_window) {
        fake.errors.push_back("release_device of a device that was not taken");
        return 0;
    }
    if (fake.context_exists)
        fake.errors.push_back("release_device while a context on it exists");
    fake.device_taken = false;
    return 1;
}

int fake_choose_pixel_format(DeviceHandle device, const PixelFormat& request)
{
    fake_record("choose_pixel_format flags=0x%x type=%d colour=%d alpha=%d depth=%d stencil=%d", request.flags,
           request.pixel_type, request.color_bits, request.alpha_bits, request.depth_bits, request.stencil_bits);
    if (device != the_device || !fake.device_taken)
        fake.errors.push_back("choose_pixel_format on a device that was not taken");
    fake.chosen_request = request;
    return fails("choose_pixel_format") ? 0 : fake.offered_format;
}

int fake_set_pixel_format(DeviceHandle device, int format, const PixelFormat& request)
{
    fake_record("set_pixel_format %d", format);
    if (device != the_device || !fake.device_taken)
        fake.errors.push_back("set_pixel_format on a device that was not taken");
    fake.set_request = request;
    if (fails("set_pixel_format"))
        return 0;
    fake.set_format = format;
    return 1;
}

ContextHandle fake_create_context(DeviceHandle device)
{
    fake_record("create_context");
    if (device != the_device || fake.set_format == 0)
        fake.errors.push_back("create_context on a device without a pixel format");
    if (fails("create_context"))
        return ContextHandle{};
    fake.context_exists = true;
    return the_context;
}

int fake_make_current(DeviceHandle device, ContextHandle context)
{
    if (context == ContextHandle{} && device == DeviceHandle{}) {
        fake_record("make_current none");
        fake.context_current = false;
        return 1;
    }
    fake_record("make_current");
    if (device != the_device || context != the_context || !fake.context_exists)
        fake.errors.push_back("make_current of a context that does not exist");
    if (fails("make_current"))
        return 0;
    fake.context_current = true;
    return 1;
}

int fake_delete_context(ContextHandle context)
{
    fake_record("delete_context");
    if (context != the_context || !fake.context_exists) {
        fake.errors.push_back("delete_context of a context that does not exist");
        return 0;
    }
    if (fake.context_current)
        fake.errors.push_back("delete_context while it is current");
    fake.context_exists = false;
    return 1;
}

int fake_swap_buffers(DeviceHandle device)
{
    fake_record("swap_buffers");
    return device == the_device;
}

void fake_viewport(int x, int y, int width, int height)
{
    fake_record("viewport %d,%d %dx%d", x, y, width, height);
    fake.viewport_set = true;
    fake.viewport[0] = x;
    fake.viewport[1] = y;
    fake.viewport[2] = width;
    fake.viewport[3] = height;
}

void fake_sleep(uint32_t milliseconds)
{
    fake_record("sleep %u", milliseconds);
}

int fake_peek_message(WindowMessage& message)
{
    fake_record("peek_message");
    if (fake.messages.empty())
        return 0;
    message = fake.messages.front();
    fake.messages.pop_front();
    return 1;
}

void fake_post_quit_message(int exit_code)
{
    fake_record("post_quit_message %d", exit_code);
    fake.quit_posted = true;
}

int fake_translate_message(const WindowMessage&)
{
    return 0;
}

intptr_t fake_dispatch_message(const WindowMessage&)
{
    return 0;
}

intptr_t fake_default_procedure(WindowHandle, MessageKind, uint32_t, int32_t)
{
    ++fake.default_calls;
    return fake_default_answer;
}

const WindowApi fake_api = {
    fake_module_instance, fake_register_class, fake_unregister_class, fake_change_display_mode, fake_show_cursor,
    fake_screen_metric, fake_create_window, fake_destroy_window, fake_set_title, fake_get_device,
    fake_release_device, fake_choose_pixel_format, fake_set_pixel_format, fake_create_context, fake_make_current,
    fake_delete_context, fake_swap_buffers, fake_viewport, fake_sleep, fake_peek_message,
    fake_post_quit_message, fake_translate_message, fake_dispatch_message, fake_default_procedure,
};

}  // namespace

void install_fake_display()
{
    fake = FakeDisplay{};
    window_api = fake_api;
}

void remove_fake_display()
{
    window_api = window_api_sdl();
}
