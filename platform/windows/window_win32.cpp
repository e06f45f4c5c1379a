// The window table over the window manager, GDI and WGL themselves: every
// entry is the call it is named after. What is ours: the class's procedure
// takes the message's kind instead of its number, so one procedure between
// the system and the shell translates, and a framed window (--window) is
// sized by its client area, as the shell means it.
#include "platform/exit_guard.h"
#include "platform/platform_error.h"
#include "platform/window_api.h"
#include "platform/windows/win32_error.h"

#include <windows.h>

#include <GL/gl.h>

#include <cstring>

namespace {

constexpr int max_classes = 4;

struct ClassEntry {
    ATOM atom;
    WindowProcedure procedure;
    char name[64];
};

// The system's message a procedure call is about, for the default procedure,
// which must get the real one (its lParam may be a pointer).
struct RawMessage {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

struct {
    ClassEntry classes[max_classes];
    MSG peeked;                 // the message peek_message took last
    const RawMessage* current;  // the message the procedure is answering
} win32;

WindowHandle handle_of(HWND window)
{
    return static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(window));
}

HWND hwnd_of(WindowHandle window)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

HDC hdc_of(DeviceHandle device)
{
    return reinterpret_cast<HDC>(static_cast<uintptr_t>(device));
}

HGLRC hglrc_of(ContextHandle context)
{
    return reinterpret_cast<HGLRC>(static_cast<uintptr_t>(context));
}

HINSTANCE hinstance_of(InstanceHandle instance)
{
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(instance));
}

MessageKind kind_of(UINT message)
{
    switch (message) {
    case WM_KEYDOWN:
        return MessageKind::key_down;
    case WM_KEYUP:
        return MessageKind::key_up;
    case WM_CHAR:
        return MessageKind::character;
    case WM_SYSKEYDOWN:
        return MessageKind::system_key_down;
    case WM_SYSKEYUP:
        return MessageKind::system_key_up;
    case WM_CLOSE:
        return MessageKind::close;
    case WM_DESTROY:
        return MessageKind::destroy;
    case WM_SIZE:
        return MessageKind::size;
    case WM_SYSCOMMAND:
        return MessageKind::system_command;
    case WM_QUIT:
        return MessageKind::quit;
    default:
        return MessageKind::none;
    }
}

UINT message_of(MessageKind kind)
{
    switch (kind) {
    case MessageKind::key_down:
        return WM_KEYDOWN;
    case MessageKind::key_up:
        return WM_KEYUP;
    case MessageKind::character:
        return WM_CHAR;
    case MessageKind::system_key_down:
        return WM_SYSKEYDOWN;
    case MessageKind::system_key_up:
        return WM_SYSKEYUP;
    case MessageKind::close:
        return WM_CLOSE;
    case MessageKind::destroy:
        return WM_DESTROY;
    case MessageKind::size:
        return WM_SIZE;
    case MessageKind::system_command:
        return WM_SYSCOMMAND;
    case MessageKind::quit:
        return WM_QUIT;
    case MessageKind::none:
        break;
    }
    return WM_NULL;
}

WindowProcedure procedure_of(HWND window)
{
    const ATOM atom = static_cast<ATOM>(GetClassWord(window, GCW_ATOM));
    for (const ClassEntry& entry : win32.classes)
        if (entry.atom != 0 && entry.atom == atom)
            return entry.procedure;
    return nullptr;
}

LRESULT CALLBACK system_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowProcedure procedure = procedure_of(window);
    if (!procedure)
        return DefWindowProcA(window, message, wparam, lparam);
    const RawMessage raw = {window, message, wparam, lparam};
    const RawMessage* outer = win32.current;
    win32.current = &raw;
    const intptr_t answer = procedure(handle_of(window), kind_of(message), static_cast<uint32_t>(wparam),
                                      static_cast<int32_t>(lparam));
    win32.current = outer;
    return answer;
}

PIXELFORMATDESCRIPTOR descriptor_of(const PixelFormat& request)
{
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = request.flags;
    pfd.iPixelType = request.pixel_type;
    pfd.cColorBits = request.color_bits;
    pfd.cAlphaBits = request.alpha_bits;
    pfd.cAccumBits = request.accum_bits;
    pfd.cDepthBits = request.depth_bits;
    pfd.cStencilBits = request.stencil_bits;
    pfd.cAuxBuffers = request.aux_buffers;
    pfd.iLayerType = request.layer_type;
    return pfd;
}

InstanceHandle win32_module_instance()
{
    return static_cast<InstanceHandle>(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
}

uint16_t win32_register_class(const WindowClass& window_class)
{
    int slot = -1;
    for (int i = 0; i < max_classes && slot < 0; ++i)
        if (win32.classes[i].atom == 0)
            slot = i;
    if (slot < 0)
        return static_cast<uint16_t>(platform_fail("too many window classes"));
    WNDCLASSA wc = {};
    wc.style = window_class.style;
    wc.lpfnWndProc = system_procedure;
    wc.hInstance = hinstance_of(window_class.instance);
    wc.lpszClassName = window_class.name;
    wc.hbrBackground = CreateSolidBrush(window_class.background);
    const ATOM atom = RegisterClassA(&wc);
    if (atom == 0) {
        const std::string why = win32_last_error();
        if (wc.hbrBackground)
            DeleteObject(wc.hbrBackground);
        return static_cast<uint16_t>(platform_fail("cannot register the window class: %s", why.c_str()));
    }
    win32.classes[slot] = {atom, window_class.procedure, {}};
    lstrcpynA(win32.classes[slot].name, window_class.name, sizeof win32.classes[slot].name);
    return atom;
}

int win32_unregister_class(const char* name, InstanceHandle instance)
{
    WNDCLASSA wc = {};
    const bool known = GetClassInfoA(hinstance_of(instance), name, &wc);
    if (!UnregisterClassA(name, hinstance_of(instance)))
        return 0;
    if (known && wc.hbrBackground)
        DeleteObject(wc.hbrBackground);
    for (ClassEntry& entry : win32.classes)
        if (entry.atom != 0 && lstrcmpiA(entry.name, name) == 0)
            entry = {};
    return 1;
}

// However the process ends (Abort in a report box, a fault, Ctrl+C), the
// desktop gets its mode back.
void restore_display_mode()
{
    ChangeDisplaySettingsA(nullptr, 0);
}

int32_t win32_change_display_mode(const DisplayMode* mode, uint32_t flags)
{
    if (!mode) {
        exit_guard_remove(restore_display_mode);
        return ChangeDisplaySettingsA(nullptr, 0);
    }
    DEVMODEA dm = {};
    dm.dmSize = sizeof dm;
    dm.dmFields = mode->fields;
    dm.dmBitsPerPel = mode->bits_per_pixel;
    dm.dmPelsWidth = mode->width;
    dm.dmPelsHeight = mode->height;
    const LONG result = ChangeDisplaySettingsA(&dm, flags);
    if (result == DISP_CHANGE_SUCCESSFUL)
        exit_guard_add(restore_display_mode);
    else
        platform_fail("the display refuses %lux%lu at %lu bits per pixel (change result %ld)",
                      static_cast<unsigned long>(mode->width), static_cast<unsigned long>(mode->height),
                      static_cast<unsigned long>(mode->bits_per_pixel), static_cast<long>(result));
    return result;
}

int win32_show_cursor(int show)
{
    return ShowCursor(show ? TRUE : FALSE);
}

int win32_screen_metric(int metric)
{
    if (metric == metric_screen_width)
        return GetSystemMetrics(SM_CXSCREEN);
    if (metric == metric_screen_height)
        return GetSystemMetrics(SM_CYSCREEN);
    return 0;
}

WindowHandle win32_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x,
                                 int y, int width, int height, InstanceHandle instance)
{
    if (style & window_style_caption) {
        // A framed window: the shell's size is the client area's.
        RECT rect = {0, 0, width, height};
        if (AdjustWindowRectEx(&rect, style, FALSE, ex_style)) {
            width = rect.right - rect.left;
            height = rect.bottom - rect.top;
        }
    }
    HWND window = CreateWindowExA(ex_style, class_name, title, style, x, y, width, height, nullptr, nullptr,
                                  hinstance_of(instance), nullptr);
    if (!window)
        platform_fail("cannot create the window: %s", win32_last_error().c_str());
    return handle_of(window);
}

int win32_destroy_window(WindowHandle window)
{
    return DestroyWindow(hwnd_of(window)) ? 1 : 0;
}

int win32_set_title(WindowHandle window, const char* title)
{
    return SetWindowTextA(hwnd_of(window), title) ? 1 : 0;
}

DeviceHandle win32_get_device(WindowHandle window)
{
    return static_cast<DeviceHandle>(reinterpret_cast<uintptr_t>(GetDC(hwnd_of(window))));
}

int win32_release_device(WindowHandle window, DeviceHandle device)
{
    return ReleaseDC(hwnd_of(window), hdc_of(device));
}

int win32_choose_pixel_format(DeviceHandle device, const PixelFormat& request)
{
    const PIXELFORMATDESCRIPTOR pfd = descriptor_of(request);
    const int format = ChoosePixelFormat(hdc_of(device), &pfd);
    if (format == 0)
        platform_fail("the display offers no double-buffered RGBA OpenGL format: %s", win32_last_error().c_str());
    return format;
}

int win32_set_pixel_format(DeviceHandle device, int format, const PixelFormat& request)
{
    const PIXELFORMATDESCRIPTOR pfd = descriptor_of(request);
    if (!SetPixelFormat(hdc_of(device), format, &pfd))
        return platform_fail("cannot set the pixel format: %s", win32_last_error().c_str());
    return 1;
}

ContextHandle win32_create_context(DeviceHandle device)
{
    HGLRC context = wglCreateContext(hdc_of(device));
    if (!context)
        platform_fail("cannot create the OpenGL context: %s", win32_last_error().c_str());
    return static_cast<ContextHandle>(reinterpret_cast<uintptr_t>(context));
}

int win32_make_current(DeviceHandle device, ContextHandle context)
{
    if (!wglMakeCurrent(hdc_of(device), hglrc_of(context)))
        return platform_fail("cannot make the OpenGL context current: %s", win32_last_error().c_str());
    return 1;
}

int win32_delete_context(ContextHandle context)
{
    return wglDeleteContext(hglrc_of(context)) ? 1 : 0;
}

int win32_swap_buffers(DeviceHandle device)
{
    return SwapBuffers(hdc_of(device)) ? 1 : 0;
}

void win32_viewport(int x, int y, int width, int height)
{
    if (wglGetCurrentContext())
        glViewport(x, y, width, height);
}

void win32_sleep(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

int win32_peek_message(WindowMessage& message)
{
    if (!PeekMessageA(&win32.peeked, nullptr, 0, 0, PM_REMOVE))
        return 0;
    message.window = handle_of(win32.peeked.hwnd);
    message.kind = kind_of(win32.peeked.message);
    message.wparam = static_cast<uint32_t>(win32.peeked.wParam);
    message.lparam = static_cast<int32_t>(win32.peeked.lParam);
    return 1;
}

void win32_post_quit_message(int exit_code)
{
    PostQuitMessage(exit_code);
}

// The shell hands back the message it peeked last; one of its own making
// (a test's) is rebuilt from its kind.
MSG system_message_of(const WindowMessage& message)
{
    if (message.window == handle_of(win32.peeked.hwnd) && message.kind == kind_of(win32.peeked.message) &&
        message.wparam == static_cast<uint32_t>(win32.peeked.wParam))
        return win32.peeked;
    MSG msg = {};
    msg.hwnd = hwnd_of(message.window);
    msg.message = message_of(message.kind);
    msg.wParam = message.wparam;
    msg.lParam = message.lparam;
    return msg;
}

int win32_translate_message(const WindowMessage& message)
{
    const MSG msg = system_message_of(message);
    return TranslateMessage(&msg) ? 1 : 0;
}

intptr_t win32_dispatch_message(const WindowMessage& message)
{
    const MSG msg = system_message_of(message);
    return DispatchMessageA(&msg);
}

intptr_t win32_default_procedure(WindowHandle window, MessageKind kind, uint32_t wparam, int32_t lparam)
{
    const RawMessage* raw = win32.current;
    if (raw && raw->window == hwnd_of(window) && kind_of(raw->message) == kind)
        return DefWindowProcA(raw->window, raw->message, raw->wparam, raw->lparam);
    return DefWindowProcA(hwnd_of(window), message_of(kind), wparam, lparam);
}

const WindowApi win32_api = {
    win32_module_instance,    win32_register_class,      win32_unregister_class, win32_change_display_mode,
    win32_show_cursor,        win32_screen_metric,       win32_create_window,    win32_destroy_window,
    win32_set_title,          win32_get_device,          win32_release_device,   win32_choose_pixel_format,
    win32_set_pixel_format,   win32_create_context,      win32_make_current,     win32_delete_context,
    win32_swap_buffers,       win32_viewport,            win32_sleep,            win32_peek_message,
    win32_post_quit_message,  win32_translate_message,   win32_dispatch_message, win32_default_procedure,
};

}  // namespace

WindowApi window_api = win32_api;
