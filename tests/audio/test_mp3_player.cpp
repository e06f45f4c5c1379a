// The player's sizes and clock conversions, its course when the decoder or
// the device fails, playback to the end, and the frame loop's end test.
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "tests/audio/fake_output.h"
#include "tests/audio/report_capture.h"
#include "fixtures/process.h"
#include "tests/support/stream_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// The services these tests start the player on: the platform's decoder and
// pages, the fake clock, and these devices.
MusicServices test_services(const AudioOutputOps* primary = FakeOps<&fake_a>::ops(),
                            const AudioOutputOps* fallback = FakeOps<&fake_b>::ops())
{
    MusicServices services = music_platform_services();
    services.now_ns = fake_clock;
    services.primary_output = primary;
    services.fallback_output = fallback;
    return services;
}

class Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_fakes();
        captured_reports().clear();
        mp3_report_set_ask(capture_and_ignore);
        mp3_start(test_services());
    }
    void TearDown() override
    {
        music_end();
        mp3_report_set_ask(nullptr);
    }
};

struct SizeCase {
    uint64_t nano;
    double seconds;
    uint32_t buffer_size;
    int64_t length;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.nano; }
};

class Sizes : public Player, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Sizes, BufferAndLengthFollowTheDuration)
{
    ASSERT_TRUE(mp3_set_duration(GetParam().nano));
    EXPECT_DOUBLE_EQ(mp3_get_duration(), GetParam().seconds);
    EXPECT_EQ(mp3_pcm_buffer_size(), GetParam().buffer_size);
    EXPECT_EQ(music_get_length(), GetParam().length);
    // The buffer holds exactly the length's whole frames.
    EXPECT_EQ(mp3_pcm_buffer_size() / 4, static_cast<uint32_t>(GetParam().length));
}

INSTANTIATE_TEST_SUITE_P(Player, Sizes,
                         ::testing::Values(SizeCase{1800000000ull, 180.0, 31752000u, 7938000},
                                           SizeCase{2153795918ull, 215.3795918, 37992959u, 9498239},
                                           SizeCase{0, 0.0, 0u, 0}));

struct PositionCase {
    uint32_t frames_played;
    int64_t position;
    friend void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.frames_played; }
};

class Positions : public Player, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(Positions, DevicePositionToSamples)
{
    ASSERT_TRUE(mp3_set_duration(1800000000ull));
    music_play();
    ASSERT_TRUE(fake_a.started);
    if (GetParam().frames_played)
        fake_pull(fake_a, GetParam().frames_played);
    EXPECT_DOUBLE_EQ(mp3_get_seconds(), GetParam().frames_played / static_cast<double>(sample_rate));
    EXPECT_EQ(music_get_position(), GetParam().position);
}

// The position is the device's count itself: frame counts that a trip
// through seconds would land one below come out whole.
INSTANTIATE_TEST_SUITE_P(Player, Positions,
                         ::testing::Values(PositionCase{357, 357}, PositionCase{413, 413}, PositionCase{44100, 44100},
                                           PositionCase{0, 0}));

TEST_F(Player, PlaysTheWholeBufferOncePartialFrameIncludedThenHolds)
{
    ASSERT_TRUE(mp3_set_duration(2153795918ull)); // 37992959 bytes, 3 past the last whole frame
    uint8_t* pcm = const_cast<uint8_t*>(mp3_pcm_buffer());
    for (uint32_t i = 0; i < mp3_pcm_buffer_size(); ++i)
        pcm[i] = static_cast<uint8_t>(i * 7 + 1);
    music_play();
    EXPECT_EQ(music_get_position(), 0); // nothing pulled yet
    const uint32_t chunk = 1 << 16;
    while (fake_a.played.size() < mp3_pcm_buffer_size() + chunk * 4) {
        fake_pull(fake_a, chunk);
        fake_now += chunk * 1000000000ull / sample_rate;
    }
    EXPECT_EQ(0, std::memcmp(fake_a.played.data(), pcm, mp3_pcm_buffer_size()));
    for (size_t i = mp3_pcm_buffer_size(); i < fake_a.played.size(); ++i)
        ASSERT_EQ(fake_a.played[i], 0) << "after the song at byte " << i;
    fake_now += 1000000000ull;
    EXPECT_EQ(mp3_get_seconds() * sample_rate, 9498239.0);
    EXPECT_TRUE(mp3_played_out());
    EXPECT_TRUE(music_song_over(static_cast<uint32_t>(music_get_position())));
    fake_now += 5000000000ull;
    EXPECT_EQ(mp3_get_seconds() * sample_rate, 9498239.0);
    EXPECT_TRUE(captured_reports().empty());
}

// The frames of a song whose end a trip through seconds would land one
// sample short of: the position, counted in frames, reaches the length
// exactly and the end test fires on it.
TEST_F(Player, EndTestFiresWhereSecondsWouldHaveLandedOneBelowTheLength)
{
    uint32_t frames = 0;
    for (uint32_t f = sample_rate; f < sample_rate * 20; ++f) {
        if (static_cast<int64_t>(static_cast<double>(f) / sample_rate * sample_rate) == f - 1) {
            frames = f;
            break;
        }
    }
    ASSERT_NE(frames, 0u);
    uint64_t nano = (static_cast<uint64_t>(frames) * 10000000ull + sample_rate - 1) / sample_rate;
    ASSERT_TRUE(mp3_set_duration(nano));
    ASSERT_EQ(music_get_length(), static_cast<int64_t>(frames));
    music_play();
    fake_pull(fake_a, frames - 1000);
    uint32_t position = static_cast<uint32_t>(music_get_position());
    EXPECT_FALSE(music_song_over(position));
    fake_pull(fake_a, 4096);
    fake_now += 2000000000ull;
    position = static_cast<uint32_t>(music_get_position());
    EXPECT_EQ(position, frames);
    EXPECT_TRUE(music_song_over(position));
}

// A device that goes on pulling silence after the song, in real time: the
// clock runs on through the device's latency to the song's end and the run
// ends there, however long the latency is (a pull of silence carries no song
// frame, so it says nothing of when the song's last frame is heard).
class EndThroughLatency : public Player, public ::testing::WithParamInterface<uint32_t> {};
TEST_P(EndThroughLatency, TheClockReachesTheEndWhileTheDevicePullsSilence)
{
    const uint32_t latency = GetParam();
    ASSERT_TRUE(mp3_set_duration(3000000000ull));
    const int64_t length = music_get_length();
    fake_a.latency = latency;
    music_play();
    const uint32_t chunk = 1024;
    const uint64_t chunk_ns = chunk * 1000000000ull / sample_rate;
    while (fake_a.played.size() < static_cast<size_t>(length) * 4u) {
        fake_pull(fake_a, chunk);
        fake_now += chunk_ns;
        music_get_position();
    }
    if (latency > chunk) {
        EXPECT_FALSE(mp3_played_out()) << "ended before the latency drained";
    }
    // Silence for the latency and two seconds more, read as the frame loop does.
    for (uint64_t pulled = 0; pulled < latency + 2ull * sample_rate; pulled += chunk) {
        fake_pull(fake_a, chunk);
        fake_now += chunk_ns;
        music_get_position();
    }
    EXPECT_TRUE(mp3_played_out());
    EXPECT_EQ(music_get_position(), length);
}
INSTANTIATE_TEST_SUITE_P(Player, EndThroughLatency, ::testing::Values(0u, 2048u, 22050u, 44100u));

TEST_F(Player, NoDeviceFallsBackToTheSilentOneAndSaysSoOnce)
{
    ASSERT_TRUE(mp3_set_duration(1800000000ull));
    fake_a.open_fails = true;
    StreamCapture capture;
    music_play();
    std::string err = capture.finish();
    EXPECT_NE(err.find("no sound"), std::string::npos);
    EXPECT_TRUE(fake_b.started);
    EXPECT_TRUE(captured_reports().empty());
}

TEST_F(Player, SilentDeviceKeepsTimeOnTheMonotonicClock)
{
    mp3_start(test_services(FakeOps<&fake_a>::ops(), &silent_audio_output()));
    ASSERT_TRUE(mp3_set_duration(30000000ull)); // 3 s, 132300 frames
    fake_a.open_fails = true;
    StreamCapture capture;
    music_play();
    EXPECT_EQ(music_get_position(), 0);
    fake_now += 500000000ull;
    EXPECT_EQ(music_get_position(), 22050);
    fake_now += 1000000000ull;
    EXPECT_EQ(music_get_position(), 66150);
    fake_now += 10000000000ull;
    EXPECT_EQ(music_get_position(), 132300);
    EXPECT_TRUE(music_song_over(132300));
    music_play(); // a second start says nothing more
    std::string err = capture.finish();
    EXPECT_EQ(err.find("no sound"), err.rfind("no sound"));
}

TEST_F(Player, SdlDummyDriverIsNoClockSoTheSilentDevicePlays)
{
    mp3_start(test_services(&platform_audio_output(), &silent_audio_output()));  // the real devices
    ASSERT_TRUE(mp3_set_duration(10000000ull)); // 1 s
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    StreamCapture capture;
    music_play();
    std::string err = capture.finish();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_NE(err.find("no sound"), std::string::npos) << err;
    EXPECT_NE(err.find("dummy"), std::string::npos) << err;
    EXPECT_TRUE(captured_reports().empty());
    fake_now += 250000000ull;
    EXPECT_EQ(music_get_position(), 11025);
    fake_now += 2000000000ull;
    EXPECT_EQ(music_get_position(), 44100);
    EXPECT_TRUE(music_song_over(44100));
}

TEST_F(Player, DeviceFailuresReportTheirLinesAndTheClockStandsStill)
{
    ASSERT_TRUE(mp3_set_duration(1800000000ull));
    fake_a.open_fails = true;
    fake_b.open_fails = true;
    StreamCapture capture;
    music_play();
    capture.finish();
    EXPECT_EQ(captured_lines(), (std::vector<int>{327, 328}));
    fake_now += 5000000000ull;
    EXPECT_EQ(music_get_position(), 0);
    EXPECT_FALSE(music_song_over(0));
    music_end(); // nothing open: only the buffer goes
    EXPECT_EQ(mp3_pcm_buffer(), nullptr);
}

TEST_F(Player, StartFailureReportsLine329)
{
    ASSERT_TRUE(mp3_set_duration(1800000000ull));
    fake_a.start_fails = true;
    music_play();
    ASSERT_EQ(captured_lines(), std::vector<int>{329});
    EXPECT_EQ(captured_reports()[0].expression, "(waveOutWrite ( hWaveOut, &WaveHDR, sizeof(WaveHDR) )) == 0");
}

// Every frame of the song different from its neighbours, so that the bytes
// a pull hands say which frame of the song they are.
static void number_the_frames()
{
    uint8_t* pcm = const_cast<uint8_t*>(mp3_pcm_buffer());
    for (uint32_t frame = 0; frame < mp3_pcm_buffer_size() / 4; ++frame) {
        uint32_t v = frame * 2654435761u + 1;
        std::memcpy(pcm + frame * 4u, &v, 4);
    }
}

// The next pull of frames from the device f, compared with the song from frame on.
static bool next_pull_is_the_song_from(FakeOutput& f, int64_t frame, uint32_t frames)
{
    size_t before = f.played.size();
    fake_pull(f, frames);
    return std::memcmp(f.played.data() + before, mp3_pcm_buffer() + frame * 4, frames * 4u) == 0;
}

TEST_F(Player, PauseHoldsTheClockAndResumePlaysOnFromTheSameSample)
{
    ASSERT_TRUE(mp3_set_duration(30000000ull)); // 3 s, 132300 frames
    number_the_frames();
    fake_a.latency = 2048;
    music_pause(); // before playback: nothing to pause
    EXPECT_FALSE(music_paused());
    music_play();
    ASSERT_TRUE(next_pull_is_the_song_from(fake_a, 0, 8192));
    fake_now += 20000000ull;
    const int64_t at = music_get_position();
    ASSERT_GT(at, 0);
    ASSERT_LT(at, 8192); // the device still holds frames that were never heard

    music_pause();
    EXPECT_TRUE(music_paused());
    EXPECT_EQ(fake_a.calls, (std::vector<const char*>{"open", "start", "stop", "close"}));
    fake_now += 5000000000ull;
    EXPECT_EQ(music_get_position(), at);
    music_pause(); // a second pause changes nothing
    fake_now += 1000000000ull;
    EXPECT_EQ(music_get_position(), at);
    EXPECT_FALSE(mp3_played_out());

    music_resume();
    EXPECT_FALSE(music_paused());
    EXPECT_EQ(fake_a.calls.size(), 6u);
    EXPECT_EQ(music_get_position(), at);
    // What was dropped at the pause is played again: the sound goes on from
    // the sample the clock stood at.
    EXPECT_TRUE(next_pull_is_the_song_from(fake_a, at, 4096));
    fake_now += 20000000ull;
    EXPECT_EQ(music_get_position(), at + 4096 - 2048 + 882);

    // The end test still holds: the clock ends exactly on the song's last frame.
    while (fake_a.played.size() < mp3_pcm_buffer_size() + 8192u * 4)
        fake_pull(fake_a, 8192);
    fake_now += 5000000000ull;
    EXPECT_EQ(music_get_position(), music_get_length());
    EXPECT_TRUE(mp3_played_out());
    EXPECT_TRUE(captured_reports().empty());
}

enum class SeekWhen { before_play, playing, paused };

struct SeekCase {
    const char* name;
    SeekWhen when;
    int64_t target;
    int64_t lands;
    friend void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }
};

class Seeks : public Player, public ::testing::WithParamInterface<SeekCase> {};

// The song is 132300 frames long; it is 20000 frames in when the seek comes.
TEST_P(Seeks, TheClockAndTheSoundGoOnFromTheFrameSought)
{
    const SeekCase& c = GetParam();
    ASSERT_TRUE(mp3_set_duration(30000000ull));
    number_the_frames();
    fake_a.latency = 1024;
    if (c.when != SeekWhen::before_play) {
        music_play();
        fake_pull(fake_a, 21024);
        EXPECT_EQ(music_get_position(), 20000);
    }
    if (c.when == SeekWhen::paused)
        music_pause();
    const size_t calls = fake_a.calls.size();
    music_seek(c.target);
    EXPECT_EQ(music_get_position(), c.lands);
    if (c.when == SeekWhen::paused) {
        // Still paused, no device opened: it plays from there on resume.
        fake_now += 1000000000ull;
        EXPECT_EQ(music_get_position(), c.lands);
        EXPECT_EQ(fake_a.calls.size(), calls);
        EXPECT_TRUE(music_paused());
        music_resume();
    } else if (c.when == SeekWhen::before_play) {
        music_play();
    }
    EXPECT_EQ(music_get_position(), c.lands);
    const int64_t left = music_get_length() - c.lands;
    const uint32_t check = static_cast<uint32_t>(std::min<int64_t>(left, 2048));
    EXPECT_TRUE(next_pull_is_the_song_from(fake_a, c.lands, check));
    fake_pull(fake_a, static_cast<uint32_t>(left - check) + 2048);
    fake_now += 1000000000ull;
    EXPECT_EQ(music_get_position(), music_get_length());
    EXPECT_TRUE(music_song_over(static_cast<uint32_t>(music_get_position())));
    EXPECT_TRUE(captured_reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Player, Seeks,
                         ::testing::Values(SeekCase{"Forward", SeekWhen::playing, 73500, 73500},
                                           SeekCase{"Back", SeekWhen::playing, 7000, 7000},
                                           SeekCase{"ToTheStart", SeekWhen::playing, 0, 0},
                                           SeekCase{"BeforeTheStartIsTheStart", SeekWhen::playing, -5, 0},
                                           SeekCase{"PastTheEndIsTheEnd", SeekWhen::playing, 200000, 132300},
                                           SeekCase{"WhilePaused", SeekWhen::paused, 90000, 90000},
                                           SeekCase{"BeforePlay", SeekWhen::before_play, 30000, 30000}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Player, SilentDeviceKeepsTimeThroughPauseAndSeek)
{
    mp3_start(test_services(FakeOps<&fake_a>::ops(), &silent_audio_output()));
    ASSERT_TRUE(mp3_set_duration(30000000ull)); // 3 s, 132300 frames
    fake_a.open_fails = true;
    StreamCapture capture;
    music_play();
    fake_now += 500000000ull;
    EXPECT_EQ(music_get_position(), 22050);
    music_pause();
    fake_now += 1000000000ull;
    EXPECT_EQ(music_get_position(), 22050);
    music_resume();
    EXPECT_EQ(music_get_position(), 22050);
    fake_now += 500000000ull;
    EXPECT_EQ(music_get_position(), 44100);
    music_seek(100000);
    EXPECT_EQ(music_get_position(), 100000);
    fake_now += 250000000ull;
    EXPECT_EQ(music_get_position(), 111025);
    music_seek(11025);
    fake_now += 250000000ull;
    EXPECT_EQ(music_get_position(), 22050);
    fake_now += 10000000000ull;
    EXPECT_EQ(music_get_position(), 132300);
    EXPECT_TRUE(music_song_over(132300));
    std::string err = capture.finish();
    EXPECT_EQ(err.find("no sound"), err.rfind("no sound")) << "said once: " << err;
}

// A device like waveOut: handed the song from the start frame whole, its own
// count of played frames is the clock, through a pause, a resume and seeks.
TEST_F(Player, ADeviceHandedTheSongWholeKeepsTimeByItsOwnCount)
{
    mp3_start(test_services(FakeBufferOps<&fake_a>::ops()));
    ASSERT_TRUE(mp3_set_duration(30000000ull)); // 3 s, 132300 frames
    const uint8_t* song = mp3_pcm_buffer();
    const uint32_t size = mp3_pcm_buffer_size();
    music_play();
    EXPECT_EQ(fake_a.calls, (std::vector<const char*>{"open", "play"}));
    EXPECT_EQ(fake_a.handed, song);
    EXPECT_EQ(fake_a.handed_bytes, size);
    EXPECT_EQ(music_get_position(), 0);
    fake_a.position = 44100;
    fake_now += 60000000000ull; // the time on the monotonic clock plays no part
    EXPECT_EQ(music_get_position(), 44100);
    fake_a.position = 44000; // a count that went back is not followed
    EXPECT_EQ(music_get_position(), 44100);
    fake_a.position = 50000;
    EXPECT_EQ(music_get_position(), 50000);

    music_pause();
    EXPECT_EQ(fake_a.calls, (std::vector<const char*>{"open", "play", "stop", "close"}));
    EXPECT_EQ(music_get_position(), 50000);
    music_resume();
    EXPECT_EQ(fake_a.handed, song + 50000 * 4);
    EXPECT_EQ(fake_a.handed_bytes, size - 50000 * 4);
    EXPECT_EQ(music_get_position(), 50000); // the device counts from 0 again
    fake_a.position = 1000;
    EXPECT_EQ(music_get_position(), 51000);

    music_seek(7000);
    EXPECT_EQ(fake_a.handed, song + 7000 * 4);
    EXPECT_EQ(fake_a.handed_bytes, size - 7000 * 4);
    EXPECT_EQ(music_get_position(), 7000);
    EXPECT_FALSE(mp3_played_out());
    // Played out: the count stands at what it was handed, the clock at the length.
    fake_a.position = 132300 - 7000;
    EXPECT_EQ(music_get_position(), music_get_length());
    EXPECT_TRUE(mp3_played_out());
    EXPECT_TRUE(music_song_over(static_cast<uint32_t>(music_get_position())));
    // A count past the buffer (a device's rounding) still stops at the length.
    fake_a.position = 200000;
    EXPECT_EQ(music_get_position(), music_get_length());

    // A seek to the end hands nothing, and the song is over.
    music_seek(500000);
    EXPECT_EQ(fake_a.handed_bytes, 0u);
    EXPECT_EQ(music_get_position(), music_get_length());
    EXPECT_TRUE(mp3_played_out());
    EXPECT_EQ(fake_a.played.size(), 0u);
    EXPECT_EQ(fake_b.opened, 0);
    EXPECT_TRUE(captured_reports().empty());
}

TEST_F(Player, ADeviceThatCannotPlayTheBufferReportsLine329)
{
    mp3_start(test_services(FakeBufferOps<&fake_a>::ops()));
    ASSERT_TRUE(mp3_set_duration(10000000ull));
    fake_a.start_fails = true;
    music_play();
    EXPECT_EQ(captured_lines(), (std::vector<int>{329}));
    EXPECT_EQ(music_get_position(), 0);
}

TEST_F(Player, StopStopsThenClosesThenFrees)
{
    ASSERT_TRUE(mp3_set_duration(1800000000ull));
    music_play();
    music_end();
    EXPECT_EQ(fake_a.calls, (std::vector<const char*>{"open", "start", "stop", "close"}));
    EXPECT_EQ(mp3_pcm_buffer(), nullptr);
}

// A decoder that cannot be opened, or that misbehaves.
struct FakeDecoder {
    static inline bool open_fails = false;
    static inline Mp3OpenFailure open_failure = Mp3OpenFailure::other;
    static inline bool convert_fails = false;
    static inline uint64_t frames = sample_rate;
    static inline uint32_t output_per_block = 4608;
    static bool ready(std::string&) { return true; }
    static bool open(Mp3Feed** feed, Mp3OpenFailure& failure, std::string& error)
    {
        static int token;
        *feed = open_fails ? nullptr : reinterpret_cast<Mp3Feed*>(&token);
        if (open_fails) {
            failure = open_failure;
            error = "the fake opens no stream";
        }
        return !open_fails;
    }
    static bool output_size(Mp3Feed*, uint32_t, uint32_t* out, std::string&)
    {
        *out = output_per_block;
        return true;
    }
    static bool prepare(Mp3Feed*, std::string&) { return true; }
    static bool convert(Mp3Feed*, const uint8_t*, uint32_t, uint8_t* out, uint32_t capacity, uint32_t* used,
                        std::string& error)
    {
        // Always more than it was asked for, to see the player hold the bound.
        std::memset(out, 0x55, capacity);
        *used = capacity + 1000;
        if (convert_fails)
            error = "the fake converts nothing";
        return !convert_fails;
    }
    static bool unprepare(Mp3Feed*, std::string&) { return true; }
    static bool close(Mp3Feed*, std::string&) { return true; }
    static bool count(const uint8_t*, uint32_t, uint64_t* f, std::string&)
    {
        *f = frames;
        return true;
    }
    static const Mp3DecoderOps* ops()
    {
        static const Mp3DecoderOps o = {ready, open, output_size, prepare, convert, unprepare, close, count};
        return &o;
    }
};

// Starts the player on the test services with the fake decoder, and the
// song's buffer from allocate when one is given.
void start_with_fake_decoder(uint8_t* (*allocate)(uint32_t bytes) = nullptr)
{
    MusicServices services = test_services();
    services.decoder = FakeDecoder::ops();
    if (allocate)
        services.allocate_pcm = allocate;
    mp3_start(services);
}

// mp3_decode and mp3_load_file, with the convention's reason checked: said
// when they fail, and one line.
bool decode(const std::vector<uint8_t>& image)
{
    std::string error;
    const bool decoded = mp3_decode(image.data(), static_cast<uint32_t>(image.size()), error);
    EXPECT_EQ(decoded, error.empty()) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    return decoded;
}

bool load(const std::string& path)
{
    std::string error;
    const bool loaded = mp3_load_file(path.c_str(), error);
    EXPECT_EQ(loaded, error.empty()) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    return loaded;
}

// Four valid MPEG 1 layer 3 frames, 128 kbps, 44100 Hz, joint stereo.
std::vector<uint8_t> tiny_mp3(size_t frames)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < frames; ++i) {
        std::vector<uint8_t> frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0x44;
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

struct OpenFailure {
    Mp3OpenFailure failure;
    int line;
    const char* expression;
    friend void PrintTo(const OpenFailure& c, std::ostream* os) { *os << static_cast<int>(c.failure); }
};

class DecoderOpen : public Player, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(DecoderOpen, ReportsTheKindAndLeavesASilentSongOfFullLength)
{
    FakeDecoder::open_fails = true;
    FakeDecoder::open_failure = GetParam().failure;
    FakeDecoder::frames = sample_rate;
    start_with_fake_decoder();
    auto image = tiny_mp3(8);
    std::string error;
    EXPECT_FALSE(mp3_decode(image.data(), static_cast<uint32_t>(image.size()), error));
    // The decoder's own reason stays in the decode's, one line; the report
    // box shows the check alone.
    EXPECT_NE(error.find("the fake opens no stream"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    ASSERT_EQ(captured_lines(), std::vector<int>{GetParam().line});
    EXPECT_EQ(captured_reports()[0].expression, GetParam().expression);
    EXPECT_EQ(captured_reports()[0].text, mp3_report_text(GetParam().line, GetParam().expression));
    EXPECT_EQ(music_get_length(), sample_rate);
    ASSERT_NE(mp3_pcm_buffer(), nullptr);
    EXPECT_EQ(mp3_pcm_buffer_size(), 176400u);
    const uint8_t* pcm = mp3_pcm_buffer();
    EXPECT_TRUE(std::all_of(pcm, pcm + mp3_pcm_buffer_size(), [](uint8_t b) { return b == 0; }));
    FakeDecoder::open_fails = false;
}

INSTANTIATE_TEST_SUITE_P(
    Player, DecoderOpen,
    ::testing::Values(OpenFailure{Mp3OpenFailure::bad_parameters, 218,
                                  "!\"Invalid parameters passed to acmStreamOpen\""},
                      OpenFailure{Mp3OpenFailure::no_decoder, 221,
                                  "!\"No ACM filter found capable of decoding MP3\""},
                      OpenFailure{Mp3OpenFailure::other, 224, "!\"Some error opening ACM decoding stream!\""}));

TEST_F(Player, DecoderOutputNeverRunsPastTheBuffer)
{
    FakeDecoder::frames = 1000; // far less than the blocks will give
    FakeDecoder::convert_fails = false;
    start_with_fake_decoder();
    auto image = tiny_mp3(30);
    EXPECT_TRUE(decode(image));
    EXPECT_TRUE(captured_reports().empty());
    EXPECT_EQ(mp3_pcm_buffer_size(), 4000u);
    EXPECT_EQ(mp3_decoded_bytes(), 4000u);
}

uint8_t* refuse_allocation(uint32_t)
{
    return nullptr;
}

int allocations;
uint8_t* count_then_refuse(uint32_t)
{
    ++allocations;
    return nullptr;
}

// What the decoder claims for the length, bounded by what the image can hold,
// and what becomes of a buffer that cannot be had: a message, a failed decode
// and no buffer, never a crash or a giant allocation.
TEST_F(Player, ForgedLengthIsBoundedByTheImage)
{
    auto image = tiny_mp3(8); // 3336 bytes
    FakeDecoder::frames = uint64_t{1} << 40;
    start_with_fake_decoder();
    EXPECT_TRUE(decode(image));
    // No stream holds more than 245 output frames per byte.
    EXPECT_LE(music_get_length(), static_cast<int64_t>((image.size() + 1) * 245));
    EXPECT_GT(music_get_length(), 44100);
    EXPECT_EQ(mp3_pcm_buffer_size() / 4, static_cast<uint32_t>(music_get_length()));
    FakeDecoder::frames = 44100;
}

TEST_F(Player, TooLongASongIsRefusedWithoutAskingForIt)
{
    allocations = 0;
    MusicServices refusing = test_services();
    refusing.allocate_pcm = count_then_refuse;
    mp3_start(refusing);
    EXPECT_FALSE(mp3_set_duration(uint64_t{30000} * 10000000)); // 30000 s: 5.3 GB of PCM
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(mp3_pcm_buffer(), nullptr);
    EXPECT_EQ(mp3_pcm_buffer_size(), 0u);
}

// A name that is no regular file fails the open check at once. Opening a
// FIFO plainly waits for a writer: should that come back, a writer comes
// after a while to end the wait, and the reports then tell.
TEST_F(Player, ANameThatIsNoRegularFileFailsTheOpenCheckWithoutWaiting)
{
    TempDir dir;
    const std::string fifo = dir.file("song.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path);
        captured_reports().clear();
        std::atomic<bool> returned{false};
        std::thread writer([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!returned) {
                if (std::chrono::steady_clock::now() > deadline) {
                    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        EXPECT_FALSE(load(path));
        returned = true;
        writer.join();
        EXPECT_EQ(captured_lines(), std::vector<int>{52});
    }
}

// A file larger than any song the player can hold fails the size check
// before any of it is read: reading it would take its size in memory.
TEST_F(Player, AFileTooLargeForAnySongIsRefusedBeforeItIsRead)
{
    // Every byte of the longest song at the highest bit rate still fits.
    EXPECT_GE(mp3_largest_file, static_cast<uint64_t>(4294967296.0 / 176400 * 448000 / 8));
    TempDir dir;
    const std::string path = dir.file("huge.mp3");
    std::fclose(std::fopen(path.c_str(), "wb"));
    std::filesystem::resize_file(path, mp3_largest_file + 1);  // sparse: no disk taken
    struct rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_FALSE(load(path));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(captured_lines(), std::vector<int>{56});
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KB more at the peak";
}

TEST_F(Player, FailedPcmAllocationFailsTheDecodeAndTheSongStaysSilent)
{
    FakeDecoder::frames = 44100;
    start_with_fake_decoder(refuse_allocation);
    auto image = tiny_mp3(8);
    EXPECT_FALSE(decode(image));
    EXPECT_EQ(mp3_pcm_buffer(), nullptr);
    EXPECT_EQ(mp3_pcm_buffer_size(), 0u);
    // The run still has an end: the device plays silence, and the clock
    // stands at the end of the nothing there is from the first pull.
    music_play();
    EXPECT_EQ(fake_a.opened, 1);
    fake_pull(fake_a, 4096);
    fake_now += 1000000;
    EXPECT_TRUE(mp3_played_out());
    EXPECT_TRUE(music_song_over(static_cast<uint32_t>(music_get_position())));
}

TEST_F(Player, ConvertFailureIsReportedPerBlockAndTheRunGoesOn)
{
    FakeDecoder::frames = sample_rate;
    FakeDecoder::convert_fails = true;
    start_with_fake_decoder();
    auto image = tiny_mp3(3); // 1251 bytes: two whole blocks
    EXPECT_TRUE(decode(image));
    EXPECT_EQ(captured_lines(), (std::vector<int>{263, 263}));
    FakeDecoder::convert_fails = false;
}

TEST_F(Player, ReportTextNamesProgramFileLineAndExpression)
{
    std::string text = mp3_report_text(52, "hFile != INVALID_HANDLE_VALUE");
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    EXPECT_NE(text.find(std::string("Program: ") + exe + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("File: mp3player\nLine: 52\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Expression: hFile != INVALID_HANDLE_VALUE"), std::string::npos) << text;
}

ReportAnswer answer_abort(const char*, const char*)
{
    return ReportAnswer::abort_run;
}
ReportAnswer answer_retry(const char*, const char*)
{
    return ReportAnswer::retry;
}

TEST(PlayerReport, AbortEndsTheProcessWithCode3)
{
    EXPECT_EXIT(
        {
            mp3_report_set_ask(answer_abort);
            std::string error;
            mp3_load_file("/nonexistent/Kalvatorppa_05.mp3", error);
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "Line: 52");
}

TEST(PlayerReport, WithoutDialogsTheBoxAnswersAbort)
{
    EXPECT_EXIT(
        {
            setenv("INTRO_NO_DIALOGS", "1", 1);
            mp3_report_set_ask(nullptr);
            std::string error;
            mp3_load_file("/nonexistent/Kalvatorppa_05.mp3", error);
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "hFile != INVALID_HANDLE_VALUE");
}

TEST(PlayerReport, RetryWithoutADebuggerGoesOnLikeIgnore)
{
    mp3_report_set_ask(answer_retry);
    EXPECT_FALSE(load("/nonexistent/Kalvatorppa_05.mp3"));
    mp3_report_set_ask(nullptr);
}

} // namespace
