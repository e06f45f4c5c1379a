// The display on Windows: the window manager, GDI and WGL themselves. The
// window's class and procedure live here; the procedure turns the system's
// messages into the input frame that poll is gathering.
#include "platform/display.h"
#include "platform/exit_guard.h"
#include "platform/windows/win32_error.h"

#include <windows.h>

#include <GL/gl.h>

#include <cstdio>

namespace {

const char class_name[] = "fck";

// What the procedure saw while no poll was running (the first size during
// CreateWindowEx, the focus leaving while the mode changes): handed to the
// next poll's frame.
struct Pending {
    bool close_requested;
    bool resized;
    bool release_all;
    int client_width, client_height;
};

struct {
    HINSTANCE instance;
    HBRUSH background;
    ATOM atom;
    HWND window;
    HDC device;
    HGLRC context;
    bool mode_changed;
    InputFrame* frame;  // the frame the running poll fills, else null
    Pending pending;
    // The Esc key-down whose character (27) TranslateMessage has posted: the
    // character is then the same press, not a second one.
    bool escape_character_expected;
} win32;

void request_close()
{
    if (win32.frame)
        win32.frame->close_requested = true;
    else
        win32.pending.close_requested = true;
}

void client_resized(int width, int height)
{
    // Only with the context made current; the first size comes during
    // CreateWindowEx, before there is one, and the context starts with the
    // window's size anyway.
    if (wglGetCurrentContext())
        glViewport(0, 0, width, height);
    InputFrame* frame = win32.frame;
    if (!frame) {
        win32.pending.resized = true;
        win32.pending.client_width = width;
        win32.pending.client_height = height;
        return;
    }
    frame->resized = true;
    frame->client_width = width;
    frame->client_height = height;
}

void release_all_keys()
{
    win32.escape_character_expected = false;
    if (win32.frame)
        input_release_all(*win32.frame);
    else
        win32.pending.release_all = true;
}

void take_pending(InputFrame& frame)
{
    if (win32.pending.release_all)
        input_release_all(frame);
    if (win32.pending.close_requested)
        frame.close_requested = true;
    if (win32.pending.resized) {
        frame.resized = true;
        frame.client_width = win32.pending.client_width;
        frame.client_height = win32.pending.client_height;
    }
    win32.pending = {};
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits are the system's own.
        if ((wparam & 0xFFF0) == SC_SCREENSAVE || (wparam & 0xFFF0) == SC_MONITORPOWER)
            return 0;
        break;
    case WM_CLOSE:
    case WM_DESTROY:
        request_close();
        return 0;
    case WM_SIZE:
        client_resized(LOWORD(lparam), HIWORD(lparam));
        break;
    case WM_KEYDOWN:
        if (wparam == VK_ESCAPE)
            win32.escape_character_expected = true;
        // Bit 30: the key was already down, so this is an auto-repeat.
        if (win32.frame)
            input_key_down(*win32.frame, static_cast<uint32_t>(wparam), (lparam & (1L << 30)) != 0);
        return 0;
    case WM_KEYUP:
        if (win32.frame)
            input_key_up(*win32.frame, static_cast<uint32_t>(wparam));
        return 0;
    case WM_CHAR:
        if (wparam != 27)
            break;
        if (win32.escape_character_expected) {
            win32.escape_character_expected = false;
            return 0;
        }
        // Esc typed without the Esc key (Ctrl+[): a press of Esc all the same.
        if (win32.frame) {
            const bool held = key_held(win32.frame->keys, key_escape);
            input_key_down(*win32.frame, key_escape, false);
            if (!held)
                input_key_up(*win32.frame, key_escape);
        }
        return 0;
    case WM_KILLFOCUS:
        // The key-ups go to the window that has the keyboard now.
        release_all_keys();
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// However the process ends (Abort in a report box, a fault, Ctrl+C), the
// desktop gets its mode back.
void restore_display_mode()
{
    ChangeDisplaySettingsA(nullptr, 0);
}

bool change_mode(int width, int height, int bits_per_pixel, bool& mode_missing, std::string& error)
{
    mode_missing = false;
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmBitsPerPel = static_cast<DWORD>(bits_per_pixel);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    const LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    if (result == DISP_CHANGE_SUCCESSFUL) {
        win32.mode_changed = true;
        exit_guard_add(restore_display_mode);
        return true;
    }
    // The display cannot show the mode now; the other results are a
    // request the system did not understand.
    mode_missing = result == DISP_CHANGE_BADMODE || result == DISP_CHANGE_FAILED || result == DISP_CHANGE_RESTART;
    error = "the display refuses " + std::to_string(width) + "x" + std::to_string(height) + " at " +
            std::to_string(bits_per_pixel) + " bits per pixel (change result " + std::to_string(result) + ")";
    return false;
}

void restore_mode()
{
    if (!win32.mode_changed)
        return;
    win32.mode_changed = false;
    exit_guard_remove(restore_display_mode);
    const LONG result = ChangeDisplaySettingsA(nullptr, 0);
    if (result != DISP_CHANGE_SUCCESSFUL)
        std::fprintf(stderr, "intro: the display's own mode did not come back (change result %ld)\n",
                     static_cast<long>(result));
}

// The cursor is shown while the system's display count is 0 or more.
void show_cursor(bool shown)
{
    if (shown) {
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        while (ShowCursor(FALSE) >= 0) {
        }
    }
}

void screen_size(int& width, int& height)
{
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

PIXELFORMATDESCRIPTOR descriptor_of(const PixelFormatRequest& request)
{
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (request.double_buffer ? PFD_DOUBLEBUFFER : 0u);
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = static_cast<BYTE>(request.color_bits);
    pfd.cAlphaBits = static_cast<BYTE>(request.alpha_bits);
    pfd.cDepthBits = static_cast<BYTE>(request.depth_bits);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

bool register_window_class(uint32_t background, std::string& error)
{
    win32.instance = GetModuleHandleA(nullptr);
    win32.background = CreateSolidBrush(background);
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = win32.instance;
    wc.lpszClassName = class_name;
    wc.hbrBackground = win32.background;
    win32.atom = RegisterClassA(&wc);
    if (win32.atom != 0)
        return true;
    error = "cannot register the window class: " + win32_last_error();
    if (win32.background)
        DeleteObject(win32.background);
    win32.background = nullptr;
    return false;
}

bool open_window(const WindowRequest& request, std::string& error)
{
    if (!register_window_class(request.background, error))
        return false;

    const DWORD ex_style = WS_EX_APPWINDOW;
    DWORD style = WS_POPUP | WS_VISIBLE;
    int width = request.width;
    int height = request.height;
    if (request.framed) {
        style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
        // The request's size is the client area's; the frame goes around it.
        RECT rect = {0, 0, width, height};
        if (AdjustWindowRectEx(&rect, style, FALSE, ex_style)) {
            width = rect.right - rect.left;
            height = rect.bottom - rect.top;
        }
    }
    win32.window = CreateWindowExA(ex_style, class_name, request.title, style, request.x, request.y, width, height,
                                   nullptr, nullptr, win32.instance, nullptr);
    if (!win32.window) {
        error = "cannot create the window: " + win32_last_error();
        return false;
    }
    win32.device = GetDC(win32.window);
    if (!win32.device) {
        error = "the window has no device context: " + win32_last_error();
        return false;
    }
    const PIXELFORMATDESCRIPTOR pfd = descriptor_of(request.pixels);
    const int format = ChoosePixelFormat(win32.device, &pfd);
    if (format == 0) {
        error = "the display offers no double-buffered RGBA OpenGL format: " + win32_last_error();
        return false;
    }
    if (!SetPixelFormat(win32.device, format, &pfd)) {
        error = "cannot set the pixel format: " + win32_last_error();
        return false;
    }
    return true;
}

bool create_context(std::string& error)
{
    win32.context = wglCreateContext(win32.device);
    if (!win32.context) {
        error = "cannot create the OpenGL context: " + win32_last_error();
        return false;
    }
    if (!wglMakeCurrent(win32.device, win32.context)) {
        error = "cannot make the OpenGL context current: " + win32_last_error();
        return false;
    }
    return true;
}

void poll(InputFrame& frame)
{
    take_pending(frame);
    win32.frame = &frame;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            frame.close_requested = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    win32.frame = nullptr;
}

void set_title(const char* title)
{
    if (win32.window)
        SetWindowTextA(win32.window, title);
}

void swap()
{
    if (win32.device)
        SwapBuffers(win32.device);
}

void close_display()
{
    if (win32.context) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(win32.context);
        win32.context = nullptr;
    }
    if (win32.device) {
        ReleaseDC(win32.window, win32.device);
        win32.device = nullptr;
    }
    if (win32.window) {
        DestroyWindow(win32.window);
        win32.window = nullptr;
    }
    if (win32.atom) {
        UnregisterClassA(class_name, win32.instance);
        win32.atom = 0;
    }
    if (win32.background) {
        DeleteObject(win32.background);
        win32.background = nullptr;
    }
    // The window's last words (its destroy) were for a run that is over.
    win32.pending = {};
    win32.escape_character_expected = false;
}

void sleep_for(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

const DisplayOps win32_display = {
    change_mode, restore_mode, show_cursor, screen_size, open_window, create_context,
    poll,        set_title,    swap,        close_display, sleep_for,
};

}  // namespace

const DisplayOps& platform_display()
{
    return win32_display;
}
