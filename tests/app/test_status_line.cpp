// The title's status line.
#include "app/run/status_line.h"
#include "demo/intro.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The title of a playing run whose frames came frame_ns apart.
std::string status(uint32_t position, uint32_t previous, float bar, int32_t key_index, uint64_t frame_ns = 0,
                   bool paused = false)
{
    char title[100];
    std::memset(title, 'x', sizeof title);
    FrameClock clock;
    clock.position = position;
    clock.previous_position = previous;
    clock.paused = paused;
    clock.frame_ns = frame_ns;
    format_status_line(title, status_frame_rate(clock), DemoFrame{bar, key_index});
    // The limit includes the terminator: nothing past it is written.
    EXPECT_EQ(title[status_line_limit], 'x');
    return title;
}

TEST(StatusLine, Table)
{
    struct Case {
        uint32_t position, previous;
        float bar;
        int32_t key_index;
        std::string expected;
    } cases[] = {
        // First frame: nothing from a previous frame yet, 44100 / the first position.
        {4410, 0, 0.0f, 0, "10.0 fps, bar: 0.0, ind: 1"},
        {735, 0, 0.0f, 0, "60.0 fps, bar: 0.0, ind: 1"},
        {2866500 + 735, 2866500, 39.0f, 13, "60.0 fps, bar: 39.0, ind: 14"},
        {1470, 0, 2.25f, 1, "30.0 fps, bar: 2.2, ind: 2"},  // 2.25 prints as the C library rounds it
        // Backwards: a huge unsigned step, a rate near 0.
        {100, 200, 0.0f, 0, "0.0 fps, bar: 0.0, ind: 1"},
        // Across the 32-bit wrap the step stays small.
        {100, 0xFFFFFFFFu - 634, 0.0f, 0, "60.0 fps, bar: 0.0, ind: 1"},
        {44100, 0, 0.0f, -1, "1.0 fps, bar: 0.0, ind: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(status(c.position, c.previous, c.bar, c.key_index), c.expected);
    }
}

// While paused, or when the clock did not move since the last frame, the
// rate is that of the frames drawn, never one derived from the position.
TEST(StatusLine, AStillClockShowsTheRateFramesAreDrawnAt)
{
    const struct Case {
        uint32_t position, previous;
        uint64_t frame_ns;
        bool paused;
        const char* expected;
        const char* what;
    } cases[] = {
        {5000, 5000, 500000000, false, "2.0 fps, bar: 1.5, ind: 3", "a clock that did not move, frames 0.5 s apart"},
        {5000, 5000, 16666667, true, "60.0 fps, bar: 1.5, ind: 3", "paused, frames at 60 a second"},
        // A seek while paused moves the position: that is no frame rate.
        {5000, 4998, 1428571429, true, "0.7 fps, bar: 1.5, ind: 3", "paused, after a seek of two samples"},
        {5000, 5000, 0, true, "0.0 fps, bar: 1.5, ind: 3", "paused on the first frame: nothing is known yet"},
        // A clock of 128-sample steps standing still between two of them.
        {5128, 5128, 8000000, false, "125.0 fps, bar: 1.5, ind: 3", "a coarse clock between its steps"},
        // It ran: the position says the rate, whatever the wall clock.
        {5735, 5000, 500000000, false, "60.0 fps, bar: 1.5, ind: 3", "a running clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(status(c.position, c.previous, 1.5f, 2, c.frame_ns, c.paused), c.expected);
    }
}

TEST(StatusLine, LongerTextIsCutTo49Characters)
{
    char full[200];
    std::snprintf(full, sizeof full, "%.1f fps, bar: %.1f, ind: %d", 44100.0, static_cast<double>(FLT_MAX),
                  2147483647);
    ASSERT_GT(std::strlen(full), 49u);
    std::string cut = status(1, 0, FLT_MAX, 2147483646);
    EXPECT_EQ(cut.size(), 49u);
    EXPECT_EQ(cut, std::string(full, 49));
}

TEST(StatusLine, LargestKeyIndexWrapsInsteadOfOverflowing)
{
    EXPECT_EQ(status(735, 0, 0.0f, 2147483647), "60.0 fps, bar: 0.0, ind: -2147483648");
}

}  // namespace
