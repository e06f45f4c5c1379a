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
#include "platform/file_watch.h"
#include "platform/gl_resolver.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"
#include "tests/live/draw_frame.h"
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
        ASSERT_TRUE(render_scale_init(1.0, width, height));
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
    ASSERT_TRUE(track_table_parse(read_file(tracks), keys, error)) << error;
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
    ASSERT_TRUE(track_table_parse(table, keys, error)) << error;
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
    ASSERT_TRUE(track_table_parse(read_file(tracks), keys, error)) << error;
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

// The shaders of the programs a reload replaces, and of a build that is kept
// out, are deleted with them: a long session keeps no compiled shader of a
// program it no longer draws with.
TEST_F(Live, AReloadLeavesNoShaderOfTheProgramsItReplaces)
{
    const auto attached = gl_function_cast<GlGetAttachedShadersFn>(gl_resolve("glGetAttachedShaders"));
    const auto is_shader = gl_function_cast<GlIsShaderFn>(gl_resolve("glIsShader"));
    ASSERT_TRUE(attached && is_shader);
    const auto shaders_of = [&](unsigned program) {
        unsigned shaders[4] = {};
        int count = 0;
        attached(program, 4, &count, shaders);
        return std::vector<unsigned>(shaders, shaders + count);
    };
    std::vector<unsigned> replaced = shaders_of(intro_gl().program);
    const std::vector<unsigned> blank = shaders_of(intro_gl().blank_slide_program);
    replaced.insert(replaced.end(), blank.begin(), blank.end());
    ASSERT_EQ(replaced.size(), 4u);
    write(frag, red_program);
    ASSERT_TRUE(frames_until([&] { return taken >= 1; }));
    for (unsigned shader : replaced)
        EXPECT_FALSE(is_shader(shader)) << shader;
    // A build kept out leaves none either: the same shaders live after it.
    const auto live_shaders = [&] {
        std::vector<unsigned> names;
        for (unsigned name = 1; name < 256; ++name)
            if (is_shader(name))
                names.push_back(name);
        return names;
    };
    const std::vector<unsigned> before = live_shaders();
    EXPECT_EQ(before.size(), 4u);
    write(frag, "void main() { this is no program; }\n");
    ASSERT_TRUE(frames_until([] { return live_has_error() == 1; }));
    EXPECT_EQ(live_shaders(), before);
}

// Only a regular file of a bounded size is read, and nothing there can make
// the frame loop wait: what is refused says so, the title says "error" and
// the last good program and tracks stay until a good file is saved.
TEST_F(Live, WhatIsNoFileOrTooLargeIsRefusedWithoutWaiting)
{
    // A read that waits would hang the loop for good: the deadline ends
    // the test with a failure instead.
    alarm(120);
    const std::string outside = dir.file("big");
    write(outside, std::string(300 * 1024, '/'));
    const struct {
        const char* what;
        const char* file;
        void (*make)(const std::string& path, const std::string& outside);
        const char* said;
    } cases[] = {
        {"fifo", "scene.frag", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"fifo", "tracks.txt", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"link to a fifo", "tracks.txt",
         [](const std::string& p, const std::string& o) {
             ASSERT_EQ(mkfifo((o + ".fifo").c_str(), 0600), 0);
             ASSERT_EQ(symlink((o + ".fifo").c_str(), p.c_str()), 0);
         },
         "not a regular file"},
        {"link to /dev/zero", "tracks.txt",
         [](const std::string& p, const std::string&) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"folder", "scene.frag", [](const std::string& p, const std::string&) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
         "not a regular file"},
        {"too large a program", "scene.frag",
         [](const std::string& p, const std::string& o) { ASSERT_EQ(symlink(o.c_str(), p.c_str()), 0); },
         "larger than 262144 bytes"},
        {"too large a table", "tracks.txt",
         [](const std::string& p, const std::string& o) { ASSERT_EQ(symlink(o.c_str(), p.c_str()), 0); },
         "larger than 65536 bytes"},
    };
    const auto good = draw(bar_39);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " as " + c.file);
        const std::string path = folder + "/" + c.file;
        const std::string kept = read_file(path);
        // Moved aside, and the new one made beside and renamed into place,
        // as an editor saves.
        ASSERT_EQ(std::rename(path.c_str(), (path + ".kept").c_str()), 0);
        c.make(path + ".new", outside);
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
        StreamCapture err(stderr);
        const bool refused = frames_until([] { return live_has_error() == 1; });
        const std::string said = err.finish();
        ASSERT_TRUE(refused) << said;
        EXPECT_NE(said.find(path + " is kept out: " + c.said), std::string::npos) << said;
        EXPECT_EQ(std::string(title), "bar: 39.0 error");
        EXPECT_EQ(draw(bar_39), good) << "the last good program and tracks stay";
        if (std::string(c.file) == "tracks.txt") {
            // P does not write over a table it cannot read.
            StreamCapture p_err(stderr);
            live_pose_dump(frame_camera, 14);
            const std::string p_said = p_err.finish();
            EXPECT_NE(p_said.find(std::string(c.said) + "; the pose is not written into it"), std::string::npos)
                << p_said;
            EXPECT_EQ(read_file(outside), std::string(300 * 1024, '/'));
        }
        std::filesystem::remove(path);
        ASSERT_EQ(std::rename((path + ".kept").c_str(), path.c_str()), 0);
        ASSERT_TRUE(frames_until([] { return live_has_error() == 0; }));
        EXPECT_EQ(read_file(path), kept);
        EXPECT_EQ(draw(bar_39), good);
        std::remove((outside + ".fifo").c_str());
    }
    alarm(0);
}

// The same at start: what cannot be taken is refused, said, and the title
// says "error", while the start goes on with the built-in program and tracks.
TEST_F(Live, WhatCannotBeTakenAtStartIsRefusedAndTheStartGoesOn)
{
    alarm(120);
    live_end();
    const struct {
        const char* file;
        void (*make)(const std::string& path);
        const char* said;
    } cases[] = {
        {"scene.frag", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "scene.frag is kept out: not a regular file"},
        {"tracks.txt", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
         "tracks.txt is kept out: not a regular file"},
        {"scene.frag", [](const std::string& p) { write(p, ""); }, "did not compile"},
        {"tracks.txt", [](const std::string& p) { write(p, ""); }, "the track eye_x has no row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.said);
        TempDir other;
        const std::string fresh = other.file("live");
        ASSERT_EQ(mkdir(fresh.c_str(), 0700), 0);
        c.make(fresh + "/" + c.file);
        StreamCapture err(stderr);
        std::string error;
        const bool started = live_start(fresh, error);
        const std::string said = err.finish();
        ASSERT_TRUE(started) << error;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(live_has_error(), 1);
        std::strcpy(title, "bar: 39.0");
        live_frame(title, sizeof title);
        EXPECT_EQ(std::string(title), "bar: 39.0 error");
        live_end();
    }
    alarm(0);
}

// The folder removed (or moved away) and made again: the loss is said once,
// the program in use stays, and once the folder is there again it is watched
// and what is saved into it is taken.
TEST_F(Live, AFolderRemovedAndMadeAgainIsWatchedAgain)
{
    const auto good = draw(bar_39);
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved away" : "removed");
        StreamCapture err(stderr);
        if (moved)
            std::filesystem::rename(folder, folder + ".away");
        else
            std::filesystem::remove_all(folder);
        ASSERT_TRUE(frames_until([] { return file_watch_lost(); }));
        // Frames go on while it is gone, and say nothing more.
        for (int i = 0; i < 5; ++i)
            live_frame(title, sizeof title);
        std::filesystem::create_directory(folder);
        write(frag, red_program);
        taken = 0;
        const bool reloaded = frames_until([&] { return taken >= 1; });
        const std::string said = err.finish();
        ASSERT_TRUE(reloaded) << said;
        const std::string gone = "the folder " + folder + " is gone";
        EXPECT_NE(said.find(gone), std::string::npos) << said;
        EXPECT_EQ(said.find(gone), said.rfind(gone)) << "said once: " << said;
        EXPECT_NE(said.find("the folder " + folder + " is there again and watched"), std::string::npos) << said;
        const auto red = draw(bar_39);
        EXPECT_NE(red, good);
        EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{255, 0, 0}));
        // Back to the built-in program for the next round.
        write(frag, fragment_text);
        ASSERT_TRUE(frames_until([&] { return draw(bar_39) == good; }));
        std::filesystem::remove_all(folder + ".away");
    }
}

// P writes the table under a name made anew: whatever was left at that
// name (a link planted in a shared folder, a file from a run killed
// mid-write) is removed, never written through, and tracks.txt ends a file.
TEST_F(Live, ThePoseIsNeverWrittenThroughALink)
{
    const std::string outside = dir.file("outside.txt");
    const std::string writing = tracks + ".writing";
    const struct {
        const char* what;
        void (*make)(const std::string& writing, const std::string& outside);
    } cases[] = {
        {"link to a file", [](const std::string& w, const std::string& o) { ASSERT_EQ(symlink(o.c_str(), w.c_str()), 0); }},
        {"dangling link",
         [](const std::string& w, const std::string& o) { ASSERT_EQ(symlink((o + ".none").c_str(), w.c_str()), 0); }},
        {"leftover file", [](const std::string& w, const std::string&) { write(w, "half a tab"); }},
    };
    int eye_x = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(outside, "not the table's");
        c.make(writing, outside);
        camera_set_pose(frame_camera, {2.0f * static_cast<float>(eye_x), 8.4f, -30.0f}, {0.0f, 1.0f, 0.0f});
        for (int press = 0; press < 2; ++press)
            live_pose_dump(frame_camera, 14);
        EXPECT_EQ(read_file(outside), "not the table's");
        EXPECT_FALSE(std::filesystem::exists(outside + ".none"));
        EXPECT_EQ(std::filesystem::symlink_status(tracks).type(), std::filesystem::file_type::regular);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(writing)));
        int8_t keys[sync_key_total];
        std::string error;
        ASSERT_TRUE(track_table_parse(read_file(tracks), keys, error)) << error;
        EXPECT_EQ(keys[eye_x_track * sync_track_keys + 15], eye_x);
        ++eye_x;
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
