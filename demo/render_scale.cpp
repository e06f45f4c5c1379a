#include "demo/render_scale.h"

#include "platform/common/gl_framebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

static struct {
    GlFramebuffer small;
    GLint outer_framebuffer;
    int width, height;  // output size
    bool active;
} state;

// Makes the framebuffer into which the pass draws, binding back the one in
// use. True on success; false with a reason on standard error.
static bool make_small(int small_width, int small_height)
{
    GLint outer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &outer);
    std::string error;
    const bool made = gl_framebuffer_init(&state.small, small_width, small_height, GL_RGBA8, gl_resolver(), error);
    if (state.small.framebuffer)
        gl_framebuffer_bind(static_cast<GLuint>(outer));
    if (!made) {
        std::fprintf(stderr, "intro: --scale: %s\n", error.c_str());
        return false;
    }
    state.active = true;
    return true;
}

bool render_scale_init(double factor, int width, int height)
{
    state = {};
    state.width = width;
    state.height = height;
    if (factor >= 1.0)
        return true;
    return make_small(std::max(1, static_cast<int>(std::lround(width * factor))),
                      std::max(1, static_cast<int>(std::lround(height * factor))));
}

bool render_scale_init_adjustable(int width, int height)
{
    state = {};
    state.width = width;
    state.height = height;
    // Storage at the full size, so that any factor up to 1 fits in it.
    if (!make_small(width, height))
        return false;
    render_scale_set(1.0);
    return true;
}

void render_scale_set(double factor)
{
    if (!state.active)
        return;
    // The blit and the viewport take the framebuffer's size as the part in
    // use; its storage stays at the full size.
    factor = std::clamp(factor, 1.0 / 16.0, 1.0);
    state.small.width = std::max(1, static_cast<int>(std::lround(state.width * factor)));
    state.small.height = std::max(1, static_cast<int>(std::lround(state.height * factor)));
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
