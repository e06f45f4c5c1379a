/*
 * Renders without a window by making an OpenGL context through EGL and drawing into a framebuffer
 * object with one colour renderbuffer. Init first tries a context with no surface, releases
 * whatever that attempt left, then tries a pbuffer; the framebuffer entry points are fetched once
 * a context is current. One static record holds all the handles, so there is one offscreen target
 * at a time and an end belongs between two inits. The read, viewport and finish calls act on the
 * current context, so they need a successful init first.
 */
#include "platform/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

// The null or zero value of a handle means "not made", and the release code relies on this to undo
// an init that stopped at any step.
static struct {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GLuint framebuffer = 0;
    GLuint colour_buffer = 0;
    int width = 0;
    int height = 0;
    const char* backend = "";
    // Null until make_framebuffer fetches them. A fetch can stop halfway, so the two delete
    // pointers are tested before use at the end.
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
} offscreen;

// A context with no surface at all, on Mesa's surfaceless platform.
static int make_surfaceless_context()
{
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display)
        return 0;
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return 0;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return 0;
    // Recorded as soon as the display is initialised, so that release_context can terminate it if
    // a later step fails.
    offscreen.display = display;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Both extensions are needed: one to make a context current with no surface, the other to
    // create it with no config. EGL starts out bound to OpenGL ES, so desktop GL has to be bound
    // before the context is created.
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
    if (display == EGL_NO_DISPLAY)
        return 0;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return 0;
    offscreen.display = display;
    // The channel sizes are minimums. No depth bits are asked for, since drawing goes to the
    // framebuffer object and not to this surface.
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, which leaves config unset; the count tells the
    // two apart.
    if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count < 1 || !eglBindAPI(EGL_OPENGL_API))
        return 0;
    // The size has no bearing on the image: the surface is there only so that the context can be
    // made current.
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

template <typename T>
static int fetch(T& slot, const char* name)
{
    slot = reinterpret_cast<T>(eglGetProcAddress(name));
    return slot != nullptr;
}

static int make_framebuffer(OffscreenFormat format)
{
    // The chain stops at the first entry point that is missing, leaving the later slots as they
    // were.
    if (!fetch(offscreen.gen_framebuffers, "glGenFramebuffers") ||
        !fetch(offscreen.bind_framebuffer, "glBindFramebuffer") ||
        !fetch(offscreen.delete_framebuffers, "glDeleteFramebuffers") ||
        !fetch(offscreen.gen_renderbuffers, "glGenRenderbuffers") ||
        !fetch(offscreen.bind_renderbuffer, "glBindRenderbuffer") ||
        !fetch(offscreen.delete_renderbuffers, "glDeleteRenderbuffers") ||
        !fetch(offscreen.renderbuffer_storage, "glRenderbufferStorage") ||
        !fetch(offscreen.framebuffer_renderbuffer, "glFramebufferRenderbuffer") ||
        !fetch(offscreen.check_framebuffer_status, "glCheckFramebufferStatus"))
        return 0;
    offscreen.gen_renderbuffers(1, &offscreen.colour_buffer);
    offscreen.bind_renderbuffer(GL_RENDERBUFFER, offscreen.colour_buffer);
    // Storage goes to the bound renderbuffer, at 16 bytes a pixel for rgba32f and 4 otherwise.
    offscreen.renderbuffer_storage(GL_RENDERBUFFER, format == OffscreenFormat::rgba32f ? GL_RGBA32F : GL_RGBA8,
                                   offscreen.width, offscreen.height);
    offscreen.gen_framebuffers(1, &offscreen.framebuffer);
    offscreen.bind_framebuffer(GL_FRAMEBUFFER, offscreen.framebuffer);
    offscreen.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreen.colour_buffer);
    // A driver that cannot render to the chosen format, float above all, is found out here.
    if (offscreen.check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return 0;
    // A new context's viewport takes the size of its surface, 16 x 16 for the pbuffer, so without
    // this the drawing would not cover the framebuffer.
    glViewport(0, 0, offscreen.width, offscreen.height);
    return 1;
}

static void release_context()
{
    if (offscreen.display != EGL_NO_DISPLAY) {
        // A context that is still current is only marked for destruction, so it is unbound first.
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

int offscreen_gl_init(int width, int height, OffscreenFormat format, std::string& error)
{
    // Stored before anything is made, because make_framebuffer sizes the storage and viewport from
    // the record.
    offscreen.width = width;
    offscreen.height = height;
    if (!make_surfaceless_context()) {
        // The pbuffer path writes to the same handles, so what the failed attempt left must go
        // first or it would be lost.
        release_context();
        if (!make_pbuffer_context()) {
            release_context();
            error = "no offscreen OpenGL context: neither EGL's surfaceless platform nor an EGL pbuffer is available";
            return 0;
        }
    }
    if (!make_framebuffer(format)) {
        // Composed before the cleanup, which resets the backend name to an empty string.
        error = std::string("no ") + (format == OffscreenFormat::rgba32f ? "float " : "") +
                "framebuffer object on the offscreen context (" + offscreen.backend + ")";
        offscreen_gl_end();
        return 0;
    }
    return 1;
}

const char* offscreen_gl_backend()
{
    return offscreen.backend;
}

void offscreen_gl_read_rgb(unsigned char* rgb)
{
    const std::size_t row = static_cast<std::size_t>(offscreen.width) * 3;
    std::vector<unsigned char> bottom_up(row * static_cast<std::size_t>(offscreen.height));
    // Rows are packed without padding. For width 5 a row is 15 bytes; GL's default alignment of 4
    // would start the next one at byte 16 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, offscreen.width, offscreen.height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    // GL returns the bottom row first, so with height 2 output row 0 comes from row 1 and output
    // row 1 from row 0.
    for (int y = 0; y < offscreen.height; ++y)
        std::memcpy(rgb + row * static_cast<std::size_t>(y),
                    bottom_up.data() + row * static_cast<std::size_t>(offscreen.height - 1 - y), row);
}

void offscreen_gl_read_rgba_float(float* rgba)
{
    // A row is a multiple of 16 bytes, so this adds no padding; it also replaces the 1 that
    // offscreen_gl_read_rgb leaves set.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, offscreen.width, offscreen.height, GL_RGBA, GL_FLOAT, rgba);
}

void offscreen_gl_viewport(int width, int height)
{
    // The recorded size stays as it was, so later reads still return the whole framebuffer.
    glViewport(0, 0, width, height);
}

void offscreen_gl_finish()
{
    glFinish();
}

void offscreen_gl_end()
{
    // The GL objects are deleted while their context still exists. Zeroing the names afterwards
    // makes a second call harmless.
    if (offscreen.display != EGL_NO_DISPLAY && offscreen.context != EGL_NO_CONTEXT) {
        if (offscreen.framebuffer && offscreen.delete_framebuffers)
            offscreen.delete_framebuffers(1, &offscreen.framebuffer);
        if (offscreen.colour_buffer && offscreen.delete_renderbuffers)
            offscreen.delete_renderbuffers(1, &offscreen.colour_buffer);
    }
    offscreen.framebuffer = 0;
    offscreen.colour_buffer = 0;
    release_context();
}
