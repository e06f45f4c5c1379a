// What the presentation says about the OpenGL it found: a software renderer
// that will be slow, or a driver too old for the shaders.
#pragma once
#include <string>

// "OpenGL <version>, renderer <renderer>" of the current context.
std::string gl_version_and_renderer();
// True when the renderer string names a software rasterizer (llvmpipe, softpipe, swrast).
bool gl_renderer_is_software(const char* renderer);
// True when a GL_VERSION string ("1.4 Mesa ...", "4.5 (Compatibility Profile) ...") is below 2.0.
bool gl_version_below_2(const char* version);
// The name of the first entry point that did not resolve, or null when all did.
const char* gl_first_missing_entry_point();
// After a failed intro_init, with the context still current: the line that
// says why, naming the missing entry point or the too-old version, or empty
// when the GL is not to blame.
std::string gl_failure_line();
// With the context current: the hint line for a software renderer, or empty.
std::string gl_software_hint();
