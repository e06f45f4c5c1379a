#include "demo/render_scale.h"

#include "platform/gl_resolver.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

static struct {
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
    GLuint framebuffer;
    GLuint colour;
    GLint outer_framebuffer;
    int width, height;          // output size
    int small_width, small_height;
    bool active;
} state;

int render_scale_init(double factor, int width, int height)
{
    state = {};
    state.width = state.small_width = width;
    state.height = state.small_height = height;
    if (factor >= 1.0)
        return 1;
    state.gen_framebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(gl_resolve("glGenFramebuffers"));
    state.bind_framebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(gl_resolve("glBindFramebuffer"));
    state.gen_renderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(gl_resolve("glGenRenderbuffers"));
    state.bind_renderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(gl_resolve("glBindRenderbuffer"));
    state.renderbuffer_storage =
        reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(gl_resolve("glRenderbufferStorage"));
    state.framebuffer_renderbuffer =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(gl_resolve("glFramebufferRenderbuffer"));
    state.check_framebuffer_status =
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(gl_resolve("glCheckFramebufferStatus"));
    state.blit_framebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(gl_resolve("glBlitFramebuffer"));
    if (!state.gen_framebuffers || !state.bind_framebuffer || !state.gen_renderbuffers || !state.bind_renderbuffer ||
        !state.renderbuffer_storage || !state.framebuffer_renderbuffer || !state.check_framebuffer_status ||
        !state.blit_framebuffer) {
        std::fprintf(stderr, "intro: --scale needs framebuffer objects and blits (OpenGL 3.0), which this driver "
                             "lacks\n");
        return 0;
    }
    state.small_width = static_cast<int>(std::lround(width * factor));
    state.small_height = static_cast<int>(std::lround(height * factor));
    if (state.small_width < 1)
        state.small_width = 1;
    if (state.small_height < 1)
        state.small_height = 1;

    GLint outer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &outer);
    state.gen_renderbuffers(1, &state.colour);
    state.bind_renderbuffer(GL_RENDERBUFFER, state.colour);
    state.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, state.small_width, state.small_height);
    state.gen_framebuffers(1, &state.framebuffer);
    state.bind_framebuffer(GL_FRAMEBUFFER, state.framebuffer);
    state.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, state.colour);
    GLenum status = state.check_framebuffer_status(GL_FRAMEBUFFER);
    state.bind_framebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(outer));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "intro: --scale: the driver cannot render into a %dx%d framebuffer (status 0x%x)\n",
                     state.small_width, state.small_height, status);
        return 0;
    }
    state.active = true;
    return 1;
}

void render_scale_begin()
{
    if (!state.active)
        return;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &state.outer_framebuffer);
    state.bind_framebuffer(GL_FRAMEBUFFER, state.framebuffer);
    glViewport(0, 0, state.small_width, state.small_height);
}

void render_scale_end()
{
    if (!state.active)
        return;
    const GLuint outer = static_cast<GLuint>(state.outer_framebuffer);
    state.bind_framebuffer(GL_READ_FRAMEBUFFER, state.framebuffer);
    state.bind_framebuffer(GL_DRAW_FRAMEBUFFER, outer);
    state.blit_framebuffer(0, 0, state.small_width, state.small_height, 0, 0, state.width, state.height,
                           GL_COLOR_BUFFER_BIT, GL_LINEAR);
    state.bind_framebuffer(GL_FRAMEBUFFER, outer);
    glViewport(0, 0, state.width, state.height);
}

int render_scale_width()
{
    return state.small_width;
}

int render_scale_height()
{
    return state.small_height;
}

int render_scale_init_adjustable(int width, int height)
{
    if (!render_scale_init(0.5, width, height))
        return 0;
    // Storage at the full size, so that any factor up to 1 fits in it.
    state.bind_renderbuffer(GL_RENDERBUFFER, state.colour);
    state.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    render_scale_set(1.0);
    return 1;
}

void render_scale_set(double factor)
{
    if (!state.active)
        return;
    factor = std::clamp(factor, 1.0 / 16.0, 1.0);
    state.small_width = std::max(1, static_cast<int>(std::lround(state.width * factor)));
    state.small_height = std::max(1, static_cast<int>(std::lround(state.height * factor)));
}
