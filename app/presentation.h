// Start-up, frame loop and teardown of the presentation.
#pragma once

#include "app/options.h"

// RunMode::fullscreen: the display switches to 1280x720 (no arguments);
// RunMode::window: a 1280x720 window on the desktop as it is. Returns the
// process exit code.
int run_presentation(const Options& options);
