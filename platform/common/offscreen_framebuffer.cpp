/*
 * Keeps the single offscreen render target and the name of its backend in static state, and passes
 * the read-backs on to the gl_framebuffer functions. Begin needs a current context and comes
 * before any read-back; end clears the state for another begin.
 */
#include "platform/common/offscreen_framebuffer.h"

#include "platform/common/gl_framebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

static struct {
    GlFramebuffer target = {};
    const char* backend = "";
} offscreen;

bool offscreen_framebuffer_begin(int width, int height, OffscreenFormat format, const char* backend,
                                 std::string& error)
{
    // Only the pointer is kept, so the string must live until offscreen_framebuffer_end. It is set
    // before anything can fail.
    offscreen.backend = backend;
    const bool is_float = format == OffscreenFormat::rgba32f;
    std::string why;
    if (!gl_framebuffer_init(&offscreen.target, width, height, is_float ? GL_RGBA32F : GL_RGBA8, gl_resolver(),
                             why)) {
        error = std::string("no ") + (is_float ? "float " : "") + "framebuffer object on the offscreen context (" +
                backend + "): " + why;
        return false;
    }
    glViewport(0, 0, width, height);
    return true;
}

void offscreen_framebuffer_end(bool had_context)
{
    // Without a context no GL call can be made, so the names are merely dropped below.
    if (had_context)
        gl_framebuffer_end(&offscreen.target);
    offscreen.target = {};
    offscreen.backend = "";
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
