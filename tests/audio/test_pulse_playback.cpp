// Playback through a real sound server: a private PulseAudio with a null
// sink, recorded from its monitor with parec while SDL plays the song.
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "platform/mono_clock.h"
#include "fixtures/audio_fixtures.h"
#include "tests/audio/report_capture.h"
#include "fixtures/process.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The frames of one buffer that SDL's device pulls (platform/linux/audio_output.cpp).
const double device_buffer_frames = 1024;

// The player's clock source during these tests: the monotonic clock, and a
// count of the device's pulls (pull_song asks for the time once per pull, on
// the device's thread) made after pulls_from_ns.
std::atomic<uint64_t> pulls_from_ns{UINT64_MAX};
std::atomic<int> late_pulls{0};
std::thread::id test_thread;

uint64_t counting_clock()
{
    uint64_t now = mono_now_ns();
    if (std::this_thread::get_id() != test_thread && now >= pulls_from_ns.load())
        ++late_pulls;
    return now;
}

struct Reading {
    double seconds; // monotonic
    uint64_t frames;
    bool timed; // read without a hold-up, so seconds is when it was read
};

size_t first_sound(const uint8_t* pcm, size_t bytes)
{
    for (size_t i = 0; i + 1 < bytes; i += 2)
        if (pcm[i] || pcm[i + 1])
            return i / 4 * 4;
    return bytes;
}

// The song as the sink's monitor recorded it, aligned on the first sound. A
// loaded machine can make the sound server run dry for a moment; it then
// plays silence and goes on where it was. Such a gap delays the rest but
// loses nothing, so silent frames of the recording that the song does not
// have at that point are skipped and kept as gaps; any other difference ends
// the match. The recording is the server's own count of what it played: each
// of its frames took one frame of the sink's time.
struct Gap {
    size_t song_frame; // the song frame that played after it
    size_t frames;
};
struct Heard {
    size_t frames = 0; // song frames found in order from the song's start
    std::vector<Gap> gaps;
    bool aligned = false;
    // Silent frames the server played between song frames from and to.
    size_t gap_frames(size_t from, size_t to) const
    {
        size_t sum = 0;
        for (const Gap& g : gaps)
            if (g.song_frame > from && g.song_frame <= to)
                sum += g.frames;
        return sum;
    }
};

// Follows the song from byte i and the recording from byte j while they
// agree, skipping the silent frames of the recording's gaps.
void match_on(const std::vector<uint8_t>& song, const std::vector<uint8_t>& recording, size_t i, size_t j, Heard& heard)
{
    while (i + 4 <= song.size() && j + 4 <= recording.size()) {
        if (std::memcmp(&song[i], &recording[j], 4) == 0) {
            i += 4;
            j += 4;
        } else if (recording[j] == 0 && recording[j + 1] == 0 && recording[j + 2] == 0 && recording[j + 3] == 0) {
            if (heard.gaps.empty() || heard.gaps.back().song_frame != i / 4)
                heard.gaps.push_back({i / 4, 0});
            ++heard.gaps.back().frames;
            j += 4;
        } else {
            break;
        }
    }
    heard.frames = i / 4;
}

Heard heard_song(const std::vector<uint8_t>& song, const std::vector<uint8_t>& recording)
{
    Heard heard;
    size_t in_song = first_sound(song.data(), song.size());
    size_t in_recording = first_sound(recording.data(), recording.size());
    if (in_recording >= recording.size() || in_recording < in_song)
        return heard;
    heard.aligned = true;
    match_on(song, recording, 0, in_recording - in_song, heard);
    return heard;
}

// The song from song_frame on, found in the recording by its first 256
// frames (a sweep: no stretch of it repeats) and followed as heard_song
// follows it. The last place they play is taken: what the server held at a
// pause may have played the same frames once before.
Heard heard_song_from(const std::vector<uint8_t>& song, const std::vector<uint8_t>& recording, size_t song_frame)
{
    Heard heard;
    const size_t from = song_frame * 4;
    const size_t probe = std::min<size_t>(256 * 4, song.size() - from);
    for (size_t j = recording.size() / 4 * 4; j >= 4;) {
        j -= 4;
        if (j + probe <= recording.size() && std::memcmp(&song[from], &recording[j], probe) == 0) {
            heard.aligned = true;
            match_on(song, recording, from, j, heard);
            break;
        }
    }
    return heard;
}

class PulsePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pulse.server().empty()) << "pulseaudio did not start";
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        MusicServices services = music_platform_services();
        services.now_ns = counting_clock;
        mp3_start(services);
        captured_reports().clear();
        mp3_report_set_ask(capture_and_ignore);
        test_thread = std::this_thread::get_id();
        pulls_from_ns = UINT64_MAX;
        late_pulls = 0;
        ASSERT_TRUE(make_wav(dir.file("song.wav"), 2.0, sample_rate, 2));
        ASSERT_TRUE(lame_encode(dir.file("song.wav"), dir.file("song.mp3"), "-b 192"));
        std::string error;
        ASSERT_TRUE(mp3_load_file(dir.file("song.mp3").c_str(), error)) << error;
        ASSERT_GT(mp3_decoded_bytes(), 0u);
    }
    void TearDown() override
    {
        music_end();
        mp3_report_set_ask(nullptr);
        if (recorder.pid > 0) {
            signal_process(recorder, SIGKILL);
            wait_process(recorder, 5.0);
        }
    }

    void start_recording()
    {
        recorder = spawn_process({"parec", "-d", PulseServer::monitor(), "--format=s16le", "--rate=44100",
                                  "--channels=2", "--raw", "--latency-msec=10", dir.file("rec.raw")},
                                 {pulse.env(), "HOME=" + dir.path()});
        bool connected = wait_until(
            [&] {
                auto list = run_process({"pactl", "list", "short", "source-outputs"},
                                        {pulse.env(), "HOME=" + dir.path()}, 5);
                return list.exit_code == 0 && !list.out.empty();
            },
            10.0);
        ASSERT_TRUE(connected) << "parec did not connect";
    }

    // Waits until the recording ends in 100 ms of silence after some sound:
    // the server has played out what it held. False at the deadline.
    bool wait_for_silent_tail(double seconds)
    {
        const size_t tail = static_cast<size_t>(sample_rate / 10) * 4;
        return wait_until(
            [&] {
                std::vector<uint8_t> so_far = read_bytes(dir.file("rec.raw"));
                size_t first = first_sound(so_far.data(), so_far.size());
                return first < so_far.size() && so_far.size() >= first + tail &&
                       std::all_of(so_far.end() - static_cast<long>(tail), so_far.end(),
                                   [](uint8_t b) { return b == 0; });
            },
            seconds);
    }

    std::vector<uint8_t> stop_recording()
    {
        signal_process(recorder, SIGINT);
        ProcessResult r = wait_process(recorder, 5.0);
        EXPECT_FALSE(r.timed_out);
        return read_bytes(dir.file("rec.raw"));
    }

    // Reads the clock every 2 ms until it stands at the end or until seconds
    // pass. A reading is timed by the monotonic clock just before and just
    // after it; one that a busy machine held up for more than a millisecond
    // has no reliable time and is marked so.
    std::vector<Reading> watch_clock(double seconds, bool to_the_end)
    {
        std::vector<Reading> readings;
        double start = static_cast<double>(mono_now_ns()) * 1e-9;
        for (;;) {
            uint64_t before = mono_now_ns();
            double clock = mp3_get_seconds();
            uint64_t after = mono_now_ns();
            double now = static_cast<double>(before / 2 + after / 2) * 1e-9;
            readings.push_back({now, static_cast<uint64_t>(std::llround(clock * sample_rate)),
                                after - before < 1000000});
            if ((to_the_end && mp3_played_out()) || now - start > seconds)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return readings;
    }

    PulseServer pulse;
    TempDir dir;
    ChildProcess recorder;
};

TEST_F(PulsePlayback, RecordingIsTheDecodedSongAndTheClockEndsOnIt)
{
    std::vector<uint8_t> song(mp3_pcm_buffer(), mp3_pcm_buffer() + mp3_pcm_buffer_size());
    const size_t song_frames = song.size() / 4;
    start_recording();
    music_play();
    auto readings = watch_clock(10.0, true);
    ASSERT_TRUE(mp3_played_out()) << "the clock did not reach the end";
    EXPECT_EQ(readings.back().frames, song_frames);
    // Every byte of the song must come through, in order.
    Heard heard;
    bool whole = wait_until(
        [&] {
            heard = heard_song(song, read_bytes(dir.file("rec.raw")));
            return heard.frames == song_frames;
        },
        10.0);
    music_end();
    std::vector<uint8_t> recording = stop_recording();
    if (!whole)
        heard = heard_song(song, recording);
    EXPECT_TRUE(captured_reports().empty());
    ASSERT_TRUE(heard.aligned) << "silence recorded";
    EXPECT_EQ(heard.frames, song_frames) << "the recording differs from the song at frame " << heard.frames
                                         << " of " << song_frames << " (after " << heard.gap_frames(0, song_frames)
                                         << " frames of gaps)";

    // The clock runs at the sink's pace. Between two readings the sink played
    // the song frames the clock advanced plus the silence of any gap the
    // server recorded between those frames; both together must fill the time
    // that passed. The clock is an estimate from the device's pulls, good to
    // within one device buffer of the truth at any reading (test_audio_clock
    // holds it to that), so the two may differ by 1% plus one buffer. Readings
    // well inside the song keep the start and the end out of it.
    const Reading* first = nullptr;
    const Reading* last = nullptr;
    for (auto& r : readings) {
        if (!first && r.timed && r.frames > 4410)
            first = &r;
        if (r.timed && r.frames < song_frames - 4410)
            last = &r;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    double sink_frames = (last->seconds - first->seconds) * sample_rate;
    double advanced = static_cast<double>(last->frames - first->frames);
    double silence = static_cast<double>(heard.gap_frames(first->frames, last->frames));
    RecordProperty("gap_ms", static_cast<int>(silence * 1000 / sample_rate));
    std::printf("clock advanced %.0f frames, sink played %.0f of silence, in %.0f frames' time\n", advanced, silence,
                sink_frames);
    EXPECT_NEAR(advanced + silence, sink_frames, sink_frames * 0.01 + device_buffer_frames)
        << "the clock advanced " << advanced << " frames while the sink played " << silence << " of silence in "
        << sink_frames << " frames' time";
}

TEST_F(PulsePlayback, ClockAtAStopMatchesWhatWasRecorded)
{
    std::vector<uint8_t> song(mp3_pcm_buffer(), mp3_pcm_buffer() + mp3_pcm_buffer_size());
    start_recording();
    music_play();
    watch_clock(1.0, false);
    // The song plays on between the reading and the stop, for as long as a
    // busy machine keeps this thread from stopping it: the device's pulls in
    // that time are counted rather than the time assumed short.
    pulls_from_ns = mono_now_ns();
    double at_stop = mp3_get_seconds();
    music_end();
    int pulls_after = late_pulls.load();
    pulls_from_ns = UINT64_MAX;
    // What the server still held plays out, then the sink is silent.
    EXPECT_TRUE(wait_for_silent_tail(10.0)) << "the sound did not stop";
    std::vector<uint8_t> recording = stop_recording();

    Heard heard = heard_song(song, recording);
    ASSERT_TRUE(heard.aligned) << "silence recorded";
    double heard_seconds = static_cast<double>(heard.frames) / sample_rate;
    RecordProperty("clock_at_stop_ms", static_cast<int>(at_stop * 1000));
    RecordProperty("heard_ms", static_cast<int>(heard_seconds * 1000));
    double pulled_after = pulls_after * device_buffer_frames / sample_rate;
    std::printf("clock at stop %.1f ms, song heard %.1f ms, %d pulls after the reading, gaps %.1f ms\n",
                at_stop * 1000, heard_seconds * 1000, pulls_after,
                static_cast<double>(heard.gap_frames(0, heard.frames - 1)) * 1000 / sample_rate);
    // What the server still held when the device closed may or may not be
    // played, so the two differ by up to the device latency (two buffers,
    // 46 ms), plus what the device pulled after the reading.
    EXPECT_GE(heard_seconds, at_stop - 0.05);
    EXPECT_LE(heard_seconds, at_stop + pulled_after + 0.05);
}

// Pause, resume and a seek while the sink records: after the resume the
// sound is the song from the sample the clock held, and after the seek the
// song from the frame sought, to its end, where the clock ends too.
TEST_F(PulsePlayback, AfterAResumeOrASeekTheSoundIsTheSongFromThePosition)
{
    std::vector<uint8_t> song(mp3_pcm_buffer(), mp3_pcm_buffer() + mp3_pcm_buffer_size());
    const size_t song_frames = song.size() / 4;
    start_recording();
    music_play();
    watch_clock(0.3, false);
    music_pause();
    const int64_t at_pause = music_get_position();
    ASSERT_GT(at_pause, 0);
    // The clock holds while paused, and the sink goes quiet.
    EXPECT_TRUE(wait_for_silent_tail(10.0)) << "the sound did not stop at the pause";
    EXPECT_EQ(music_get_position(), at_pause);
    music_resume();
    EXPECT_GE(music_get_position(), at_pause);
    watch_clock(0.3, false);
    const int64_t at_seek = music_get_position();
    const int64_t target = 55000; // ahead of anything played so far: 1.25 s into the 2 s song
    ASSERT_LT(at_seek, target);
    const uint64_t seek_from_ns = mono_now_ns();
    music_seek(target);
    const double seek_ms = static_cast<double>(mono_now_ns() - seek_from_ns) * 1e-6;
    EXPECT_GE(music_get_position(), target);
    auto readings = watch_clock(10.0, true);
    ASSERT_TRUE(mp3_played_out()) << "the clock did not reach the end";
    EXPECT_EQ(readings.back().frames, song_frames);
    Heard after_seek;
    bool whole = wait_until(
        [&] {
            after_seek = heard_song_from(song, read_bytes(dir.file("rec.raw")), static_cast<size_t>(target));
            return after_seek.frames == song_frames;
        },
        10.0);
    music_end();
    std::vector<uint8_t> recording = stop_recording();
    if (!whole)
        after_seek = heard_song_from(song, recording, static_cast<size_t>(target));
    EXPECT_TRUE(captured_reports().empty());
    ASSERT_TRUE(after_seek.aligned) << "the song from the frame sought was not heard";
    EXPECT_EQ(after_seek.frames, song_frames) << "after the seek the recording differs from the song at frame "
                                              << after_seek.frames;
    // From the resume the song plays on from the sample held, up to about
    // where the clock stood at the seek (less what the server still held
    // when the device closed, up to the device latency, as at a stop).
    Heard after_resume = heard_song_from(song, recording, static_cast<size_t>(at_pause));
    ASSERT_TRUE(after_resume.aligned) << "the song from the paused sample was not heard";
    std::printf("paused at frame %lld, heard on from it to %zu, clock at the seek %lld, sought %lld; "
                "the seek reopened the device in %.1f ms\n",
                static_cast<long long>(at_pause), after_resume.frames, static_cast<long long>(at_seek),
                static_cast<long long>(target), seek_ms);
    EXPECT_GE(static_cast<double>(after_resume.frames), static_cast<double>(at_seek) - 0.05 * sample_rate);
    EXPECT_LT(static_cast<int64_t>(after_resume.frames), target);
}

} // namespace
