#include "platform/gl_resolver.h"

#include <windows.h>

// wglGetProcAddress answers for the entry points past OpenGL 1.1 of the
// current context; the 1.1 ones are opengl32.dll's own exports, for which it
// answers null (or, on some drivers, a small bogus value).
static GlProc platform_get_proc_address(const char* name)
{
    PROC proc = wglGetProcAddress(name);
    const auto value = reinterpret_cast<intptr_t>(proc);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
        HMODULE opengl = GetModuleHandleA("opengl32.dll");
        proc = opengl ? GetProcAddress(opengl, name) : nullptr;
    }
    return reinterpret_cast<GlProc>(proc);
}

const GlResolver& platform_gl_resolver()
{
    static const GlResolver resolver = {platform_get_proc_address};
    return resolver;
}
