// Holding a frame rate by the render scale (--scale auto): about once a
// second the scale is set anew from the frame rate measured over that second.
#pragma once
#include <cstdint>

constexpr double scale_auto_lowest = 1.0 / 16.0;
constexpr double scale_auto_highest = 1.0;
constexpr double scale_auto_default_fps = 30.0;

// The scale for the next second, from the one in use and the frame rate it
// gave: a frame's work goes with its pixels, the square of the scale. Holds
// while the rate is from the target to a quarter above it; otherwise aims a
// little above the target, at most doubling per step, within the lowest and
// highest scale. A rate that is not a positive number keeps the scale.
double scale_controller_next(double scale, double measured_fps, double target_fps);

// Starts at the highest scale, with the first second from now_ns.
void scale_controller_init(double target_fps, uint64_t now_ns);
// Counts a frame begun at now_ns. When a second or more has passed since the
// last change of second, sets the scale for the next one from the frames
// counted; true when the scale changed.
bool scale_controller_frame(uint64_t now_ns);
// The scale in use.
double scale_controller_scale();
