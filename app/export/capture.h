// Frame capture: the presentation rendered offscreen on a fixed frame clock.
#pragma once
#include "app/options/options.h"

#include <cstdint>

// Renders the frames of options to PNG files or a video. Returns the process
// exit code: 0; 1 for a failure; 2 for a song a video cannot be made without,
// more chunks than the span has frames, or a --live folder whose program or
// tracks do not read or build. SIGINT and SIGTERM meanwhile end
// the process with 1, SIGHUP by itself, each after removing the unfinished
// video or frame.
int run_capture(const Options& options);

// max(1, round((to - from) * fps)).
int capture_frame_count(double from_seconds, double to_seconds, double fps);
// Frame k's position in samples: round((from + k / fps) * sample_rate); k = frames
// gives the end of the span.
int32_t capture_frame_position(double from_seconds, double fps, int k);
