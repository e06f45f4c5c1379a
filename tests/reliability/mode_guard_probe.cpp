// A process that switches the display to 1280x720 through the platform's display
// and then ends in the way named on its command line, so a test can see the
// desktop's mode come back on every way out.
// Usage: mode_guard_probe return|exit|guard_exit|terminate|segv|abort|hangup
#include "platform/exit_guard.h"
#include "platform/display.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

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
    bool mode_missing = false;
    std::string error;
    if (!platform_display().change_mode(1280, 720, 32, mode_missing, error)) {
        std::fprintf(stderr, "mode_guard_probe: %s\n", error.c_str());
        return mode_missing ? 4 : 5;
    }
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
