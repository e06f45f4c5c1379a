// The live folder: the fragment program and the tracks read from files,
// taken in when they are written, kept out when they do not build or read,
// and the free-flight eye written back into the tracks.
#include "app/workbench/live.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "demo/scene_params.h"
#include "demo/timeline.h"
#include "demo/track_table.h"
#include "fixtures/process.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"
#include "tests/live/draw_frame.h"
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int width = 160, height = 90;
// Bar 39: the title shows key index 15.
const int32_t bar_39 = 39 * samples_per_bar;

const char* const red_program = "uniform vec4 v[10];\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

void write(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class Live : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(offscreen_gl_init(width, height, OffscreenFormat::rgba8, error)) << error;
        ASSERT_TRUE(demo_start(frame_camera));
        ASSERT_EQ(render_scale_init(1.0, width, height), 1);
        ASSERT_TRUE(live_start(folder, error)) << error;
    }
    void TearDown() override
    {
        live_end();
        timeline_set_keys(sync_keys);
        offscreen_gl_end();
    }

    std::vector<unsigned char> draw(int32_t position) { return draw_frame(width, height, position); }
    // The frame loop's step until the condition holds, with a deadline.
    bool frames_until(const std::function<bool()>& done)
    {
        return wait_until(
            [&] {
                std::strcpy(title, "bar: 39.0");
                taken += live_frame(title, sizeof title);
                return done();
            },
            30);
    }

    TempDir dir;
    std::string folder = dir.file("live");  // made by the start
    std::string frag = folder + "/scene.frag";
    std::string tracks = folder + "/tracks.txt";
    char title[100] = {};
    int taken = 0;
};

TEST_F(Live, TheFilesAreWrittenFromTheBuiltInOnesAndReadBack)
{
    EXPECT_EQ(read_file(frag), fragment_text);
    EXPECT_EQ(read_file(tracks), track_table_format(sync_keys));
    int8_t keys[sync_key_total];
    std::string error;
    ASSERT_EQ(track_table_parse(read_file(tracks), keys, error), 1) << error;
    EXPECT_EQ(std::memcmp(keys, sync_keys, sizeof keys), 0);
    EXPECT_EQ(live_has_error(), 0);
}

TEST_F(Live, AWriteIsTakenInAndChangesTheFrame)
{
    const auto before = draw(bar_39);
    // The eye keys around bar 39 moved: the scripted camera follows the table.
    std::string table = read_file(tracks);
    int8_t keys[sync_key_total];
    std::string error;
    ASSERT_EQ(track_table_parse(table, keys, error), 1) << error;
    for (int i = 14; i < 18; ++i)
        keys[eye_y_track * sync_track_keys + i] = 40;
    write(tracks, track_table_format(keys));
    ASSERT_TRUE(frames_until([&] { return sync_key(eye_y_track, 15) == 40; }));
    const auto moved = draw(bar_39);
    EXPECT_NE(moved, before);
    EXPECT_EQ(std::string(title), "bar: 39.0");

    write(frag, red_program);
    ASSERT_TRUE(frames_until([&] { return taken >= 2; }));
    const auto red = draw(bar_39);
    for (std::size_t i = 0; i < red.size(); i += 3)
        ASSERT_EQ((std::vector<int>{red[i], red[i + 1], red[i + 2]}), (std::vector<int>{255, 0, 0})) << i / 3;
    EXPECT_EQ(live_has_error(), 0);
}

TEST_F(Live, WhatDoesNotBuildOrReadIsKeptOutAndTheRunGoesOn)
{
    const struct {
        const char* file;
        std::string text;
        const char* said;  // on standard error
    } cases[] = {
        {"scene.frag", "void main() { this is no program; }\n", "did not compile"},
        {"tracks.txt", "eye_x 1 2 3\n", "line 1: the track eye_x has 3 keys, not 28"},
        {"tracks.txt", "# a comment\neye_w 1\n", "line 2: no track is called \"eye_w\""},
        {"tracks.txt", track_table_format(sync_keys).replace(200, 3, "x1 "), "is no whole number"},
        {"tracks.txt", "", "the track eye_x has no row"},
    };
    const auto good = draw(bar_39);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text.substr(0, 40));
        const std::string path = folder + "/" + c.file;
        const std::string kept = read_file(path);
        StreamCapture err(stderr);
        write(path, c.text);
        const bool refused = frames_until([] { return live_has_error() == 1; });
        const std::string said = err.finish();
        ASSERT_TRUE(refused) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("kept out"), std::string::npos) << said;
        EXPECT_EQ(std::string(title), "bar: 39.0 error");
        EXPECT_EQ(draw(bar_39), good) << "the last good program and tracks stay";
        // Mended, it is taken in again and the title is clear.
        write(path, kept);
        ASSERT_TRUE(frames_until([] { return live_has_error() == 0; }));
        EXPECT_EQ(std::string(title), "bar: 39.0");
    }
}

TEST_F(Live, ThePoseDumpEndsUpInTheFileAndInTheNextFrame)
{
    draw(bar_39);
    ASSERT_EQ(last_drawn.key_index + 1, 15);
    camera_set_pose(frame_camera, {20.0f, 8.4f, -30.0f}, {0.0f, 1.0f, 0.0f});
    live_pose_dump(frame_camera, last_drawn.key_index);
    int8_t keys[sync_key_total];
    std::string error;
    ASSERT_EQ(track_table_parse(read_file(tracks), keys, error), 1) << error;
    EXPECT_EQ(keys[eye_x_track * sync_track_keys + 15], 10);
    EXPECT_EQ(keys[eye_y_track * sync_track_keys + 15], 4);
    EXPECT_EQ(keys[eye_z_track * sync_track_keys + 15], -15);
    // Nothing else in the table moved.
    keys[eye_x_track * sync_track_keys + 15] = sync_keys[eye_x_track * sync_track_keys + 15];
    keys[eye_y_track * sync_track_keys + 15] = sync_keys[eye_y_track * sync_track_keys + 15];
    keys[eye_z_track * sync_track_keys + 15] = sync_keys[eye_z_track * sync_track_keys + 15];
    EXPECT_EQ(std::memcmp(keys, sync_keys, sizeof keys), 0);

    ASSERT_TRUE(frames_until([] { return sync_key(eye_x_track, 15) == 10; }));
    // Back on the path, at the start of these four bars (bar 36) the eye is
    // the key written, twice over.
    frame_camera.scripted = true;
    draw(36 * samples_per_bar);
    const SceneParams& scene_params = intro_scene();
    EXPECT_EQ(scene_params.v[0].x, 20.0f);
    EXPECT_EQ(scene_params.v[0].y, 8.0f);
    EXPECT_EQ(scene_params.v[0].z, -30.0f);
}

// A file taken in says so in one line; the first read at start is no reload.
TEST_F(Live, EachGoodReloadSaysSoInOneLine)
{
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"tracks.txt", "# the same keys, one comment more\n" + track_table_format(sync_keys)},
        {"scene.frag", red_program},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        StreamCapture err(stderr);
        const int before = taken;
        write(path, c.text);
        const bool took = frames_until([&] { return taken > before; });
        const std::string said = err.finish();
        ASSERT_TRUE(took) << said;
        EXPECT_EQ(said, "intro: " + path + " reloaded\n");
    }
}

// P writes the eye's keys and says which; an eye less than one key step from
// the keys there writes nothing and says so.
TEST_F(Live, ThePoseDumpSaysWhatItWroteOrThatNothingChanged)
{
    draw(bar_39);
    ASSERT_EQ(last_drawn.key_index + 1, 15);
    const struct {
        Vector3 eye;
        bool written;
        std::string said;
    } cases[] = {
        {{20.0f, 8.4f, -30.0f}, true,
         "intro: wrote the eye into " + tracks + " at key index 15: eye_x 10, eye_y 4, eye_z -15\n"},
        // The same keys again, and an eye moved by less than a step (keys are
        // half the coordinate, rounded).
        {{20.0f, 8.4f, -30.0f}, false,
         "intro: the eye is less than one key step from key index 15 (10, 4, -15); " + tracks + " is unchanged\n"},
        {{20.6f, 8.9f, -29.5f}, false,
         "intro: the eye is less than one key step from key index 15 (10, 4, -15); " + tracks + " is unchanged\n"},
        {{22.0f, 8.4f, -30.0f}, true,
         "intro: wrote the eye into " + tracks + " at key index 15: eye_x 11, eye_y 4, eye_z -15\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Each write is a new file renamed into place: an unchanged file is
        // the same inode.
        const std::string before = read_file(tracks);
        struct stat was {};
        ASSERT_EQ(stat(tracks.c_str(), &was), 0);
        camera_set_pose(frame_camera, c.eye, {0.0f, 1.0f, 0.0f});
        StreamCapture err(stderr);
        live_pose_dump(frame_camera, last_drawn.key_index);
        EXPECT_EQ(err.finish(), c.said);
        struct stat is {};
        ASSERT_EQ(stat(tracks.c_str(), &is), 0);
        EXPECT_EQ(is.st_ino != was.st_ino, c.written);
        if (!c.written) {
            EXPECT_EQ(read_file(tracks), before);
        }
    }
}

TEST(LiveOff, WithoutAStartNothingChanges)
{
    char title[100] = "bar: 39.0";
    EXPECT_EQ(live_frame(title, sizeof title), 0);
    EXPECT_EQ(std::string(title), "bar: 39.0");
    EXPECT_EQ(live_has_error(), 0);
    live_pose_dump(FreeCamera{}, 0);  // no folder, no file: nothing to write
}

}  // namespace
