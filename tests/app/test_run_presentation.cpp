// run_presentation on the fake display, with the presentation's GL work, the
// music player and the report box replaced by steps that only record
// themselves: the start-up order, the order within a frame, the last frame,
// the teardown order and the two failure boxes.
#include "app/run/presentation.h"
#include "app/workbench/live.h"
#include "fixtures/process.h"
#include "audio/mp3player.h"
#include "camera/camera.h"
#include "platform/key_codes.h"
#include "tests/audio/fake_output.h"
#include "tests/app/fake_display.h"
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The song as the fake player plays it: one frame's worth of samples per
// position read, over after this many frames (0: never).
struct FakeSong {
    int64_t position = 0;
    int over_after_frames = 0;
    int frames = 0;
    bool demo_start_result = true;
    bool scale_init_result = true;
    int paused = 0;
} song;

// The camera starts as the real start leaves it: every frame's key step reads it.
bool fake_demo_start(FreeCamera& camera, std::string& error)
{
    fake_record("demo_start");
    camera_init(camera);
    if (!song.demo_start_result)
        error = "the fake demo does not start";
    return song.demo_start_result;
}
DemoFrame fake_intro_do(int32_t position, FreeCamera&)
{
    fake_record("intro_do %d", position);
    return DemoFrame{};
}
bool fake_scale_init(double, int, int, std::string& error)
{
    if (!song.scale_init_result)
        error = "the fake scale cannot be made";
    return song.scale_init_result;
}
bool fake_scale_init_adjustable(int, int, std::string&)
{
    fake_record("scale_init_adjustable");
    return true;
}
bool fake_music_init(const MusicServices&, const char*, const char*, std::string&)
{
    fake_record("music_init");
    return true;
}
void fake_music_play()
{
    fake_record("music_play");
}
int64_t fake_music_get_position()
{
    fake_record("music_get_position");
    const int64_t now = song.position;
    song.position += 735;
    return now;
}
bool fake_music_song_over(uint32_t position)
{
    ++song.frames;
    fake_record("music_song_over %u", position);
    return song.over_after_frames > 0 && song.frames >= song.over_after_frames;
}
void fake_music_end()
{
    fake_record("music_end");
}
// The player keys' steps: the actions record themselves, the questions do not.
void fake_music_pause()
{
    fake_record("music_pause");
    song.paused = 1;
}
void fake_music_resume()
{
    fake_record("music_resume");
    song.paused = 0;
}
void fake_music_seek(int64_t sample)
{
    fake_record("music_seek %lld", static_cast<long long>(sample));
    song.position = sample;
}
bool fake_music_paused()
{
    return song.paused != 0;
}
int64_t fake_music_get_length()
{
    return int64_t{1} << 40;
}
void fake_music_set_start(uint32_t) {}
void fake_message_box_ok(const char* text, const char* caption)
{
    fake_record("message_box %s %s", text, caption);
}

PresentationSteps make_fake_steps()
{
    PresentationSteps s{};
    s.demo = {fake_demo_start, fake_intro_do, fake_scale_init, fake_scale_init_adjustable};
    s.player = {fake_music_init,    fake_music_set_start, fake_music_play,  fake_music_get_position,
                fake_music_get_length, fake_music_song_over, fake_music_pause, fake_music_resume,
                fake_music_paused,  fake_music_seek,      fake_music_end};
    s.message_box_ok = fake_message_box_ok;
    return s;
}

// The steps the next run is handed.
PresentationSteps steps;

class RunPresentation : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
    }
    // A fresh fake display and song, as at the start of a run.
    static void reset()
    {
        reset_fake_display();
        steps = make_fake_steps();
        song = FakeSong{};
    }

    // The calls from the first one that starts with from, titles without their text.
    static std::vector<std::string> calls_from(const std::string& from)
    {
        std::vector<std::string> tail;
        bool on = false;
        for (const std::string& call : fake.calls) {
            on = on || call.rfind(from, 0) == 0;
            if (on)
                tail.push_back(call.rfind("set_title ", 0) == 0 ? "set_title" : call);
        }
        return tail;
    }
    static std::vector<std::string> frame(int32_t position)
    {
        return {"poll", "music_get_position", "set_title", "intro_do " + std::to_string(position),
                "music_song_over " + std::to_string(position), "swap", "sleep 1"};
    }
    static bool called(const std::string& prefix)
    {
        return std::any_of(fake.calls.begin(), fake.calls.end(),
                           [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }
    static std::string joined()
    {
        std::string all;
        for (const auto& line : fake.calls)
            all += line + "\n";
        return all;
    }

    void pause_run(const std::vector<std::set<uint32_t>>& held_by_frame, bool tapped);

    Options options;  // fullscreen, no arguments
};

const std::vector<std::string> window_end_calls = {"close", "restore_mode"};

TEST_F(RunPresentation, StartsInOrderRunsEachFrameInOrderAndEndsTheMusicBeforeTheWindow)
{
    song.over_after_frames = 3;
    StreamCapture capture;  // the software-renderer hint, if any
    EXPECT_EQ(run_presentation(options, fake_display(), steps), 0);
    capture.finish();

    // Start-up: the window and its context first (its last step makes the
    // context current), then the presentation's resources, the song, and play.
    auto first_start = std::find(fake.calls.begin(), fake.calls.end(), "demo_start");
    ASSERT_NE(first_start, fake.calls.end()) << joined();
    ASSERT_NE(first_start, fake.calls.begin());
    EXPECT_EQ(*(first_start - 1), "create_context") << joined();

    std::vector<std::string> want = {"demo_start", "music_init", "music_play"};
    // Three frames; the third finds the song over and is still drawn,
    // swapped and slept before the teardown.
    for (int32_t position : {0, 735, 1470}) {
        auto f = frame(position);
        want.insert(want.end(), f.begin(), f.end());
    }
    want.push_back("music_end");
    want.insert(want.end(), window_end_calls.begin(), window_end_calls.end());
    std::vector<std::string> got = calls_from("demo_start");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().rfind("show_cursor 1", 0), 0u) << "the cursor comes back last: " << got.back();
    got.pop_back();
    EXPECT_EQ(got, want) << joined();
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_FALSE(fake.mode_changed);
}

TEST_F(RunPresentation, TheThreeStepsCalledByAHostMakeTheSameRunAsTheLoop)
{
    song.over_after_frames = 3;
    StreamCapture loop_capture;
    EXPECT_EQ(run_presentation(options, fake_display(), steps), 0);
    const std::string loop_err = loop_capture.finish();
    const std::vector<std::string> loop_calls = fake.calls;

    reset();
    song.over_after_frames = 3;
    StreamCapture steps_capture;
    int exit_code = -1;
    ASSERT_TRUE(presentation_start(options, fake_display(), steps, exit_code)) << joined();
    // The frame step says to go on until the frame that finds the song over.
    EXPECT_TRUE(presentation_frame());
    EXPECT_TRUE(presentation_frame());
    EXPECT_FALSE(presentation_frame());
    presentation_end();
    EXPECT_EQ(steps_capture.finish(), loop_err);
    EXPECT_EQ(fake.calls, loop_calls) << joined();
}

TEST_F(RunPresentation, CloseOrEscStillFinishesItsFrame)
{
    struct Case {
        const char* what;
        std::function<void(InputFrame&)> input;
    } cases[] = {
        {"close", [](InputFrame& frame) { frame.close_requested = true; }},
        {"Esc going down", [](InputFrame& frame) { input_key_down(frame, key_escape, false); }},
        {"Esc tapped within the frame",
         [](InputFrame& frame) {
             input_key_down(frame, key_escape, false);
             input_key_up(frame, key_escape);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        fake.polls.push_back(c.input);
        StreamCapture capture;
        EXPECT_EQ(run_presentation(options, fake_display(), steps), 0);
        capture.finish();
        std::vector<std::string> want = {"music_play"};
        const auto f = frame(0);
        want.insert(want.end(), f.begin(), f.end());
        want.push_back("music_end");
        want.insert(want.end(), window_end_calls.begin(), window_end_calls.end());
        std::vector<std::string> got = calls_from("music_play");
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "show_cursor 1");
        got.pop_back();
        EXPECT_EQ(got, want) << joined();
        EXPECT_TRUE(fake.errors.empty());
    }
}

TEST_F(RunPresentation, AWindowThatCannotBeMadeEndsWithItsBoxAfterTheWindowIsGone)
{
    struct Case {
        const char* name;
        bool offers_mode;
        const char* fail_step;
        bool hint;  // the display refused the mode: --window is suggested
    } cases[] = {
        {"no 1280x720 mode", false, "", true},
        {"no window", true, "open_window", false},
        {"no GL context", true, "create_context", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        fake.offers_mode = c.offers_mode;
        fake.fail_step = c.fail_step;
        StreamCapture capture;
        EXPECT_EQ(run_presentation(options, fake_display(), steps), 0);
        const std::string err = capture.finish();
        ASSERT_FALSE(fake.calls.empty());
        EXPECT_EQ(fake.calls.back(), "message_box window_init()! error") << joined();
        const auto close = std::find(fake.calls.begin(), fake.calls.end(), "close");
        EXPECT_LT(close - fake.calls.begin(), static_cast<long>(fake.calls.size()) - 1)
            << "the window is gone before the box: " << joined();
        EXPECT_FALSE(fake.mode_changed || fake.cursor_hidden);
        EXPECT_FALSE(fake.window_exists || fake.context_exists);
        // The failing step's reason, said once, before the hint.
        const std::size_t reason = err.find("intro: the fake display");
        EXPECT_NE(reason, std::string::npos) << err;
        EXPECT_EQ(err.find("intro: the fake display", reason + 1), std::string::npos) << err;
        EXPECT_FALSE(called("demo_start") || called("music_")) << joined();
        EXPECT_EQ(err.find("intro --window") != std::string::npos, c.hint) << err;
    }
}

TEST_F(RunPresentation, APresentationThatCannotStartEndsWithItsBoxAfterTheWindowIsGone)
{
    song.demo_start_result = false;
    StreamCapture capture;  // the line naming what the GL lacks
    EXPECT_EQ(run_presentation(options, fake_display(), steps), 0);
    capture.finish();
    std::vector<std::string> want = {"demo_start"};
    want.insert(want.end(), window_end_calls.begin(), window_end_calls.end());
    std::vector<std::string> got = calls_from("demo_start");
    ASSERT_GE(got.size(), 2u) << joined();
    EXPECT_EQ(got.back(), "message_box intro_init()! error");
    got.pop_back();
    EXPECT_EQ(got.back().rfind("show_cursor 1", 0), 0u) << got.back();
    got.pop_back();
    EXPECT_EQ(got, want) << joined();
    EXPECT_FALSE(called("music_")) << joined();
    EXPECT_TRUE(fake.errors.empty());
}

// Whichever step of the start fails, the run ends with nothing of it left:
// no mode switched, no cursor hidden, no window or context, no folder
// watched, and the song given back when the player had taken one.
TEST_F(RunPresentation, EveryStartStepThatFailsLeavesNothingSetUp)
{
    TempDir dir;
    const std::string not_a_folder = dir.path() + "/file";
    std::FILE* f = std::fopen(not_a_folder.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        const char* step;
        std::function<void(Options&)> arrange;
        int exit_code;
        const char* box;   // the box the run ends with, or ""
        const char* said;  // on standard error
        bool music;        // the player's init ran
    } cases[] = {
        {"the window", [](Options&) { fake.fail_step = "open_window"; }, 0, "window_init()!",
         "intro: the fake display", false},
        {"the demo", [](Options&) { song.demo_start_result = false; }, 0, "intro_init()!",
         "intro: the fake demo does not start", false},
        {"the live folder", [&](Options& o) { o.live_dir = not_a_folder + "/live"; }, 1, "",
         "intro: cannot make the folder", false},
        {"the render scale", [](Options&) { song.scale_init_result = false; }, 1, "",
         "intro: --scale: the fake scale cannot be made", false},
        {"the start past the song", [](Options& o) { o.start_seconds = 3e7; }, 2, "",
         "lies at or past the end of the song", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        reset();
        Options o = options;
        c.arrange(o);
        StreamCapture capture;
        EXPECT_EQ(run_presentation(o, fake_display(), steps), c.exit_code);
        const std::string err = capture.finish();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_FALSE(fake.mode_changed || fake.cursor_hidden) << joined();
        EXPECT_FALSE(fake.window_exists || fake.context_exists) << joined();
        EXPECT_FALSE(live_watching());
        EXPECT_FALSE(called("music_play")) << joined();
        EXPECT_EQ(called("music_init"), c.music) << joined();
        EXPECT_EQ(called("music_end"), c.music) << "the song is given back once taken: " << joined();
        if (*c.box) {
            ASSERT_FALSE(fake.calls.empty());
            EXPECT_EQ(fake.calls.back(), std::string("message_box ") + c.box + " error") << joined();
        } else {
            EXPECT_FALSE(called("message_box")) << joined();
        }
        EXPECT_TRUE(fake.errors.empty());
    }
}

// A run keeps nothing for the next one in the same process (the page starts
// one per click): a second run with --scale auto makes its adjustable
// framebuffer again, on its own context, and shows its scale.
TEST_F(RunPresentation, ASecondRunInTheSameProcessSetsUpItsScaleAgain)
{
    Options automatic = options;
    automatic.mode = RunMode::window;
    automatic.scale_auto = true;
    for (int run_number = 1; run_number <= 2; ++run_number) {
        SCOPED_TRACE(run_number);
        reset();
        song.over_after_frames = 3;
        StreamCapture capture;
        EXPECT_EQ(run_presentation(automatic, fake_display(), steps), 0);
        capture.finish();
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "scale_init_adjustable"), 1) << joined();
        const auto title = std::find_if(fake.calls.begin(), fake.calls.end(), [](const std::string& call) {
            return call.rfind("set_title ", 0) == 0 && call.find(", scale: ") != std::string::npos;
        });
        EXPECT_NE(title, fake.calls.end()) << joined();
    }
}

// The frame loop on the real music player over a fake device: Pause stops
// the clock, so every frame while paused draws the same position, and the
// title says so; Pause again plays on from there. The key held over frames
// or tapped between two polls acts the same: once a press.
TEST_F(RunPresentation, PauseHoldsThePositionOfEveryFrameUntilItIsPressedAgain)
{
    struct Case {
        const char* what;
        std::vector<std::set<uint32_t>> held;  // the keys down during each frame's poll
        bool tapped;  // each key in held goes down and up within that frame's poll
    } cases[] = {
        {"held", {{}, {}, {key_pause}, {key_pause}, {key_pause}, {}, {}, {key_pause}, {}, {}}, false},
        {"tapped", {{}, {}, {key_pause}, {}, {}, {}, {}, {key_pause}, {}, {}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        pause_run(c.held, c.tapped);
    }
}

void RunPresentation::pause_run(const std::vector<std::set<uint32_t>>& held_by_frame, bool tapped)
{
    reset_fakes();
    MusicServices services = music_platform_services();
    services.now_ns = fake_clock;
    services.primary_output = FakeOps<&fake_a>::ops();
    services.fallback_output = FakeOps<&fake_b>::ops();
    mp3_start(services);
    ASSERT_TRUE(mp3_set_duration(100000000ull)); // 10 s
    // The real player past its init, which the song above stands in for.
    const MusicPlayerOps real = music_player_ops();
    steps.player.play = real.play;
    steps.player.get_position = real.get_position;
    steps.player.get_length = real.get_length;
    steps.player.song_over = real.song_over;
    steps.player.pause = real.pause;
    steps.player.resume = real.resume;
    steps.player.paused = real.paused;
    steps.player.seek = real.seek;
    std::vector<int32_t> drawn;
    std::vector<std::string> titles;
    std::set<uint32_t> held_before;
    // One frame after a 60th of a second of playing, with these keys held
    // (or tapped) as its poll hands them in.
    const auto frame_with = [&](const std::set<uint32_t>& held) {
        if (fake_a.pull)
            fake_pull(fake_a, 735);
        fake_now += 1000000000ull / 60;
        fake.polls.push_back([held, tapped, before = held_before](InputFrame& input) {
            for (uint32_t key : before)
                if (!held.count(key))
                    input_key_up(input, key);
            for (uint32_t key : held) {
                if (!before.count(key))
                    input_key_down(input, key, false);
                if (tapped)
                    input_key_up(input, key);
            }
        });
        held_before = tapped ? std::set<uint32_t>{} : held;
        fake.calls.clear();
        EXPECT_TRUE(presentation_frame());
        for (const std::string& call : fake.calls) {
            if (call.rfind("intro_do ", 0) == 0)
                drawn.push_back(std::stoi(call.substr(9)));
            if (call.rfind("set_title ", 0) == 0)
                titles.push_back(call.substr(10));
        }
    };
    StreamCapture capture;
    int exit_code = -1;
    ASSERT_TRUE(presentation_start(options, fake_display(), steps, exit_code)) << joined();
    ASSERT_EQ(held_by_frame.size(), 10u);
    for (const auto& held : held_by_frame)
        frame_with(held);
    const size_t paused_from = 3;
    presentation_end();
    capture.finish();
    music_end();

    ASSERT_EQ(drawn.size(), 10u);
    EXPECT_LT(drawn[0], drawn[1]);
    EXPECT_LT(drawn[1], drawn[2]);
    // The frame that reads the key shows the pause already.
    for (size_t i = paused_from - 1; i < 7; ++i) {
        EXPECT_EQ(drawn[i], drawn[paused_from]) << "frame " << i;
        EXPECT_NE(titles[i].find(" paused"), std::string::npos) << titles[i];
        // A position that stands still gives no rate: the title shows the
        // rate at which the frames are drawn, a finite one.
        const double fps = std::strtod(titles[i].c_str(), nullptr);
        EXPECT_TRUE(std::isfinite(fps) && fps > 0.0) << titles[i];
    }
    EXPECT_EQ(titles[1].find("paused"), std::string::npos) << titles[1];
    EXPECT_EQ(titles[7].find("paused"), std::string::npos) << titles[7];
    // Resumed, the song goes on from the sample it stopped at: one frame's worth further.
    EXPECT_EQ(drawn[7], drawn[paused_from]);
    EXPECT_EQ(drawn[8], drawn[7] + 735);
    EXPECT_EQ(drawn[9], drawn[8] + 735);
}

}  // namespace
