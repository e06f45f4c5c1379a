#include "platform/offscreen_gl.h"

#include "platform/common/gl_framebuffer.h"
#include "platform/platform_error.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

static struct {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GlFramebuffer target = {};
    int width = 0;
    int height = 0;
    const char* backend = "";
} offscreen;

// Initializes display and keeps it for release_context; 0 when there is none.
static int take_display(EGLDisplay display)
{
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return 0;
    offscreen.display = display;
    return 1;
}

// A context with no surface at all, on Mesa's surfaceless platform.
static int make_surfaceless_context()
{
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display)
        return 0;
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (!take_display(display))
        return 0;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context") ||
        !std::strstr(extensions, "EGL_KHR_no_config_context") || !eglBindAPI(EGL_OPENGL_API))
        return 0;
    const EGLint attributes[] = {EGL_NONE};
    offscreen.context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (offscreen.context == EGL_NO_CONTEXT)
        return 0;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, offscreen.context))
        return 0;
    offscreen.backend = "EGL surfaceless";
    return 1;
}

// A small pbuffer on the default display (an X server's, or whatever EGL finds).
static int make_pbuffer_context()
{
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (!take_display(display))
        return 0;
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count < 1 || !eglBindAPI(EGL_OPENGL_API))
        return 0;
    const EGLint surface_attributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    offscreen.surface = eglCreatePbufferSurface(display, config, surface_attributes);
    if (offscreen.surface == EGL_NO_SURFACE)
        return 0;
    const EGLint context_attributes[] = {EGL_NONE};
    offscreen.context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (offscreen.context == EGL_NO_CONTEXT)
        return 0;
    if (!eglMakeCurrent(display, offscreen.surface, offscreen.surface, offscreen.context))
        return 0;
    offscreen.backend = "EGL pbuffer";
    return 1;
}

static int make_framebuffer(OffscreenFormat format)
{
    return gl_framebuffer_init(&offscreen.target, offscreen.width, offscreen.height,
                               format == OffscreenFormat::rgba32f ? GL_RGBA32F : GL_RGBA8);
}

static void release_context()
{
    if (offscreen.display != EGL_NO_DISPLAY) {
        eglMakeCurrent(offscreen.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (offscreen.context != EGL_NO_CONTEXT)
            eglDestroyContext(offscreen.display, offscreen.context);
        if (offscreen.surface != EGL_NO_SURFACE)
            eglDestroySurface(offscreen.display, offscreen.surface);
        eglTerminate(offscreen.display);
    }
    offscreen.display = EGL_NO_DISPLAY;
    offscreen.context = EGL_NO_CONTEXT;
    offscreen.surface = EGL_NO_SURFACE;
    offscreen.backend = "";
}

int offscreen_gl_init(int width, int height, OffscreenFormat format)
{
    offscreen.width = width;
    offscreen.height = height;
    if (!make_surfaceless_context()) {
        release_context();
        if (!make_pbuffer_context()) {
            release_context();
            return platform_fail(
                "no offscreen OpenGL context: neither EGL's surfaceless platform nor an EGL pbuffer is available");
        }
    }
    if (!make_framebuffer(format)) {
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
    if (offscreen.display != EGL_NO_DISPLAY && offscreen.context != EGL_NO_CONTEXT)
        gl_framebuffer_end(&offscreen.target);
    offscreen.target = {};
    release_context();
}
