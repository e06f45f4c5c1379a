#pragma once
// The presentation's fixed numbers, in one place. Everything else derives
// from these: the music's rate is the clock, the bar is the unit of the
// timeline, and the picture is made for one size.
#include "platform/audio_format.h"

#include <cstdint>

constexpr int32_t screen_width = 1280;               // the display mode and the window
constexpr int32_t screen_height = 720;
constexpr int32_t beats_per_minute = 144;
constexpr int32_t beats_per_bar = 4;
constexpr int32_t samples_per_bar = sample_rate * 60 / beats_per_minute * beats_per_bar;  // 73500
constexpr int32_t fade_end_bar = 98;                 // the master fade reaches 0 here
constexpr int64_t fade_end_samples = int64_t{fade_end_bar} * samples_per_bar;  // 7203000
static_assert(samples_per_bar == 73500, "a bar is 5/3 s at 144 BPM");
