#include "app/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct OptionCase {
    std::vector<const char*> args;  // without the program name
    int ok;
    RunMode mode;
    double from, to, fps;
    const char* error_part;
};

TEST(Options, Table)
{
    const OptionCase cases[] = {
        {{}, 1, RunMode::fullscreen, 0, 0, 60, ""},
        {{"--window"}, 1, RunMode::window, 0, 0, 60, ""},
        {{"--help"}, 1, RunMode::help, 0, 0, 60, ""},
        {{"--window", "-h"}, 1, RunMode::help, 0, 0, 60, ""},
        {{"--capture", "out", "--from", "65", "--to", "65"}, 1, RunMode::capture, 65, 65, 60, ""},
        {{"--capture", "out", "--from", "b39", "--to", "b40", "--fps", "30"}, 1, RunMode::capture, 65, 40 * 5 / 3.0, 30, ""},
        {{"--capture", "out", "--fps", "0"}, 0, RunMode::capture, 0, 0, 0, "bad frame rate"},
        {{"--capture", "out", "--from", "x"}, 0, RunMode::capture, 0, 0, 0, "bad time for --from"},
        {{"--capture", "out", "--from", "-1"}, 0, RunMode::capture, 0, 0, 0, "bad time"},
        {{"--capture", "out", "--to", "nan"}, 0, RunMode::capture, 0, 0, 0, "bad time"},
        {{"--capture", "out", "--from", "10", "--to", "5"}, 0, RunMode::capture, 0, 0, 0, "before --from"},
        {{"--capture"}, 0, RunMode::capture, 0, 0, 0, "needs a value"},
        {{"--from", "3"}, 0, RunMode::capture, 0, 0, 0, "need --capture"},
        {{"--capture", "d", "--window"}, 0, RunMode::capture, 0, 0, 0, "cannot be combined"},
        {{"--bogus"}, 0, RunMode::capture, 0, 0, 0, "unknown option: --bogus"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"intro"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Options options;
        std::string error;
        int ok = parse_options(static_cast<int>(argv.size()), argv.data(), options, error);
        std::string joined;
        for (const char* a : c.args)
            joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        ASSERT_EQ(ok, c.ok) << error;
        if (ok) {
            EXPECT_EQ(options.mode, c.mode);
            EXPECT_DOUBLE_EQ(options.from_seconds, c.from);
            if (options.has_to) {
                EXPECT_DOUBLE_EQ(options.to_seconds, c.to);
            }
            EXPECT_DOUBLE_EQ(options.fps, c.fps);
        } else {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
    }
}

TEST(Options, BarsAreExactSeconds)
{
    double seconds = 0.0;
    ASSERT_TRUE(parse_time_value("b39", seconds));
    // 39 bars at 144 BPM is 65 s, position 2 866 500.
    EXPECT_EQ(std::llround(seconds * 44100.0), 2866500);
    EXPECT_FALSE(parse_time_value("b", seconds));
    EXPECT_FALSE(parse_time_value("", seconds));
    EXPECT_FALSE(parse_time_value("12s", seconds));
}

}  // namespace
