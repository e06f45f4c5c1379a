// The window's side of --scale auto: the render scale of each frame and the
// scale shown in the title.
#pragma once
#include "app/options/options.h"
#include "demo/intro.h"

#include <cstddef>

// What --scale auto keeps from one frame to the next: a run's own, made
// anew at each start (ScaleAuto{}), so that a second run in the same process
// sets its framebuffer up again.
struct ScaleAuto {
    bool started = false;  // the first frame has made the adjustable framebuffer
    bool failed = false;   // it could not: full resolution for the rest of the run
};

// Once per frame, before the pass, with the frame's title already formatted:
// without --scale auto, nothing. With it, the run's first call makes the
// adjustable framebuffer (on failure, a reason on standard error and full
// resolution from then on), and every call counts the frame, sets the scale
// for the next second when one has passed, and appends ", scale: S" to the
// title (within title_size bytes).
// The framebuffer is made through demo.scale_init_adjustable.
void scale_auto_frame(ScaleAuto& state, const DemoOps& demo, const Options& options, char* title,
                      std::size_t title_size);
