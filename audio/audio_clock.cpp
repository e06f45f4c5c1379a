#include "audio/audio_clock.h"

#include "platform/audio_format.h"

#include <algorithm>
#include <cmath>

static const double frame_rate = sample_rate;
// How fast the smoothed clock follows the estimate. The error of a single
// read is mostly pull jitter (a device buffer, about 23 ms, arriving early or
// late) and averages out, so it is followed slowly, which flattens it to well
// under a millisecond; an error that persists for a quarter of a second (a
// start-up stall, a drifting device) is taken up in a few tenths of a second.
static const double follow_seconds = 1.5;
static const double catch_up_seconds = 0.3;
static const double small_error_frames = 0.002 * frame_rate;
// Beyond this error the estimate is trusted at once (a start-up stall, a
// suspended machine): following slowly would leave the picture off for seconds.
static const double snap_frames = 0.25 * frame_rate;

void audio_clock_reset(AudioClock* clock, uint64_t total_frames, uint32_t latency_frames)
{
    *clock = AudioClock{};
    clock->total_frames = total_frames;
    clock->latency_frames = latency_frames;
}

void audio_clock_pulled(AudioClock* clock, uint64_t now_ns, uint64_t pulled_frames)
{
    clock->started = 1;
    clock->pulled_frames = pulled_frames;
    clock->last_pull_ns = now_ns;
}

double audio_clock_estimate(const AudioClock* clock, uint64_t now_ns)
{
    if (!clock->started)
        return 0.0;
    double since = now_ns > clock->last_pull_ns ? static_cast<double>(now_ns - clock->last_pull_ns) * 1e-9 : 0.0;
    // The pull's own frames play only after the latency has drained; what was
    // handed before keeps playing at the frame rate meanwhile.
    double estimate = static_cast<double>(clock->pulled_frames) - clock->latency_frames + since * frame_rate;
    double ceiling = static_cast<double>(std::min(clock->pulled_frames, clock->total_frames));
    return std::clamp(estimate, 0.0, ceiling);
}

uint64_t audio_clock_read(AudioClock* clock, uint64_t now_ns)
{
    if (!clock->started)
        return 0;
    double total = static_cast<double>(clock->total_frames);
    double estimate = std::max(audio_clock_estimate(clock, now_ns), clock->last_estimate);
    clock->last_estimate = estimate;
    double next;
    if (!clock->have_reading || clock->latency_frames == 0) {
        // Without latency the pulls are the clock itself, taken in real time.
        next = estimate;
        clock->have_reading = 1;
    } else {
        double dt = now_ns > clock->position_ns ? static_cast<double>(now_ns - clock->position_ns) * 1e-9 : 0.0;
        double predicted = clock->position + dt * frame_rate;
        double error = estimate - predicted;
        if (std::fabs(error) > snap_frames) {
            next = estimate;
            clock->mean_error = 0.0;
        } else {
            clock->mean_error += (error - clock->mean_error) * std::min(1.0, dt / 0.25);
            double follow = std::fabs(clock->mean_error) > small_error_frames ? catch_up_seconds : follow_seconds;
            next = predicted + error * std::min(1.0, dt / follow);
        }
    }
    if (estimate >= total)
        next = total; // played out: exact, and held
    next = std::min(next, static_cast<double>(clock->pulled_frames));
    next = std::clamp(next, clock->position, total);
    clock->position = next;
    clock->position_ns = now_ns;
    return static_cast<uint64_t>(next);
}

uint64_t audio_clock_counted(AudioClock* clock, uint64_t played_frames)
{
    double at = static_cast<double>(std::min(played_frames, clock->total_frames));
    clock->started = 1;
    clock->position = std::max(clock->position, at);
    return static_cast<uint64_t>(clock->position);
}
