// The two GLSL 1.10 program texts, each one zero-terminated string.
#pragma once

extern const char* const vertex_text;
extern const char* const fragment_text;
// The fragment text for a slide whose every texel is 0: no glow lookups.
extern const char* const blank_slide_fragment_text;
