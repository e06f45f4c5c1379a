// The status line that the frame loop puts into the window title.
#pragma once
#include <cstddef>
#include <cstdint>

struct DemoFrame;

// The longest status line, its terminating zero included; longer text is cut.
constexpr size_t status_line_limit = 50;

// What the title's frame rate is read from: the music position of this frame
// and the previous one, whether the player is paused, and the time between
// the two frames on the monotonic clock.
struct FrameClock {
    uint32_t position = 0;
    uint32_t previous_position = 0;
    bool paused = false;
    uint64_t frame_ns = 0;  // 0 when not known (the first frame)
};

// The frame rate the title shows. While the position runs, 44100 / (position -
// previous_position), the difference taken unsigned in 32 bits. While paused,
// or when the position has not moved since the previous frame (a clock that
// moves in coarse steps), the rate at which frames are drawn, 1e9 / frame_ns;
// 0 when that is not known either.
double status_frame_rate(const FrameClock& clock);

// "%.1f fps, bar: %.1f, ind: %d" into title (at least status_line_limit
// bytes): the frame rate, and the bar and the key index plus 1 of the frame
// drawn before.
void format_status_line(char* title, double fps, const DemoFrame& drawn);
