/*
 * Gives the program an OpenGL context without a window, through EGL, then passes the wanted size
 * and format to the shared framebuffer code. Two ways are tried in order: a context with no
 * surface, then one on a small pbuffer. Each attempt stores its handles in one static record as it
 * gets them, so release_context can undo an attempt that stopped halfway. The record holds one
 * context at a time, and a failed init has already released what it took.
 */
#include "platform/offscreen_gl.h"

#include "platform/common/offscreen_framebuffer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

static struct {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    const char* backend = "";  // which path made the context
} offscreen;

// Initializes display and keeps it for release_context; false when there is none.
static bool take_display(EGLDisplay display)
{
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return false;
    // Recorded as soon as it is initialized, because release_context terminates only the display
    // it finds here.
    offscreen.display = display;
    return true;
}

// A context with no surface at all, on Mesa's surfaceless platform.
static bool make_surfaceless_context()
{
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display)
        return false;
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (!take_display(display))
        return false;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Both extensions are used below: one lets eglCreateContext take no config, the other lets
    // eglMakeCurrent take no surface. EGL starts out bound to OpenGL ES, so desktop OpenGL must be
    // bound before the context is created.
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context") ||
        !std::strstr(extensions, "EGL_KHR_no_config_context") || !eglBindAPI(EGL_OPENGL_API))
        return false;
    const EGLint attributes[] = {EGL_NONE};
    offscreen.context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (offscreen.context == EGL_NO_CONTEXT)
        return false;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, offscreen.context))
        return false;
    offscreen.backend = "EGL surfaceless";
    return true;
}

// A small pbuffer on the default display (an X server's, or whatever EGL finds).
static bool make_pbuffer_context()
{
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (!take_display(display))
        return false;
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count is checked too.
    if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count < 1 || !eglBindAPI(EGL_OPENGL_API))
        return false;
    // The pbuffer only gives the context something to be current on; the caller's width and height
    // go to the framebuffer instead.
    const EGLint surface_attributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    offscreen.surface = eglCreatePbufferSurface(display, config, surface_attributes);
    if (offscreen.surface == EGL_NO_SURFACE)
        return false;
    const EGLint context_attributes[] = {EGL_NONE};
    offscreen.context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (offscreen.context == EGL_NO_CONTEXT)
        return false;
    if (!eglMakeCurrent(display, offscreen.surface, offscreen.surface, offscreen.context))
        return false;
    offscreen.backend = "EGL pbuffer";
    return true;
}

static void release_context()
{
    if (offscreen.display != EGL_NO_DISPLAY) {
        // A context or surface that is still current is not freed until it is let go, so this
        // comes before the destroy calls.
        eglMakeCurrent(offscreen.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (offscreen.context != EGL_NO_CONTEXT)
            eglDestroyContext(offscreen.display, offscreen.context);
        if (offscreen.surface != EGL_NO_SURFACE)
            eglDestroySurface(offscreen.display, offscreen.surface);
        eglTerminate(offscreen.display);
    }
    // With the record back at its starting values, a second release does nothing and the next
    // attempt starts clean.
    offscreen.display = EGL_NO_DISPLAY;
    offscreen.context = EGL_NO_CONTEXT;
    offscreen.surface = EGL_NO_SURFACE;
    offscreen.backend = "";
}

bool offscreen_gl_init(int width, int height, OffscreenFormat format, std::string& error)
{
    if (!make_surfaceless_context()) {
        // The failed attempt may have left a display or context in the record, which the pbuffer
        // attempt would overwrite.
        release_context();
        if (!make_pbuffer_context()) {
            release_context();
            error = "no offscreen OpenGL context: neither EGL's surfaceless platform nor an EGL pbuffer is available";
            return false;
        }
    }
    if (!offscreen_framebuffer_begin(width, height, format, offscreen.backend, error)) {
        offscreen_gl_end();
        return false;
    }
    return true;
}

void offscreen_gl_end()
{
    // Runs while the context still exists, since GL objects go with it; the flag is false when
    // there is no context.
    offscreen_framebuffer_end(offscreen.display != EGL_NO_DISPLAY && offscreen.context != EGL_NO_CONTEXT);
    release_context();
}
