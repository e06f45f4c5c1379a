/*
 * Derives a frame rate from music position or elapsed time and formats the title text.
 */
#include "app/run/status_line.h"

#include "demo/constants.h"
#include "demo/intro.h"

#include <cstdio>

double status_frame_rate(const FrameClock& clock)
{
    // Unsigned, so a seek back from 88200 to 44100 gives 4294923196 and a rate near 0.
    const uint32_t step = clock.position - clock.previous_position;
    if (!clock.paused && step != 0)
        return sample_rate / static_cast<double>(step);
    return clock.frame_ns > 0 ? 1e9 / static_cast<double>(clock.frame_ns) : 0.0;
}

void format_status_line(char* title, double fps, const DemoFrame& drawn)
{
    std::snprintf(title, status_line_limit, "%.1f fps, bar: %.1f, ind: %d", fps, static_cast<double>(drawn.bar),
                  static_cast<int32_t>(static_cast<uint32_t>(drawn.key_index) + 1u));
}
