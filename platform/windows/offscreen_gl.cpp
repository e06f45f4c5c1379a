// The offscreen context on Windows: WGL makes contexts for windows only, so
// a small hidden window carries it, and drawing goes into a framebuffer
// object of the capture's size.
#include "platform/offscreen_gl.h"

#include "platform/common/gl_framebuffer.h"
#include "platform/platform_error.h"
#include "platform/windows/win32_error.h"

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <string>

static const char offscreen_class[] = "intro offscreen";

static struct {
    HINSTANCE instance = nullptr;
    ATOM atom = 0;
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
    GlFramebuffer target = {};
    int width = 0;
    int height = 0;
    const char* backend = "";
} offscreen;

static int make_hidden_window_context()
{
    offscreen.instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = offscreen.instance;
    wc.lpszClassName = offscreen_class;
    offscreen.atom = RegisterClassA(&wc);
    if (!offscreen.atom)
        return platform_fail("no window class for the offscreen context: %s", win32_last_error().c_str());
    // Never shown: WS_VISIBLE is not given and nothing shows it.
    offscreen.window = CreateWindowExA(0, offscreen_class, "", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                       offscreen.instance, nullptr);
    if (!offscreen.window)
        return platform_fail("no hidden window for the offscreen context: %s", win32_last_error().c_str());
    offscreen.dc = GetDC(offscreen.window);
    if (!offscreen.dc)
        return platform_fail("no device context on the hidden window: %s", win32_last_error().c_str());
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(offscreen.dc, &pfd);
    if (format == 0 || !SetPixelFormat(offscreen.dc, format, &pfd))
        return platform_fail("no OpenGL pixel format on the hidden window: %s", win32_last_error().c_str());
    offscreen.context = wglCreateContext(offscreen.dc);
    if (!offscreen.context)
        return platform_fail("no OpenGL context on the hidden window: %s", win32_last_error().c_str());
    if (!wglMakeCurrent(offscreen.dc, offscreen.context))
        return platform_fail("the offscreen OpenGL context cannot be made current: %s", win32_last_error().c_str());
    offscreen.backend = "WGL hidden window";
    return 1;
}

static void release_context()
{
    if (offscreen.context) {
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

int offscreen_gl_init(int width, int height, OffscreenFormat format)
{
    offscreen.width = width;
    offscreen.height = height;
    if (!make_hidden_window_context()) {
        const std::string why = platform_error();
        release_context();
        return platform_fail("no offscreen OpenGL context: %s", why.c_str());
    }
    if (!gl_framebuffer_init(&offscreen.target, offscreen.width, offscreen.height,
                             format == OffscreenFormat::rgba32f ? GL_RGBA32F : GL_RGBA8)) {
        char why[512];
        std::snprintf(why, sizeof why, "%s", platform_error());  // platform_fail writes over it
        platform_fail("no %sframebuffer object on the offscreen context (%s): %s",
                      format == OffscreenFormat::rgba32f ? "float " : "", offscreen.backend, why);
        offscreen_gl_end();
        return 0;
    }
    glViewport(0, 0, offscreen.width, offscreen.height);
    return 1;
}

const char* offscreen_gl_backend()
{
    return offscreen.backend;
}

void offscreen_gl_read_rgb(unsigned char* rgb)
{
    gl_framebuffer_read_rgb(&offscreen.target, rgb);
}

void offscreen_gl_read_rgba(unsigned char* rgba)
{
    gl_framebuffer_read_rgba(&offscreen.target, rgba);
}

void offscreen_gl_read_rgba_float(float* rgba)
{
    gl_framebuffer_read_rgba_float(&offscreen.target, rgba);
}

void offscreen_gl_viewport(int width, int height)
{
    glViewport(0, 0, width, height);
}

void offscreen_gl_finish()
{
    glFinish();
}

void offscreen_gl_end()
{
    if (offscreen.context)
        gl_framebuffer_end(&offscreen.target);
    offscreen.target = {};
    release_context();
}
