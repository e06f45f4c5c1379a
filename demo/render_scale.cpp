#include "demo/render_scale.h"

#include "platform/gl_framebuffer.h"
#include "platform/platform_error.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

static struct {
    GlFramebuffer small;
    GLint outer_framebuffer;
    int width, height;  // output size
    bool active;
} state;

int render_scale_init(double factor, int width, int height)
{
    state = {};
    state.width = width;
    state.height = height;
    if (factor >= 1.0)
        return 1;
    const int small_width = std::max(1, static_cast<int>(std::lround(width * factor)));
    const int small_height = std::max(1, static_cast<int>(std::lround(height * factor)));
    GLint outer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &outer);
    const int made = gl_framebuffer_init(&state.small, small_width, small_height, GL_RGBA8);
    if (state.small.framebuffer)
        gl_framebuffer_bind(static_cast<GLuint>(outer));
    if (!made) {
        std::fprintf(stderr, "intro: --scale: %s\n", platform_error());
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
    gl_framebuffer_bind(state.small.framebuffer);
    glViewport(0, 0, state.small.width, state.small.height);
}

void render_scale_end()
{
    if (!state.active)
        return;
    gl_framebuffer_blit(&state.small, static_cast<GLuint>(state.outer_framebuffer), state.width, state.height);
    glViewport(0, 0, state.width, state.height);
}
