// A framebuffer object with one colour renderbuffer: the render target of the
// offscreen context and of the scaled-down pass. The entry points come from
// gl_resolve, so a GL context must be current for every call.
#pragma once

struct GlFramebuffer {
    unsigned framebuffer;  // GL names, 0 when none
    unsigned colour;
    int width, height;
};

// Makes a width x height framebuffer whose colour renderbuffer has this GL
// internal format (GL_RGBA8, GL_RGBA32F) and leaves it bound. 1 on success;
// 0 with the reason in platform_error() when the context lacks framebuffer
// objects and blits (OpenGL 3.0) or cannot render into this one. Whatever
// was made stays in *fb for gl_framebuffer_end.
int gl_framebuffer_init(GlFramebuffer* fb, int width, int height, unsigned internal_format);
// Binds a framebuffer (0 is the default one) for drawing and reading.
void gl_framebuffer_bind(unsigned framebuffer);
// Copies the whole of from, scaled with linear filtering, over a width x
// height area of the framebuffer to, and leaves to bound.
void gl_framebuffer_blit(const GlFramebuffer* from, unsigned to, int width, int height);
// Deletes what init made; safe on a zeroed or failed one.
void gl_framebuffer_end(GlFramebuffer* fb);
