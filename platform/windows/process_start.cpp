#include "platform/process_start.h"

#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shellapi.h>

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

std::vector<std::string> process_arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(utf8_from_wide(std::wstring(wide[i])));
    LocalFree(wide);
    return args;
}
