// What the presentation says about the OpenGL it found: a software renderer
// that will be slow, or a driver too old for the shaders.
#pragma once
#include <string>

// True when the renderer string names a software rasterizer (llvmpipe, softpipe, swrast).
bool gl_renderer_is_software(const char* renderer);
// True when a GL_VERSION string ("1.4 Mesa ...", "4.5 (Compatibility Profile) ...") is below 2.0.
bool gl_version_below_2(const char* version);
// With the context current: the hint line for a software renderer, or empty.
std::string gl_software_hint();
