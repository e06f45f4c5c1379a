// Rendering the scene at a fraction of the output resolution and scaling the
// picture up, for machines without a GPU. At a factor of 1 nothing is made
// and the pass draws straight into the output.
#pragma once

// Makes the small framebuffer (factor * width x factor * height) when factor
// is below 1. Needs a current GL context. True on success; false with a
// reason on standard error when the driver lacks framebuffer objects or blits.
bool render_scale_init(double factor, int width, int height);
// Before the pass: remembers the framebuffer in use and draws into the small one.
void render_scale_begin();
// After the pass: the small picture, scaled with linear filtering, into the
// remembered framebuffer, which is bound again with the full viewport.
void render_scale_end();
// For a scale that changes while running (--scale auto): a framebuffer at the
// full size, of which render_scale_set picks the part drawn into. True on
// success; false with a reason on standard error.
bool render_scale_init_adjustable(int width, int height);
// From the next frame, draws into factor (clamped to 1/16 to 1) of the full
// size and scales that up. Only after render_scale_init_adjustable.
void render_scale_set(double factor);
