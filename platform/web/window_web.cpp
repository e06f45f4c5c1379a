// The window table over a page: the window is the canvas, the title is the
// document's, the GL context is WebGL2, and the keys come from the page's
// key events with the codes the browser gives (the same virtual-key codes
// for every key the presentation reads).
#include "platform/web/web_page.h"
#include "platform/window_api.h"

#include "platform/platform_error.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <GLES3/gl3.h>

#include <cstring>
#include <deque>

void gl_web_forget_context();

static const char* const canvas_selector = "#canvas";

static struct {
    WindowClass window_class;
    bool registered;
    bool window_made;
    int cursor_count;
    std::deque<WindowMessage> queue;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
} page;

EM_JS(void, web_set_title, (const char* title), { document.title = UTF8ToString(title); });

static const WindowHandle the_window = WindowHandle{1};
static const DeviceHandle the_device = DeviceHandle{1};

// Keys that the page would otherwise act on itself (help, scrolling, back).
static bool kept_from_page(uint32_t code)
{
    return (code >= 0x70 && code <= 0x7B && code != 0x7A) || (code >= 0x21 && code <= 0x28) || code == 0x20 ||
           code == 0x08 || code == 0x1B || code == 0x13;
}

static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void*)
{
    const uint32_t code = event->keyCode;
    if (!page.window_made || code == 0)
        return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    page.queue.push_back({the_window, down ? MessageKind::key_down : MessageKind::key_up, code, 0});
    return kept_from_page(code) ? EM_TRUE : EM_FALSE;
}

static InstanceHandle module_instance()
{
    return InstanceHandle{1};
}

static uint16_t register_class(const WindowClass& window_class)
{
    page.window_class = window_class;
    page.registered = true;
    return 1;
}

static int unregister_class(const char*, InstanceHandle)
{
    page.registered = false;
    return 1;
}

static int32_t change_display_mode(const DisplayMode*, uint32_t)
{
    // A page goes fullscreen on the visitor's gesture, never by itself.
    platform_fail("a page cannot change the display mode");
    return display_change_failed;
}

static int show_cursor(int show)
{
    page.cursor_count += show ? 1 : -1;
    return page.cursor_count;
}

static int screen_metric(int metric)
{
    return metric == metric_screen_width ? 1280 : 720;
}

static WindowHandle create_window(uint32_t, const char* class_name, const char* title, uint32_t, int, int, int width,
                                  int height, InstanceHandle)
{
    if (!page.registered || std::strcmp(class_name, page.window_class.name) != 0) {
        platform_fail("no window class named %s", class_name);
        return WindowHandle{};
    }
    if (emscripten_set_canvas_element_size(canvas_selector, width, height) != EMSCRIPTEN_RESULT_SUCCESS) {
        platform_fail("the page has no canvas %s", canvas_selector);
        return WindowHandle{};
    }
    web_set_title(title);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    page.window_made = true;
    page.queue.clear();
    return the_window;
}

static int destroy_window(WindowHandle window)
{
    if (window != the_window || !page.window_made)
        return 0;
    if (page.window_class.procedure)
        page.window_class.procedure(window, MessageKind::destroy, 0, 0);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    page.window_made = false;
    return 1;
}

static int set_title(WindowHandle, const char* title)
{
    web_set_title(title);
    return 1;
}

static DeviceHandle get_device(WindowHandle window)
{
    return window == the_window ? the_device : DeviceHandle{};
}

static int release_device(WindowHandle, DeviceHandle)
{
    return 1;
}

static int choose_pixel_format(DeviceHandle device, const PixelFormat&)
{
    return device == the_device ? 1 : 0;
}

static int set_pixel_format(DeviceHandle device, int format, const PixelFormat&)
{
    return device == the_device && format == 1;
}

// Set by the page before the start: the held frame of at= is read back
// after it has been shown, so its buffer is kept.
static int keep_drawing_buffer = 0;

void web_window_keep_drawing_buffer(int keep)
{
    keep_drawing_buffer = keep;
}

static ContextHandle create_context(DeviceHandle device)
{
    if (device != the_device)
        return ContextHandle{};
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = keep_drawing_buffer ? EM_TRUE : EM_FALSE;
    page.context = emscripten_webgl_create_context(canvas_selector, &attributes);
    if (page.context <= 0) {
        platform_fail("this browser gives the page no WebGL2 context");
        return ContextHandle{};
    }
    gl_web_forget_context();
    return static_cast<ContextHandle>(page.context);
}

static int make_current(DeviceHandle, ContextHandle context)
{
    if (context == ContextHandle{})
        return emscripten_webgl_make_context_current(0) == EMSCRIPTEN_RESULT_SUCCESS;
    return emscripten_webgl_make_context_current(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context)) ==
           EMSCRIPTEN_RESULT_SUCCESS;
}

static int delete_context(ContextHandle context)
{
    emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context));
    page.context = 0;
    return 1;
}

// The browser shows what was drawn when the animation frame returns.
static int swap_buffers(DeviceHandle)
{
    return 1;
}

static void viewport(int x, int y, int width, int height)
{
    if (page.context > 0)
        glViewport(x, y, width, height);
}

// The page's frame loop never waits: the browser paces it.
static void sleep_ms(uint32_t)
{
}

static int peek_message(WindowMessage& message)
{
    if (page.queue.empty())
        return 0;
    message = page.queue.front();
    page.queue.pop_front();
    return 1;
}

static void post_quit_message(int exit_code)
{
    page.queue.push_back({WindowHandle{}, MessageKind::quit, static_cast<uint32_t>(exit_code), 0});
}

static int translate_message(const WindowMessage& message)
{
    if (message.kind == MessageKind::key_down && message.wparam == 0x1B) {
        page.queue.push_back({message.window, MessageKind::character, 27, 0});
        return 1;
    }
    return 0;
}

static intptr_t dispatch_message(const WindowMessage& message)
{
    if (message.window == WindowHandle{} || !page.window_class.procedure)
        return 0;
    return page.window_class.procedure(message.window, message.kind, message.wparam, message.lparam);
}

static intptr_t default_procedure(WindowHandle, MessageKind, uint32_t, int32_t)
{
    return 0;
}

static const WindowApi web_window_api = {
    module_instance, register_class,  unregister_class, change_display_mode, show_cursor,     screen_metric,
    create_window,   destroy_window,  set_title,        get_device,          release_device,  choose_pixel_format,
    set_pixel_format, create_context, make_current,     delete_context,      swap_buffers,    viewport,
    sleep_ms,        peek_message,    post_quit_message, translate_message,  dispatch_message, default_procedure,
};

WindowApi window_api = web_window_api;
