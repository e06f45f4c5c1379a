/*
 * Turns the calling thread's last error code into one line of text, with the bare number where the
 * system has no message for it.
 */
#include "platform/windows/win32_error.h"

#include <windows.h>

#include <cstdio>

std::string win32_last_error()
{
    // Read before anything else, since a later system call may overwrite the code.
    const DWORD code = GetLastError();
    char text[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    // The system's texts end in a line break and often a full stop.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.' || text[n - 1] == ' '))
        text[--n] = '\0';
    // Room enough: at most 511 characters of text and 26 for the longest suffix.
    char line[600];
    if (n == 0)
        std::snprintf(line, sizeof line, "system error %lu", static_cast<unsigned long>(code));
    else
        std::snprintf(line, sizeof line, "%s (system error %lu)", text, static_cast<unsigned long>(code));
    return line;
}
