// The two GLSL 1.10 program texts, each one zero-terminated string.
#pragma once

extern const char* const vertex_text;
extern const char* const fragment_text;
