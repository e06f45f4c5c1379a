// The capture's fixed frame clock: how many frames and where each one falls.
#include "app/export/capture.h"

#include "demo/constants.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureClock, FrameCount)
{
    struct Case {
        double from, to, fps;
        int frames;
    } cases[] = {
        {65, 65, 60, 1},             // an empty span still gives the one frame
        {0, static_cast<double>(fade_end_samples) / sample_rate, 60, 9800},  // the whole timeline: 163 1/3 s
        {10, 11, 60, 60},
        {10, 11, 25, 25},
        {0, 1.0 / 120, 60, 1},       // half a frame rounds to 1
        {0, 0.02, 60, 1},            // 1.2 frames
        {0, 0.025, 60, 2},           // 1.5 frames round up
        {5, 6, 0.5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capture_frame_count(c.from, c.to, c.fps), c.frames) << c.from << " " << c.to << " " << c.fps;
}

TEST(CaptureClock, FramePositions)
{
    EXPECT_EQ(capture_frame_position(65, 60, 0), 2866500);
    EXPECT_EQ(capture_frame_position(0, 60, 0), 0);
    EXPECT_EQ(capture_frame_position(0, 60, 1), 735);
    EXPECT_EQ(capture_frame_position(0, 60, 60), 44100);
    // 1/30 s is 1470 samples; frame 1 at 30 fps from 1/3 s lands on 16170.
    EXPECT_EQ(capture_frame_position(1.0 / 3.0, 30, 1), 16170);
    // 44100 / 7 is not whole: rounded to the nearest sample.
    EXPECT_EQ(capture_frame_position(0, 7, 1), 6300);
    EXPECT_EQ(capture_frame_position(0, 7, 3), 18900);
    EXPECT_EQ(capture_frame_position(0, 13, 1), 3392);  // 3392.3
    EXPECT_EQ(capture_frame_position(0, 13, 2), 6785);  // 6784.6
}

}  // namespace
