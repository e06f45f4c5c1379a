#include "platform/process_start.h"

#include "platform/linux/sdl_hints.h"

// SDL is told to skip a Wayland display it cannot reach, before it looks.
void process_start()
{
    sdl_skip_unreachable_wayland();
}

std::vector<std::string> process_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}
