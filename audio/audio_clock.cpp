#include "audio/audio_clock.h"

#include <algorithm>
#include <cmath>

static const double frame_rate = 44100.0;
// How fast the smoothed clock follows the estimate: an error is halved in
// about 0.35 s, slow enough to flatten the pull jitter (one device buffer,
// about 23 ms) into well under a millisecond.
static const double follow_seconds = 0.5;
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
        if (std::fabs(error) > snap_frames)
            next = estimate;
        else
            next = predicted + error * std::min(1.0, dt / follow_seconds);
    }
    if (estimate >= total)
        next = total; // played out: exact, and held
    next = std::min(next, static_cast<double>(clock->pulled_frames));
    next = std::clamp(next, clock->position, total);
    clock->position = next;
    clock->position_ns = now_ns;
    return static_cast<uint64_t>(next);
}
