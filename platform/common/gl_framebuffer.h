// A framebuffer object with one colour renderbuffer: the render target of the
// offscreen context and of the scaled-down pass. The entry points come from
// the resolver init is handed, so a GL context must be current for every call.
#pragma once
#include "platform/gl_resolver.h"

#include <string>

struct GlFramebuffer {
    unsigned framebuffer;  // GL names, 0 when none
    unsigned colour;
    int width, height;
};

// Makes a width x height framebuffer whose colour renderbuffer has this GL
// internal format (GL_RGBA8, GL_RGBA32F), its entry points looked up through
// resolver, and leaves it bound. False with the
// reason in error when the context lacks framebuffer objects and blits
// (OpenGL 3.0) or cannot render into this one. Whatever was made stays in
// *fb for gl_framebuffer_end.
bool gl_framebuffer_init(GlFramebuffer* fb, int width, int height, unsigned internal_format,
                         const GlResolver& resolver, std::string& error);
// Binds a framebuffer (0 is the default one) for drawing and reading.
void gl_framebuffer_bind(unsigned framebuffer);
// Copies the whole of from, scaled with linear filtering, over a width x
// height area of the framebuffer to, and leaves to bound.
void gl_framebuffer_blit(const GlFramebuffer* from, unsigned to, int width, int height);
// Read fb's width x height pixels from the framebuffer bound for reading,
// once the drawing is done: as RGB bytes with the rows top first; as RGBA
// bytes in GL's row order, bottom row first (the driver's plain copy); as
// RGBA floats in GL's row order (meaningful for GL_RGBA32F).
void gl_framebuffer_read_rgb(const GlFramebuffer* fb, unsigned char* rgb);
void gl_framebuffer_read_rgba(const GlFramebuffer* fb, unsigned char* rgba);
void gl_framebuffer_read_rgba_float(const GlFramebuffer* fb, float* rgba);
// Deletes what init made; safe on a zeroed or failed one.
void gl_framebuffer_end(GlFramebuffer* fb);
