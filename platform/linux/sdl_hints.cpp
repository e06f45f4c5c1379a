/*
 * Gives SDL a comma-separated list of its built-in video drivers without wayland, unless the
 * environment already picks a driver or holds an absolute Wayland path.
 */
#include "platform/linux/sdl_hints.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

void sdl_skip_unreachable_wayland()
{
    // Even an empty value counts as set.
    if (std::getenv("SDL_VIDEODRIVER"))
        return;
    // libwayland-client's own rule: a relative socket name needs an absolute
    // runtime directory.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    // One absolute path is enough; an empty value counts as none.
    if ((runtime && runtime[0] == '/') || (display && display[0] == '/'))
        return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "wayland") == 0)
            continue;
        if (!drivers.empty())
            drivers += ',';
        drivers += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}
