// The offscreen context on Windows: WGL makes contexts for windows only, so
// a small hidden window carries it, and drawing goes into a framebuffer
// object of the capture's size.
#include "platform/offscreen_gl.h"

#include "platform/common/offscreen_framebuffer.h"
#include "platform/windows/win32_error.h"

#include <windows.h>

#include <string>

static const char offscreen_class[] = "intro offscreen";

// The one offscreen context of the process. A null or zero member marks a step not yet done, which
// is how release_context knows what to undo.
static struct {
    HINSTANCE instance = nullptr;
    ATOM atom = 0;
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
    const char* backend = "";  // which path made the context
} offscreen;

// Each result is stored in offscreen as soon as it exists. A failure just returns, and the caller
// must run release_context to undo the steps already taken.
static bool make_hidden_window_context(std::string& error)
{
    offscreen.instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    // With a device context of its own, the window keeps the same one, with its pixel format, for
    // as long as the context is in use.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = offscreen.instance;
    wc.lpszClassName = offscreen_class;
    offscreen.atom = RegisterClassA(&wc);
    if (!offscreen.atom) {
        error = std::string("no window class for the offscreen context: ") + win32_last_error();
        return false;
    }
    // Never shown: WS_VISIBLE is not given and nothing shows it.
    offscreen.window = CreateWindowExA(0, offscreen_class, "", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                       offscreen.instance, nullptr);
    if (!offscreen.window) {
        error = std::string("no hidden window for the offscreen context: ") + win32_last_error();
        return false;
    }
    offscreen.dc = GetDC(offscreen.window);
    if (!offscreen.dc) {
        error = std::string("no device context on the hidden window: ") + win32_last_error();
        return false;
    }
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(offscreen.dc, &pfd);
    // The pixel format must be set before wglCreateContext, and a window accepts one only once.
    if (format == 0 || !SetPixelFormat(offscreen.dc, format, &pfd)) {
        error = std::string("no OpenGL pixel format on the hidden window: ") + win32_last_error();
        return false;
    }
    offscreen.context = wglCreateContext(offscreen.dc);
    if (!offscreen.context) {
        error = std::string("no OpenGL context on the hidden window: ") + win32_last_error();
        return false;
    }
    if (!wglMakeCurrent(offscreen.dc, offscreen.context)) {
        error = std::string("the offscreen OpenGL context cannot be made current: ") + win32_last_error();
        return false;
    }
    offscreen.backend = "WGL hidden window";
    return true;
}

// Undoes the steps in reverse, since each rests on the one before: the class, for example, cannot
// be unregistered while its window exists. Clearing the members afterwards makes a second call do
// nothing.
static void release_context()
{
    if (offscreen.context) {
        // The context is released from the thread before it is deleted.
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(offscreen.context);
    }
    if (offscreen.dc)
        ReleaseDC(offscreen.window, offscreen.dc);
    if (offscreen.window)
        DestroyWindow(offscreen.window);
    if (offscreen.atom)
        UnregisterClassA(offscreen_class, offscreen.instance);
    offscreen.context = nullptr;
    offscreen.dc = nullptr;
    offscreen.window = nullptr;
    offscreen.atom = 0;
    offscreen.backend = "";
}

// On success the context stays current on the calling thread, with the framebuffer begun at the
// given size. On failure all is released again, so a later call can start afresh.
bool offscreen_gl_init(int width, int height, OffscreenFormat format, std::string& error)
{
    std::string why;
    if (!make_hidden_window_context(why)) {
        release_context();
        error = "no offscreen OpenGL context: " + why;
        return false;
    }
    // This call fills in error itself. By now a context exists, so the failure goes through
    // offscreen_gl_end, which ends the framebuffer as well.
    if (!offscreen_framebuffer_begin(width, height, format, offscreen.backend, error)) {
        offscreen_gl_end();
        return false;
    }
    return true;
}

void offscreen_gl_end()
{
    // The framebuffer goes first, while its context still exists to delete GL objects in; the flag
    // tells whether there is one.
    offscreen_framebuffer_end(offscreen.context != nullptr);
    release_context();
}
