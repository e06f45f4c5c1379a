#include "platform/debugger.h"

#include <csignal>
#include <cstdio>
#include <cstring>

bool debugger_attached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    int tracer = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            std::sscanf(line + 10, "%d", &tracer);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

void debugger_break()
{
    // Without a tracer SIGTRAP would end the process with a core dump.
    if (debugger_attached())
        std::raise(SIGTRAP);
}
