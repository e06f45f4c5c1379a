/*
 * Turns the system's performance counter into nanoseconds that never run backwards, counted from
 * an unspecified start.
 */
#include "platform/mono_clock.h"

#include <windows.h>

uint64_t mono_now_ns()
{
    // The frequency is fixed while the system runs, so one query serves later calls.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    const uint64_t per_second = static_cast<uint64_t>(frequency.QuadPart);
    // Whole seconds and the rest apart: ticks times 10^9 would overflow.
    return ticks / per_second * 1000000000ull + ticks % per_second * 1000000000ull / per_second;
}
