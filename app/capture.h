// Frame capture: the presentation rendered offscreen on a fixed frame clock.
#pragma once
#include "app/options.h"

// Renders the frames of options to PNG files. Returns the process exit code.
int run_capture(const Options& options);
