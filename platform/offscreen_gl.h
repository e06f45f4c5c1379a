// An offscreen GL context for rendering without a window (and without a
// display server where the platform allows). Drawing goes into a framebuffer
// object of the given size, which stays bound, with the viewport set to
// cover it.
#pragma once
#include <string>

enum class OffscreenFormat { rgba8, rgba32f };

// Makes a compatibility-profile context current and binds a width x height
// framebuffer object. False with the reason in error.
bool offscreen_gl_init(int width, int height, OffscreenFormat format, std::string& error);
// Which path made the context, as the platform names it; empty before init.
const char* offscreen_gl_backend();
// Waits for the drawing and reads the framebuffer as RGB bytes, rows top
// first (width * height * 3 bytes).
void offscreen_gl_read_rgb(unsigned char* rgb);
// Reads the framebuffer as RGBA bytes in GL's row order, bottom row first
// (width * height * 4 bytes): the driver's plain copy, leaving the flip and
// the dropped alpha to whoever has time for them.
void offscreen_gl_read_rgba(unsigned char* rgba);
// Reads the framebuffer as RGBA floats in GL's row order, bottom row first
// (width * height * 4 floats). Meaningful for rgba32f.
void offscreen_gl_read_rgba_float(float* rgba);
// Sets the viewport (the framebuffer keeps its size).
void offscreen_gl_viewport(int width, int height);
// Waits until the drawing so far is done.
void offscreen_gl_finish();
// Releases what init made; safe after a failed or no init.
void offscreen_gl_end();
