// The monotonic clock the audio clock interpolates with.
#pragma once
#include <cstdint>

// Nanoseconds on a clock that never goes back (CLOCK_MONOTONIC).
uint64_t mono_now_ns();
