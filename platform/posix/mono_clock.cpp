/*
 * Gives the system's monotonic time as one nanosecond count.
 */
#include "platform/mono_clock.h"

#include <time.h>

uint64_t mono_now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widening before multiplying keeps a 32-bit tv_sec from overflowing.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
