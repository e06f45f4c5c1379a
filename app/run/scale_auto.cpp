/*
 * Runs the automatic render scale from state kept for the whole process: the first call sets up
 * framebuffer and controller, later calls pass the time to the controller and apply its scale when
 * it reports a change is due. A failed setup turns later calls into no-ops.
 */
#include "app/run/scale_auto.h"

#include "demo/constants.h"
#include "demo/render_scale.h"
#include "demo/scale_controller.h"
#include "platform/mono_clock.h"

#include <cstdio>
#include <cstring>

static struct {
    bool started;
    bool failed;
} scale_auto;

void scale_auto_frame(const Options& options, char* title, std::size_t title_size)
{
    if (!options.scale_auto || scale_auto.failed)
        return;
    if (!scale_auto.started) {
        scale_auto.started = true;
        if (!render_scale_init_adjustable(screen_width, screen_height)) {
            std::fprintf(stderr, "intro: --scale auto: rendering at full resolution\n");
            scale_auto.failed = true;
            return;
        }
        scale_controller_init(options.target_fps, mono_now_ns());
    } else if (scale_controller_frame(mono_now_ns())) {
        render_scale_set(scale_controller_scale());
    }
    std::size_t used = std::strlen(title);
    // Bounded by the space left, so a long title is cut but stays terminated.
    if (used < title_size)
        std::snprintf(title + used, title_size - used, ", scale: %.2f", scale_controller_scale());
}
