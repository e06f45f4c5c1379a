// The player keys on the music player with a fake device: where a seek
// lands, one action a press, and the title while paused.
#include "app/run/player_keys.h"
#include "app/run/presentation.h"
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "platform/key_codes.h"
#include "tests/audio/fake_output.h"
#include "tests/support/held_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

struct TargetCase {
    const char* name;
    int64_t position;
    int bars;
    int64_t length;
    int64_t lands;
    friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

class SeekTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SeekTargets, LandOnTheStartOfTheBar)
{
    const TargetCase& c = GetParam();
    EXPECT_EQ(player_seek_target(c.position, c.bars, c.length), c.lands);
}

constexpr int64_t bar_frames = samples_per_bar;
constexpr int64_t song = 100 * bar_frames;

INSTANTIATE_TEST_SUITE_P(
    PlayerKeys, SeekTargets,
    ::testing::Values(TargetCase{"ForwardFromInsideABar", 10 * bar_frames + 5, 1, song, 11 * bar_frames},
                      TargetCase{"ForwardFromABarStart", 10 * bar_frames, 1, song, 11 * bar_frames},
                      TargetCase{"BackFromInsideABar", 10 * bar_frames + 5, -1, song, 9 * bar_frames},
                      TargetCase{"BackFromABarStart", 10 * bar_frames, -1, song, 9 * bar_frames},
                      TargetCase{"FourForward", 39 * bar_frames + 100, 4, song, 43 * bar_frames},
                      TargetCase{"FourBack", 39 * bar_frames + 100, -4, song, 35 * bar_frames},
                      TargetCase{"BackInTheFirstBarIsTheStart", 700, -1, song, 0},
                      TargetCase{"FourBackNearTheStartIsTheStart", 2 * bar_frames, -4, song, 0},
                      TargetCase{"ForwardIntoTheLastBar", 98 * bar_frames + 1, 1, song + 10, 99 * bar_frames},
                      TargetCase{"ForwardOntoTheEndStays", 99 * bar_frames + 1, 1, song, 99 * bar_frames + 1},
                      TargetCase{"ForwardPastTheEndStays", 97 * bar_frames, 4, song, 97 * bar_frames}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class PlayerKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_fakes();
        MusicServices services = music_platform_services();
        services.now_ns = fake_clock;
        services.primary_output = FakeOps<&fake_a>::ops();
        services.fallback_output = FakeOps<&fake_b>::ops();
        mp3_start(services);
        player = music_player_ops();
        input = InputFrame{};
        ASSERT_TRUE(mp3_set_duration(600000000ull)); // 60 s: 36 bars
        music_play();
    }
    void TearDown() override
    {
        music_end();
    }
    // The player the keys act on.
    MusicPlayerOps player{};
    // One frame with these keys held: each goes down in the frame it is
    // first held in, and up in the first frame without it. The title it gets.
    std::string frame(std::initializer_list<uint32_t> held)
    {
        input_frame_holding(input, held);
        return keys_step();
    }
    // One frame in which each key goes down and up again, in order.
    std::string frame_tapped(std::initializer_list<uint32_t> tapped)
    {
        input_frame_begin(input);
        for (uint32_t k : tapped) {
            input_key_down(input, k, false);
            input_key_up(input, k);
        }
        return keys_step();
    }
    std::string keys_step()
    {
        char title[100] = "60.0 fps, bar: 1.0, ind: 1";
        player_keys(player, input.keys, title, sizeof title);
        return title;
    }
    // Lets the device play frames of the song.
    static void play(uint32_t frames)
    {
        fake_pull(fake_a, frames);
        fake_now += static_cast<uint64_t>(frames) * 1000000000ull / sample_rate;
    }
    InputFrame input{};
};

TEST_F(PlayerKeys, PauseAndF5ToggleOnceAPressAndTheTitleSaysPaused)
{
    play(44100);
    const int64_t at = music_get_position();
    EXPECT_EQ(frame({key_pause}), "60.0 fps, bar: 1.0, ind: 1 paused");
    EXPECT_TRUE(music_paused());
    fake_now += 1000000000ull;
    EXPECT_EQ(frame({key_pause}), "60.0 fps, bar: 1.0, ind: 1 paused") << "held: still paused";
    EXPECT_EQ(frame({}), "60.0 fps, bar: 1.0, ind: 1 paused");
    EXPECT_EQ(music_get_position(), at);
    EXPECT_EQ(frame({key_f5}), "60.0 fps, bar: 1.0, ind: 1");
    EXPECT_FALSE(music_paused());
    EXPECT_EQ(music_get_position(), at);
    frame({});
    frame({key_f5});
    EXPECT_TRUE(music_paused());
}

TEST_F(PlayerKeys, PageKeysSeekABarOrFourWithShiftAndHomeGoesToTheStart)
{
    play(10 * samples_per_bar + 300);
    frame({key_page_down});
    EXPECT_EQ(music_get_position(), 11 * samples_per_bar);
    frame({key_page_down}); // held: once
    EXPECT_EQ(music_get_position(), 11 * samples_per_bar);
    frame({});
    frame({key_shift, key_page_up});
    EXPECT_EQ(music_get_position(), 7 * samples_per_bar);
    frame({key_shift});
    frame({key_shift, key_page_down});
    EXPECT_EQ(music_get_position(), 11 * samples_per_bar);
    frame({});
    frame({key_page_up});
    EXPECT_EQ(music_get_position(), 10 * samples_per_bar);
    frame({key_home});
    EXPECT_EQ(music_get_position(), 0);
    // While paused a seek moves the held position and stays paused.
    frame({key_pause});
    frame({key_shift, key_page_down});
    EXPECT_EQ(music_get_position(), 4 * samples_per_bar);
    EXPECT_TRUE(music_paused());
    fake_now += 1000000000ull;
    EXPECT_EQ(music_get_position(), 4 * samples_per_bar);
}

// A key pressed and released between two frames still acts, once a press.
TEST_F(PlayerKeys, KeysTappedWithinAFrameActOnceAPress)
{
    play(10 * samples_per_bar + 300);
    EXPECT_EQ(frame_tapped({key_pause}), "60.0 fps, bar: 1.0, ind: 1 paused");
    EXPECT_TRUE(music_paused());
    EXPECT_EQ(frame({}), "60.0 fps, bar: 1.0, ind: 1 paused") << "the tap is over";
    EXPECT_EQ(frame_tapped({key_f5}), "60.0 fps, bar: 1.0, ind: 1");
    EXPECT_FALSE(music_paused());
    // Two taps of Pause between the same two frames pause and resume.
    EXPECT_EQ(frame_tapped({key_pause, key_pause}), "60.0 fps, bar: 1.0, ind: 1");
    EXPECT_FALSE(music_paused());

    frame_tapped({key_page_down});
    EXPECT_EQ(music_get_position(), 11 * samples_per_bar);
    frame_tapped({key_page_down, key_page_down});
    EXPECT_EQ(music_get_position(), 13 * samples_per_bar) << "each press a bar";
    frame_tapped({key_shift, key_page_up});
    EXPECT_EQ(music_get_position(), 9 * samples_per_bar) << "Shift tapped with it: four bars";
    frame_tapped({key_page_up, key_page_down});
    EXPECT_EQ(music_get_position(), 9 * samples_per_bar);
    frame_tapped({key_home});
    EXPECT_EQ(music_get_position(), 0);
}

} // namespace
