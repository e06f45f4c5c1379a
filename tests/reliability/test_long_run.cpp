// The long run: intro_do over the whole timeline and past the end of the fade
// at 60 frames per second of song time, with random jumps back and forth and
// the free camera flown by random keys, rendered at a tiny offscreen size.
// Nothing that is not finite may reach the scene parameter block, the slide
// index stays in range, and memory stays flat.
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "demo/scene_params.h"
#include "demo/text_slides.h"
#include "demo/timeline.h"
#include "platform/key_codes.h"
#include "platform/offscreen_gl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

// The reason of the latest start step that failed.
static std::string failure_reason;

namespace {

// Resident memory of this process in kilobytes.
long resident_kb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(LongRun, WholeTimelineWithJumpsAndAFreeCameraStaysFiniteAndFlat)
{
    std::string error;
    ASSERT_TRUE(offscreen_gl_init(16, 9, OffscreenFormat::rgba8, error)) << error;
    FreeCamera camera;
    ASSERT_TRUE(demo_start(camera, failure_reason));

    const uint32_t keys_flown[] = {key_arrow_up, key_arrow_down, key_arrow_left, key_arrow_right, key_space,
                                   key_backspace, key_control, key_f1, key_f2};
    InputFrame input{};
    std::mt19937 random(20260);
    const int32_t step = sample_rate / 60;
    const int32_t end = static_cast<int32_t>(fade_end_samples) + 10 * sample_rate;
    std::uniform_int_distribution<int32_t> anywhere(0, end);

    long memory_at_start = 0;
    int frames = 0, jumps = 0;
    int32_t position = 0;
    for (int32_t walked = 0; walked <= end; walked += step) {
        // Mostly the song's own course; now and then a jump anywhere and back.
        bool jump = random() % 97 == 0;
        position = jump ? anywhere(random) : walked;
        jumps += jump;
        input_frame_begin(input);
        if (random() % 30 == 0)
            for (uint32_t key : keys_flown) {
                if (random() % 3 == 0)
                    input_key_down(input, key, key_held(input.keys, key));
                else
                    input_key_up(input, key);
            }

        const DemoFrame frame = intro_do(position, camera);
        camera_keys(camera, input.keys);
        ++frames;

        const float* floats = scene_params_floats(intro_scene());
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(std::isfinite(floats[i])) << "v[" << i / 4 << "]." << "xyzw"[i % 4] << " at position "
                                                  << position << " after " << frames << " frames";
        for (float f : {camera.eye.x, camera.eye.y, camera.eye.z, camera.target.x, camera.target.y, camera.target.z})
            ASSERT_TRUE(std::isfinite(f)) << "the camera at position " << position << " after " << frames << " frames";
        int slide = slide_index(frame.bar);
        ASSERT_GE(slide, 0) << position;
        ASSERT_LT(slide, slide_count) << position;
        // Taken once the first frames have settled what the driver keeps.
        if (frames == 600) {
            offscreen_gl_finish();
            memory_at_start = resident_kb();
        }
    }
    offscreen_gl_finish();
    long memory_at_end = resident_kb();
    std::printf("long run: %d frames, %d jumps, resident memory %ld kB after 600 frames, %ld kB at the end\n",
                frames, jumps, memory_at_start, memory_at_end);
    EXPECT_GT(jumps, 50);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory in its quarantine (up to 256 MB), so
    // the resident size grows by design; LeakSanitizer checks for leaks there.
#else
    EXPECT_LT(memory_at_end - memory_at_start, 4096) << "memory grew by more than 4 MB";
#endif
    // The context lives until the process ends: Mesa's teardown, which
    // unloads the driver, leaves two 56-byte blocks whose stack no leak
    // suppression can name once the driver is gone.
}

}  // namespace
