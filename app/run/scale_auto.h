// The window's side of --scale auto: the render scale of each frame and the
// scale shown in the title.
#pragma once
#include "app/options/options.h"

#include <cstddef>

// Once per frame, before the pass, with the frame's title already formatted:
// without --scale auto, nothing. With it, the first call makes the adjustable
// framebuffer (on failure, a reason on standard error and full resolution
// from then on), and every call counts the frame, sets the scale for the next
// second when one has passed, and appends ", scale: S" to the title (within
// title_size bytes).
void scale_auto_frame(const Options& options, char* title, std::size_t title_size);
