#include "app/run/status_line.h"

#include "demo/constants.h"
#include "demo/intro.h"

#include <cstdio>

void format_status_line(char* title, uint32_t position, uint32_t previous_position, const DemoFrame& drawn)
{
    uint32_t step = position - previous_position;
    double fps = sample_rate / static_cast<double>(step);
    std::snprintf(title, status_line_limit, "%.1f fps, bar: %.1f, ind: %d", fps, static_cast<double>(drawn.bar),
                  static_cast<int32_t>(static_cast<uint32_t>(drawn.key_index) + 1u));
}
