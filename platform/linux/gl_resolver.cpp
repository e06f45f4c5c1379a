#include "platform/gl_resolver.h"

#include <EGL/egl.h>
#include <SDL.h>

// SDL's lookup answers for the context SDL made (GLX or EGL underneath);
// without SDL video the context is an EGL one of our own.
static GlProc platform_get_proc_address(const char* name)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext())
        return reinterpret_cast<GlProc>(SDL_GL_GetProcAddress(name));
    return reinterpret_cast<GlProc>(eglGetProcAddress(name));
}

const GlResolver& platform_gl_resolver()
{
    static const GlResolver resolver = {platform_get_proc_address};
    return resolver;
}
