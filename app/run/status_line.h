// The status line that the frame loop puts into the window title.
#pragma once
#include <cstddef>
#include <cstdint>

struct DemoFrame;

// The longest status line, its terminating zero included; longer text is cut.
constexpr size_t status_line_limit = 50;

// "%.1f fps, bar: %.1f, ind: %d" into title (at least status_line_limit
// bytes): the frame rate 44100 / (position - previous_position), the
// difference taken unsigned in 32 bits (equal positions give an infinite
// rate), and the bar and the key index plus 1 of the frame drawn before.
void format_status_line(char* title, uint32_t position, uint32_t previous_position, const DemoFrame& drawn);
