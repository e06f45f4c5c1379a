#include "platform/process_start.h"

#include "platform/linux/sdl_hints.h"

void process_start()
{
    sdl_skip_unreachable_wayland();
}
