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

std::string status(uint32_t position, uint32_t previous, float bar, int32_t key_index)
{
    char title[100];
    std::memset(title, 'x', sizeof title);
    format_status_line(title, position, previous, DemoFrame{bar, key_index});
    // The limit includes the terminator: nothing past it is written.
    EXPECT_EQ(title[status_line_limit], 'x');
    return title;
}

TEST(StatusLine, Table)
{
    char infinity[16];
    std::snprintf(infinity, sizeof infinity, "%.1f", std::numeric_limits<double>::infinity());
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
        // The position has not moved: the C library's infinity.
        {5000, 5000, 1.5f, 2, std::string(infinity) + " fps, bar: 1.5, ind: 3"},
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
