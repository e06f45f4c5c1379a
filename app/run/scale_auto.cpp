/*
 * Adjusts the render scale while the presentation runs: the first call makes the framebuffer and
 * starts the controller, and later calls pass it the time and apply its scale whenever it reports
 * a change.
 */
#include "app/run/scale_auto.h"

#include "demo/constants.h"
#include "demo/render_scale.h"
#include "demo/scale_controller.h"
#include "platform/mono_clock.h"

#include <cstdio>
#include <cstring>
#include <string>

void scale_auto_frame(ScaleAuto& state, const DemoOps& demo, const Options& options, char* title,
                      std::size_t title_size)
{
    if (!options.scale_auto || state.failed)
        return;
    if (!state.started) {
        state.started = true;
        std::string error;
        if (!demo.scale_init_adjustable(screen_width, screen_height, error)) {
            std::fprintf(stderr, "intro: --scale: %s\nintro: --scale auto: rendering at full resolution\n",
                         error.c_str());
            state.failed = true;
            return;
        }
        // The clock is read after the framebuffer is made, so that set-up time is not counted as
        // frame time.
        scale_controller_init(options.target_fps, mono_now_ns());
    } else if (scale_controller_frame(mono_now_ns())) {
        render_scale_set(scale_controller_scale());
    }
    std::size_t used = std::strlen(title);
    // The subtraction is unsigned and would wrap if used were larger than title_size; a suffix
    // that does not fit is cut.
    if (used < title_size)
        std::snprintf(title + used, title_size - used, ", scale: %.2f", scale_controller_scale());
}
