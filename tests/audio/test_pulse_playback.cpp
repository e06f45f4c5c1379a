// Playback through a real sound server: a private PulseAudio with a null
// sink, recorded from its monitor with parec while SDL plays the song.
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "platform/mono_clock.h"
#include "tests/audio/fixtures.h"
#include "tests/audio/report_capture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

struct Reading {
    double seconds; // monotonic
    uint64_t frames;
};

size_t first_sound(const uint8_t* pcm, size_t bytes)
{
    for (size_t i = 0; i + 1 < bytes; i += 2)
        if (pcm[i] || pcm[i + 1])
            return i / 4 * 4;
    return bytes;
}

class PulsePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pulse.server().empty()) << "pulseaudio did not start";
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        mp3_reset();
        captured_reports().clear();
        mp3_report_set_ask(capture_and_ignore);
        ASSERT_TRUE(make_wav(dir.file("song.wav"), 2.0, sample_rate, 2));
        ASSERT_TRUE(lame_encode(dir.file("song.wav"), dir.file("song.mp3"), "-b 192"));
        ASSERT_EQ(mp3_load_file(dir.file("song.mp3").c_str()), result_ok);
        ASSERT_GT(mp3_decoded_bytes(), 0u);
    }
    void TearDown() override
    {
        mp3_reset();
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
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            auto list = run_process({"pactl", "list", "short", "source-outputs"}, {pulse.env(), "HOME=" + dir.path()}, 5);
            if (list.exit_code == 0 && !list.out.empty())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "parec did not connect";
    }

    // Waits until the recording holds at least bytes past its first sound
    // and has then run silent for 100 ms: the server has played out what it
    // held. False at the deadline.
    bool wait_for_silent_tail(size_t bytes, double seconds)
    {
        const size_t tail = static_cast<size_t>(sample_rate / 10) * 4;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<uint8_t> so_far = read_bytes(dir.file("rec.raw"));
            size_t first = first_sound(so_far.data(), so_far.size());
            if (first < so_far.size() && so_far.size() >= first + bytes + tail &&
                std::all_of(so_far.end() - static_cast<long>(tail), so_far.end(), [](uint8_t b) { return b == 0; }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::vector<uint8_t> stop_recording()
    {
        signal_process(recorder, SIGINT);
        ProcessResult r = wait_process(recorder, 5.0);
        EXPECT_FALSE(r.timed_out);
        return read_bytes(dir.file("rec.raw"));
    }

    // Reads the clock every 2 ms until it stands at the end or until seconds pass.
    std::vector<Reading> watch_clock(double seconds, bool to_the_end)
    {
        std::vector<Reading> readings;
        double start = static_cast<double>(mono_now_ns()) * 1e-9;
        for (;;) {
            double now = static_cast<double>(mono_now_ns()) * 1e-9;
            readings.push_back({now, static_cast<uint64_t>(std::llround(mp3_get_seconds() * sample_rate))});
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
    start_recording();
    mp3_play();
    auto readings = watch_clock(10.0, true);
    ASSERT_TRUE(mp3_played_out()) << "the clock did not reach the end";
    EXPECT_EQ(readings.back().frames, song.size() / 4);
    size_t in_song = first_sound(song.data(), song.size());
    EXPECT_TRUE(wait_for_silent_tail(song.size() - in_song, 10.0)) << "the song did not play out";
    mp3_stop();
    std::vector<uint8_t> recording = stop_recording();
    EXPECT_TRUE(captured_reports().empty());

    // Align on the first sound, then every byte of the song must be there.
    size_t in_recording = first_sound(recording.data(), recording.size());
    ASSERT_LT(in_recording, recording.size()) << "silence recorded";
    ASSERT_GE(in_recording, in_song);
    size_t offset = in_recording - in_song;
    ASSERT_GE(recording.size(), offset + song.size()) << "the recording ends before the song";
    // A loaded machine can make the sound server run dry for a moment; it
    // then plays silence and goes on where it was. Such a gap delays the rest
    // but loses nothing, so silent frames of the recording that the song does
    // not have at that point are skipped; any other difference is a loss.
    size_t j = offset;
    size_t gap_frames = 0;
    size_t matched = 0;
    for (size_t i = 0; i < song.size() && j + 4 <= recording.size();) {
        if (std::memcmp(&song[i], &recording[j], 4) == 0) {
            i += 4;
            j += 4;
            matched += 4;
        } else if (recording[j] == 0 && recording[j + 1] == 0 && recording[j + 2] == 0 && recording[j + 3] == 0) {
            j += 4;
            ++gap_frames;
        } else {
            break;
        }
    }
    EXPECT_EQ(matched, song.size()) << "the recording differs from the song at byte " << matched << " of "
                                    << song.size() << " (after " << gap_frames << " frames of gaps)";

    // The clock is a line at 44100 frames per second over the song.
    const Reading* first = nullptr;
    for (auto& r : readings)
        if (!first && r.frames > 4410)
            first = &r;
    ASSERT_NE(first, nullptr);
    const Reading* last = nullptr;
    for (auto& r : readings)
        if (r.frames < song.size() / 4 - 4410)
            last = &r;
    ASSERT_NE(last, nullptr);
    double slope = static_cast<double>(last->frames - first->frames) / (last->seconds - first->seconds);
    EXPECT_NEAR(slope, sample_rate, sample_rate * 0.01);
}

TEST_F(PulsePlayback, ClockAtAStopMatchesWhatWasRecorded)
{
    std::vector<uint8_t> song(mp3_pcm_buffer(), mp3_pcm_buffer() + mp3_pcm_buffer_size());
    start_recording();
    mp3_play();
    watch_clock(1.0, false);
    double at_stop = mp3_get_seconds();
    mp3_stop();
    // What the server still held plays out, then the sink is silent.
    EXPECT_TRUE(wait_for_silent_tail(0, 10.0)) << "the sound did not stop";
    std::vector<uint8_t> recording = stop_recording();

    size_t in_song = first_sound(song.data(), song.size());
    size_t in_recording = first_sound(recording.data(), recording.size());
    ASSERT_LT(in_recording, recording.size());
    size_t offset = in_recording - in_song;
    // The song's frames in the recording: up to where it stops matching.
    size_t heard = 0;
    while (offset + heard + 4 <= recording.size() && heard + 4 <= song.size() &&
           std::equal(song.begin() + static_cast<long>(heard), song.begin() + static_cast<long>(heard + 4),
                      recording.begin() + static_cast<long>(offset + heard)))
        heard += 4;
    double heard_seconds = static_cast<double>(heard / 4) / sample_rate;
    RecordProperty("clock_at_stop_ms", static_cast<int>(at_stop * 1000));
    RecordProperty("heard_ms", static_cast<int>(heard_seconds * 1000));
    std::printf("clock at stop %.1f ms, song heard %.1f ms\n", at_stop * 1000, heard_seconds * 1000);
    // What the server still held when the device closed may or may not be
    // played, so the two differ by up to the device latency (two buffers, 46 ms).
    EXPECT_NEAR(at_stop, heard_seconds, 0.05);
}

} // namespace
