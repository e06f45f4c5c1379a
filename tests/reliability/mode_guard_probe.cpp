// A process that switches the display to 1280x720 through the window services
// and then ends in the way named on its command line, so a test can see the
// desktop's mode come back on every way out.
// Usage: mode_guard_probe return|exit|guard_exit|terminate|segv|abort|hangup
#include "platform/exit_guard.h"
#include "platform/window_api.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

intptr_t procedure(WindowHandle, MessageKind, uint32_t, int32_t)
{
    return 0;
}

[[noreturn]] void throw_out()
{
    throw std::runtime_error("nobody catches this");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const char* way = argv[1];
    WindowClass wc = {};
    wc.procedure = procedure;
    wc.name = "probe";
    if (!window_api.register_class(wc))
        return 4;
    const DisplayMode mode = {display_field_bits_per_pixel | display_field_width | display_field_height, 32, 1280,
                              720};
    if (window_api.change_display_mode(&mode, display_change_fullscreen) != display_change_successful)
        return 5;
    std::printf("switched\n");
    std::fflush(stdout);
    if (std::strcmp(way, "return") == 0)
        return 0;
    if (std::strcmp(way, "exit") == 0)
        std::exit(1);
    if (std::strcmp(way, "guard_exit") == 0)
        exit_guard_exit(3);
    if (std::strcmp(way, "terminate") == 0)
        throw_out();
    if (std::strcmp(way, "segv") == 0)
        std::raise(SIGSEGV);
    if (std::strcmp(way, "abort") == 0)
        std::abort();
    if (std::strcmp(way, "hangup") == 0)
        std::raise(SIGHUP);
    return 6;
}
