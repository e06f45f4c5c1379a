/*
 * Sorts OpenGL renderer and version strings by plain text tests, and builds the slow-rendering
 * hint from the current context's renderer.
 */
#include "app/run/gl_report.h"

#include "demo/gl_program.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

bool gl_renderer_is_software(const char* renderer)
{
    if (!renderer)
        return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"})
        if (std::strstr(renderer, name))
            return true;
    return false;
}

bool gl_version_below_2(const char* version)
{
    if (!version)
        return true;
    char* end = nullptr;
    // Parsing stops at the dot: "1.4 Mesa" gives 1, so true; text with no leading number leaves
    // end at version, also true.
    long major = std::strtol(version, &end, 10);
    return end == version || major < 2;
}

std::string gl_software_hint()
{
    const char* renderer = gl_text(GL_RENDERER);
    // A null renderer leaves here too, so the concatenation below never gets one.
    if (!gl_renderer_is_software(renderer))
        return "";
    return std::string("intro: OpenGL renders in software here (") + renderer +
           "), so frames will be slow; --scale auto renders fewer pixels to hold 30 frames a second, "
           "and --capture OUT.mp4 renders every frame at full quality";
}
