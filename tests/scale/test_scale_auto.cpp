// --scale auto: the step from one second's frame rate to the next scale, the
// once-a-second rhythm, and the two options on the command line.
#include "app/options/options.h"
#include "demo/scale_controller.h"
#include "tests/support/parse_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(ScaleControllerNext, FollowsTheSquareOfTheScale)
{
    struct Case {
        double scale, fps, target, expected;
    } cases[] = {
        // At the target or up to a quarter above it: hold.
        {0.5, 30.0, 30.0, 0.5},
        {0.5, 37.5, 30.0, 0.5},
        // A quarter of the rate: half the side, aiming 10% above the target.
        {1.0, 7.5, 30.0, std::sqrt(0.25 / 1.1)},
        // Far too fast: at most double.
        {0.25, 300.0, 30.0, 0.5},
        {0.3, 60.0, 30.0, 0.3 * std::sqrt(2.0 / 1.1)},
        // Clamped to 1/16 and 1.
        {0.1, 0.5, 30.0, 1.0 / 16.0},
        {0.8, 100.0, 30.0, 1.0},
        // Another target.
        {1.0, 15.0, 60.0, std::sqrt(0.25 / 1.1)},
        // Nothing measured, or nonsense: keep the scale.
        {0.5, 0.0, 30.0, 0.5},
        {0.5, std::numeric_limits<double>::infinity(), 30.0, 0.5},
        {0.5, std::numeric_limits<double>::quiet_NaN(), 30.0, 0.5},
        {0.5, 20.0, 0.0, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(scale_controller_next(c.scale, c.fps, c.target), c.expected, 1e-12)
            << c.scale << " at " << c.fps << " fps for " << c.target;
}

TEST(ScaleController, ChangesAboutOnceASecond)
{
    const uint64_t ms = 1000000;
    scale_controller_init(30.0, 1000 * ms);
    EXPECT_EQ(scale_controller_scale(), 1.0);
    // Frames 200 ms apart: no change until the second is over.
    uint64_t now = 1000 * ms;
    for (int i = 0; i < 4; ++i) {
        now += 200 * ms;
        EXPECT_FALSE(scale_controller_frame(now)) << i;
    }
    now += 200 * ms;
    // Four frames counted in that second: 4 fps.
    EXPECT_TRUE(scale_controller_frame(now));
    double after_first = scale_controller_scale();
    EXPECT_NEAR(after_first, std::sqrt(4.0 / 30.0 / 1.1), 1e-9);
    // Then 33 frames in the next second at 30 ms: on target, held.
    for (int i = 0; i < 33; ++i) {
        now += 30 * ms;
        EXPECT_FALSE(scale_controller_frame(now)) << i;
    }
    now += 30 * ms;
    EXPECT_FALSE(scale_controller_frame(now));
    EXPECT_EQ(scale_controller_scale(), after_first);
}

struct OptionCase {
    std::vector<const char*> args;
    bool ok;
    bool scale_auto;
    double target_fps;
    const char* error;  // part of the message when !ok
};

TEST(ScaleAutoOptions, Parse)
{
    const OptionCase cases[] = {
        {{"--window", "--scale", "auto"}, true, true, 30.0, ""},
        {{"--scale", "auto"}, true, true, 30.0, ""},  // fullscreen too
        {{"--scale", "auto", "--target-fps", "24"}, true, true, 24.0, ""},
        {{"--window", "--scale", "0.5"}, true, false, 30.0, ""},
        {{"--target-fps", "24"}, false, false, 0, "--target-fps needs --scale auto"},
        {{"--scale", "auto", "--target-fps", "0"}, false, false, 0, "bad frame rate for --target-fps"},
        {{"--scale", "auto", "--target-fps", "x"}, false, false, 0, "bad frame rate for --target-fps"},
        {{"--scale", "auto", "--target-fps"}, false, false, 0, "needs a value"},
        {{"--capture", "out", "--scale", "auto"}, false, false, 0, "--scale auto is for the window"},
        {{"--window", "--scale", "automatic"}, false, false, 0, "bad factor for --scale"},
    };
    for (const OptionCase& c : cases) {
        const ParsedArgs parsed = parse_args(c.args);
        const Options& options = parsed.options;
        const std::string& error = parsed.error;
        const std::string& line = parsed.line;
        ASSERT_EQ(parsed.ok, c.ok) << line << error;
        if (c.ok) {
            EXPECT_EQ(options.scale_auto, c.scale_auto) << line;
            EXPECT_EQ(options.target_fps, c.target_fps) << line;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << line << ": " << error;
        }
    }
    // Never the default.
    Options options;
    std::string error;
    const char* plain[] = {"intro"};
    ASSERT_TRUE(parse_options(1, plain, options, error)) << error;
    EXPECT_FALSE(options.scale_auto);
    EXPECT_EQ(options.scale, 1.0);
}

}  // namespace
