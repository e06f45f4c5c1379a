// The display in a page: the window is the canvas, the title is the
// document's, the GL context is WebGL2, and the keys are the page's key
// events with the codes the browser gives (the same virtual-key codes for
// every key the presentation reads). The browser hands the events over
// between animation frames; they wait, in the page's order, for the next poll.
#include "platform/display.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <vector>

void gl_web_forget_context();

namespace {

const char* const canvas_selector = "#canvas";

enum class PageEventKind { key_down, key_up, keyboard_lost };

struct PageEvent {
    PageEventKind kind;
    uint32_t code;
    bool repeat;
};

struct {
    bool window_open;
    bool size_told;  // the first poll has given the client size
    int width, height;
    std::vector<PageEvent> events;  // since the previous poll, oldest first
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
} page;

// From the window's request: a held frame (the page's at=) is read back
// after it has been shown, so its buffer is kept.
bool keep_drawing_buffer = false;

EM_JS(void, web_set_title, (const char* title), { document.title = UTF8ToString(title); });

// What the page says of its renderer (the software hint among others) names
// what draws: a browser answers GL_RENDERER with a masked name ("WebKit
// WebGL") and gives the real one through WEBGL_debug_renderer_info where it
// allows that, so GL_RENDERER answers with the real one there.
EM_JS(void, web_unmask_renderer, (), {
    const info = GLctx.getExtension("WEBGL_debug_renderer_info");
    const renderer = info ? GLctx.getParameter(info.UNMASKED_RENDERER_WEBGL) : "";
    if (renderer)
        GL.stringCache[0x1F01] = stringToNewUTF8(renderer);
});

// Keys that the page would otherwise act on itself (help, scrolling, back).
bool kept_from_page(uint32_t code)
{
    return (code >= 0x70 && code <= 0x7B && code != 0x7A) || (code >= 0x21 && code <= 0x28) || code == 0x20 ||
           code == 0x08 || code == 0x1B || code == 0x13;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void*)
{
    const uint32_t code = event->keyCode;
    if (!page.window_open || code == 0)
        return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    page.events.push_back({down ? PageEventKind::key_down : PageEventKind::key_up, code, event->repeat != 0});
    return kept_from_page(code) ? EM_TRUE : EM_FALSE;
}

// The key-ups of keys let go after the page lost the keyboard go elsewhere.
EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*)
{
    if (page.window_open)
        page.events.push_back({PageEventKind::keyboard_lost, 0, false});
    return EM_FALSE;
}

void listen(bool on)
{
    const char* target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(target, nullptr, EM_TRUE, on ? on_key : nullptr);
    emscripten_set_keyup_callback(target, nullptr, EM_TRUE, on ? on_key : nullptr);
    emscripten_set_blur_callback(target, nullptr, EM_TRUE, on ? on_blur : nullptr);
}

bool change_mode(int, int, int, bool& mode_missing, std::string& error)
{
    // A page goes fullscreen on the visitor's gesture, never by itself.
    mode_missing = false;
    error = "a page cannot change the display mode";
    return false;
}

void restore_mode()
{
}

// The page never hides the visitor's pointer.
void show_cursor(bool)
{
}

// The canvas is the screen the window lies on.
void screen_size(int& width, int& height)
{
    width = 1280;
    height = 720;
}

bool open_window(const WindowRequest& request, std::string& error)
{
    if (emscripten_set_canvas_element_size(canvas_selector, request.width, request.height) !=
        EMSCRIPTEN_RESULT_SUCCESS) {
        error = std::string("the page has no canvas ") + canvas_selector;
        return false;
    }
    web_set_title(request.title);
    keep_drawing_buffer = request.keep_picture;
    page.width = request.width;
    page.height = request.height;
    page.size_told = false;
    page.events.clear();
    listen(true);
    page.window_open = true;
    return true;
}

bool create_context(std::string& error)
{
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
        page.context = 0;
        error = "this browser gives the page no WebGL2 context";
        return false;
    }
    gl_web_forget_context();
    if (emscripten_webgl_make_context_current(page.context) != EMSCRIPTEN_RESULT_SUCCESS) {
        error = "the page's WebGL2 context cannot be made current";
        return false;
    }
    web_unmask_renderer();
    return true;
}

void poll(InputFrame& frame)
{
    for (const PageEvent& event : page.events) {
        switch (event.kind) {
        case PageEventKind::key_down:
            input_key_down(frame, event.code, event.repeat);
            break;
        case PageEventKind::key_up:
            input_key_up(frame, event.code);
            break;
        case PageEventKind::keyboard_lost:
            input_release_all(frame);
            break;
        }
    }
    page.events.clear();
    // The canvas keeps its size: it is told once, and the context began with it.
    frame.client_width = page.width;
    frame.client_height = page.height;
    if (!page.size_told && page.window_open) {
        page.size_told = true;
        frame.resized = true;
    }
}

void set_title(const char* title)
{
    web_set_title(title);
}

// The browser shows what was drawn when the animation frame returns.
void swap()
{
}

void close_display()
{
    if (page.context > 0) {
        emscripten_webgl_make_context_current(0);
        emscripten_webgl_destroy_context(page.context);
        page.context = 0;
    }
    if (page.window_open) {
        listen(false);
        page.window_open = false;
    }
    page.events.clear();
}

// The page's frame loop never waits: the browser paces it.
void sleep_for(uint32_t)
{
}

const DisplayOps web_display = {
    change_mode, restore_mode, show_cursor, screen_size, open_window, create_context,
    poll,        set_title,    swap,        close_display, sleep_for,
};

}  // namespace

const DisplayOps& platform_display()
{
    return web_display;
}
