/*
 * Steers the render scale towards a target frame rate, with one static record as its only state.
 * scale_controller_init fills the record; scale_controller_frame then counts frames and, once a
 * second is over, asks scale_controller_next for a new scale. Callers read the result with
 * scale_controller_scale.
 */
#include "demo/scale_controller.h"

#include <algorithm>
#include <cmath>

static const uint64_t ns_per_second = 1000000000;
// Aiming this much above the target keeps the rate above it when the load
// of the machine or the picture grows a little.
static const double headroom = 1.1;

static struct {
    double target_fps;
    double scale;
    uint64_t second_start_ns;
    int frames;
} controller;

double scale_controller_next(double scale, double measured_fps, double target_fps)
{
    // Written as negations so that NaN is caught too.
    if (!(measured_fps > 0.0) || !std::isfinite(measured_fps) || !(target_fps > 0.0))
        return scale;
    double ratio = measured_fps / target_fps;
    if (ratio >= 1.0 && ratio <= 1.25)
        return scale;
    // At 8.25 fps against 30 the ratio is 0.275; divided by 1.1 it gives 0.25, whose root halves
    // the scale.
    double next = scale * std::min(2.0, std::sqrt(ratio / headroom));
    return std::clamp(next, scale_auto_lowest, scale_auto_highest);
}

void scale_controller_init(double target_fps, uint64_t now_ns)
{
    controller = {target_fps, scale_auto_highest, now_ns, 0};
}

bool scale_controller_frame(uint64_t now_ns)
{
    if (now_ns < controller.second_start_ns + ns_per_second) {
        ++controller.frames;
        return false;
    }
    double seconds = static_cast<double>(now_ns - controller.second_start_ns) / static_cast<double>(ns_per_second);
    double next = scale_controller_next(controller.scale, controller.frames / seconds, controller.target_fps);
    controller.second_start_ns = now_ns;
    // The frame that closes a second counts as the first of the next.
    controller.frames = 1;
    if (next == controller.scale)
        return false;
    controller.scale = next;
    return true;
}

double scale_controller_scale()
{
    return controller.scale;
}
