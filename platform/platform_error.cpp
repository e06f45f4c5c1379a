/*
 * Formats each failure's reason into one fixed buffer, so a pointer returned earlier shows the
 * newest text, not a saved copy.
 */
#include "platform/platform_error.h"

#include <cstdarg>
#include <cstdio>

static thread_local char last_error[512];

int platform_fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(last_error, sizeof last_error, format, args);
    va_end(args);
    return 0;
}

const char* platform_error()
{
    return last_error;
}

void platform_clear_error()
{
    last_error[0] = '\0';
}
