#include "platform/process_start.h"

#include <windows.h>

#include <cstdio>

// A GUI program starts without standard streams unless its starter handed it
// some (a pipe, a file, wine's terminal). Where none came but a console
// started it, --help and the error lines go to that console.
void process_start()
{
    const auto missing = [](DWORD which) {
        HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    const bool no_output = missing(STD_OUTPUT_HANDLE);
    const bool no_error = missing(STD_ERROR_HANDLE);
    if (!no_output && !no_error)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (no_output && std::freopen("CONOUT$", "w", stdout))
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (no_error && std::freopen("CONOUT$", "w", stderr))
        std::setvbuf(stderr, nullptr, _IONBF, 0);
}
