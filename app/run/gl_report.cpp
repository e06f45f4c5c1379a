#include "app/run/gl_report.h"

#include "demo/gl_program.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

static const char* gl_text(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "(unknown)";
}

std::string gl_version_and_renderer()
{
    return std::string("OpenGL ") + gl_text(GL_VERSION) + ", renderer " + gl_text(GL_RENDERER);
}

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
    long major = std::strtol(version, &end, 10);
    return end == version || major < 2;
}

const char* gl_first_missing_entry_point()
{
    for (int i = 0; i < gl_entry_point_count; ++i)
        if (!gl_entry_points.entry[i])
            return gl_entry_point_names[i];
    return nullptr;
}

std::string gl_failure_line()
{
    const char* version = gl_text(GL_VERSION);
    std::string found = gl_version_and_renderer();
    if (const char* missing = gl_first_missing_entry_point())
        return std::string("intro: the OpenGL driver does not offer ") + missing + "; found " + found +
               " (the presentation needs OpenGL 2.0)";
    if (gl_version_below_2(version))
        return "intro: the presentation needs OpenGL 2.0; found " + found;
    return "";
}

std::string gl_software_hint()
{
    const char* renderer = gl_text(GL_RENDERER);
    if (!gl_renderer_is_software(renderer))
        return "";
    return std::string("intro: OpenGL renders in software here (") + renderer +
           "), so frames will be slow; --scale auto renders fewer pixels to hold 30 frames a second, "
           "and --capture OUT.mp4 renders every frame at full quality";
}
