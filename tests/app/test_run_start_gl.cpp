// The run's start on a real GL context (offscreen) behind the fake display:
// a step that fails after the live folder is watched gives the watch back
// with the rest, and a run keeps nothing of an earlier one's tracks.
#include "app/run/presentation.h"
#include "app/workbench/live.h"
#include "camera/camera.h"
#include "demo/timeline.h"
#include "fixtures/process.h"
#include "platform/offscreen_gl.h"
#include "tests/app/fake_display.h"
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool refused_scale(double, int, int, std::string& error)
{
    error = "no framebuffer for this test";
    return false;
}

TEST(RunStartOnGl, AScaleThatCannotBeMadeAfterTheLiveFolderLeavesItUnwatched)
{
    std::string error;
    ASSERT_TRUE(offscreen_gl_init(160, 90, OffscreenFormat::rgba8, error)) << error;
    TempDir dir;
    Options options;
    options.mode = RunMode::window;
    options.live_dir = dir.path() + "/live";
    PresentationSteps steps = presentation_real_steps();
    steps.demo.scale_init = refused_scale;
    reset_fake_display();
    StreamCapture capture;
    EXPECT_EQ(run_presentation(options, fake_display(), steps), 1);
    const std::string err = capture.finish();
    EXPECT_NE(err.find("intro: --scale: no framebuffer for this test"), std::string::npos) << err;
    // The folder was made and watched before the scale failed.
    EXPECT_TRUE(std::filesystem::exists(options.live_dir + "/scene.frag")) << err;
    EXPECT_FALSE(live_watching());
    EXPECT_FALSE(fake.window_exists || fake.context_exists);
    offscreen_gl_end();
}

// A second run in the same process starts on the built-in tracks, not on
// those an earlier run's live folder put in use.
TEST(RunStartOnGl, TheDemoStartsOnTheBuiltInTracks)
{
    std::string error;
    ASSERT_TRUE(offscreen_gl_init(160, 90, OffscreenFormat::rgba8, error)) << error;
    std::vector<int8_t> other(sync_key_total, 7);
    timeline_set_keys(other.data());
    FreeCamera camera;
    ASSERT_TRUE(demo_ops().start(camera, error)) << error;
    EXPECT_TRUE(std::equal(sync_keys, sync_keys + sync_key_total, timeline_keys()));
    offscreen_gl_end();
}

}  // namespace
