// The Windows build's sound path under wine, against the Linux build: the
// ACM decode of a LAME file is the player's libmpg123 decode of it (offset 0,
// the same length, samples within 2), and the waveOut clock advances and
// stops exactly at the end of the song; a windowed run of the presentation
// on a sound server plays the whole song and ends by itself at its end. The
// Windows programs come from the
// x64 build tree, built by this test's fixture; the prefix is the run's.
#include "audio/mp3player.h"
#include "fixtures/audio_fixtures.h"
#include "fixtures/process.h"
#include "platform/mono_clock.h"
#include "tests/audio/report_capture.h"
#include "tests/windows/wine.h"
#include "tests/support/x11_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

namespace {

std::unique_ptr<TempDir> dir;

std::string windows_program(const std::string& name)
{
    std::string exe = windows_exe(WindowsArch::x64);
    return exe.substr(0, exe.rfind('/')) + "/tests/windows/sound/" + name;
}

// Runs a Windows program in the run's wine prefix, from the test's folder.
ProcessResult wine_run(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    std::vector<std::string> all = {"WINEPREFIX=" + wine_prefix(), "WINEDEBUG=-all",
                                    "WINEDLLOVERRIDES=mscoree,mshtml=", "WINEARCH=win64"};
    all.insert(all.end(), env.begin(), env.end());
    std::vector<std::string> rest(args.begin() + 1, args.end());
    return run_process(wine_command(args[0], rest), all, 120.0, dir->path());
}

class WindowsSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir = std::make_unique<TempDir>(); }
    static void TearDownTestSuite()
    {
        wine_end_all();
        dir.reset();
    }
    void SetUp() override
    {
        ASSERT_FALSE(wine_prefix().empty()) << "no wine prefix: run with the wine_prefix fixture (ctest -L windows)";
        mp3_start(music_platform_services());
        captured_reports().clear();
        mp3_report_set_ask(capture_and_ignore);
    }
    void TearDown() override
    {
        music_end();
        mp3_report_set_ask(nullptr);
    }
};

struct Song {
    const char* name;
    const char* lame_options;
    size_t id3_bytes; // an ID3v2 tag in front, when not 0
    friend void PrintTo(const Song& s, std::ostream* os) { *os << s.name; }
};

class AcmDecode : public WindowsSound, public ::testing::WithParamInterface<Song> {};

int16_t sample(const std::vector<uint8_t>& pcm, size_t i)
{
    return static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
}

TEST_P(AcmDecode, IsTheLinuxDecodeOfTheSameFile)
{
    const Song& song = GetParam();
    std::string wav = dir->file(std::string(song.name) + ".wav");
    std::string mp3 = dir->file(std::string(song.name) + ".mp3");
    ASSERT_TRUE(make_wav(wav, 3.0, 44100, 2));
    ASSERT_TRUE(lame_encode(wav, mp3, song.lame_options));
    if (song.id3_bytes) {
        auto bytes = id3v2_tag(song.id3_bytes, 0);
        auto body = read_bytes(mp3);
        bytes.insert(bytes.end(), body.begin(), body.end());
        write_bytes(mp3, bytes);
    }

    std::string raw = dir->file(std::string(song.name) + ".raw");
    ProcessResult acm = wine_run({windows_program("acm_decode.exe"), mp3, raw});
    ASSERT_EQ(acm.exit_code, 0) << acm.out << acm.err;
    unsigned long long acm_frames = 0, acm_decoded = 0;
    unsigned delay = 0;
    int measured = 0;
    ASSERT_EQ(std::sscanf(acm.out.c_str(), "frames %llu decoded %llu delay %u measured %d", &acm_frames,
                          &acm_decoded, &delay, &measured),
              4)
        << acm.out;
    // Wine's decoder is libmpg123: the clip measures its delay as 529.
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(delay, 529u);
    std::vector<uint8_t> windows = read_bytes(raw);

    std::string error;
    ASSERT_TRUE(mp3_load_file(mp3.c_str(), error)) << error;
    EXPECT_TRUE(captured_reports().empty());
    std::vector<uint8_t> linux_pcm(mp3_pcm_buffer(), mp3_pcm_buffer() + mp3_pcm_buffer_size());
    uint64_t linux_decoded = mp3_decoded_bytes();

    // The same length, counted and decoded.
    EXPECT_EQ(acm_frames * 4, linux_pcm.size());
    EXPECT_EQ(windows.size(), linux_pcm.size());
    EXPECT_EQ(acm_decoded, linux_decoded);

    // The offset at which the two agree best, over a grid of the song.
    size_t frames = std::min<size_t>(std::min<uint64_t>(acm_decoded, linux_decoded), windows.size()) / 4;
    ASSERT_GT(frames, 44100u * 2);
    long best_offset = 0;
    double best = -1;
    for (long offset = -3000; offset <= 3000; ++offset) {
        double sum = 0;
        for (size_t f = 4000; f + 4000 < frames; f += 97) {
            size_t w = static_cast<size_t>(static_cast<long>(f) + offset);
            sum += std::abs(sample(windows, 2 * w) - sample(linux_pcm, 2 * f));
        }
        if (best < 0 || sum < best) {
            best = sum;
            best_offset = offset;
        }
    }
    EXPECT_EQ(best_offset, 0);
    int worst = 0;
    for (size_t i = 0; i < frames * 2; ++i)
        worst = std::max(worst, std::abs(sample(windows, i) - sample(linux_pcm, i)));
    EXPECT_LE(worst, 2);
    std::printf("%s: offset %ld frames, lengths %zu and %zu bytes, decoded %llu and %llu, max difference %d, "
                "measured decoder delay %u\n",
                song.name, best_offset, windows.size(), linux_pcm.size(), acm_decoded,
                static_cast<unsigned long long>(linux_decoded), worst, delay);
}

INSTANTIATE_TEST_SUITE_P(Lame, AcmDecode,
                         ::testing::Values(Song{"cbr", "-b 128", 0}, Song{"vbr", "-V 2", 0},
                                           Song{"id3_in_front", "-b 192", 4000}, Song{"no_tag", "-b 128 -t", 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The most that wine's sound driver was let drop at a close after the
// buffer was done: 10 ms.
const size_t close_loss = 441;

// Records what the sound server plays while fn runs.
std::vector<uint8_t> recorded(const PulseServer& pulse, const std::function<void()>& fn)
{
    const std::vector<std::string> pulse_env = {pulse.env(), "HOME=" + dir->path()};
    std::string file = dir->file("rec-" + std::to_string(mono_now_ns()) + ".raw");
    ChildProcess recorder = spawn_process({"parec", "-d", PulseServer::monitor(), "--format=s16le", "--rate=44100",
                                           "--channels=2", "--raw", "--latency-msec=10", file},
                                          pulse_env);
    bool connected = wait_until(
        [&] {
            auto list = run_process({"pactl", "list", "short", "source-outputs"}, pulse_env, 5);
            return list.exit_code == 0 && !list.out.empty();
        },
        10.0);
    EXPECT_TRUE(connected) << "parec did not connect";
    fn();
    // The server has played out what it held once its sink is idle again.
    wait_until(
        [&] {
            auto sinks = run_process({"pactl", "list", "short", "sinks"}, pulse_env, 5);
            return sinks.out.find("RUNNING") == std::string::npos;
        },
        10.0);
    signal_process(recorder, SIGINT);
    wait_process(recorder, 5.0);
    return read_bytes(file);
}

// Frames of the recording that are not silent.
size_t sounding_frames(const std::vector<uint8_t>& recording)
{
    size_t n = 0;
    for (size_t i = 0; i + 4 <= recording.size(); i += 4)
        n += (recording[i] | recording[i + 1] | recording[i + 2] | recording[i + 3]) != 0;
    return n;
}

// The device's count advances by steps and stops exactly at the buffer's
// length, also on a device opened again on the second half; and the stop and
// close that follow at once (as the run's end does) still let all of the
// tone be heard.
TEST_F(WindowsSound, WaveOutClockAdvancesAndStopsAtTheSongsEnd)
{
    PulseServer pulse;
    ASSERT_FALSE(pulse.server().empty()) << "pulseaudio did not start";
    const uint64_t frames = 22050;
    ProcessResult run;
    std::vector<uint8_t> recording = recorded(pulse, [&] {
        run = wine_run({windows_program("waveout_clock.exe"), std::to_string(frames)},
                       {pulse.env(), "HOME=" + dir->path()});
    });
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // Two runs: the whole tone, then its second half on a device opened anew.
    std::vector<std::vector<uint64_t>> runs(1);
    std::vector<uint64_t> ends;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long v = 0;
        if (std::sscanf(line.c_str(), "read %llu", &v) == 1) {
            runs.back().push_back(v);
        } else if (std::sscanf(line.c_str(), "end %llu", &v) == 1) {
            ends.push_back(v);
            runs.emplace_back();
        }
    }
    ASSERT_EQ(ends, (std::vector<uint64_t>{frames, frames - frames / 2}));
    for (size_t r = 0; r < 2; ++r) {
        const auto& reads = runs[r];
        ASSERT_FALSE(reads.empty());
        EXPECT_TRUE(std::is_sorted(reads.begin(), reads.end())) << "the position went back";
        std::vector<uint64_t> values(reads);
        values.erase(std::unique(values.begin(), values.end()), values.end());
        EXPECT_GE(values.size(), 3u) << "the position did not advance by steps";
        EXPECT_EQ(reads.back(), ends[r]);
        EXPECT_LE(*std::max_element(reads.begin(), reads.end()), ends[r]);
        std::printf("run %zu: %zu readings, %zu positions, from %llu to %llu\n", r, reads.size(), values.size(),
                    static_cast<unsigned long long>(reads.front()), static_cast<unsigned long long>(reads.back()));
    }
    // Every sample of the tone is sounding, so the sounding frames are what
    // was heard of both runs: all of them, but for the few that wine's sound
    // driver can drop at a close even after the buffer is done (up to 221
    // seen; a reset at the count's end cut about 4300 a run).
    const size_t played = frames + (frames - frames / 2);
    EXPECT_LE(sounding_frames(recording), played);
    EXPECT_GE(sounding_frames(recording) + 2 * close_loss, played);
    std::printf("heard %zu of %llu frames\n", sounding_frames(recording),
                static_cast<unsigned long long>(frames + (frames - frames / 2)));
}

// How much of the song a recording holds: from the song's first sound on,
// frame for frame, over the silent frames a sound server that ran dry for a
// moment on a busy machine put between them. The frames followed.
size_t frames_heard(const std::vector<uint8_t>& song, const std::vector<uint8_t>& recording)
{
    auto first_sound = [](const std::vector<uint8_t>& pcm) {
        size_t i = 0;
        while (i + 4 <= pcm.size() && !(pcm[i] | pcm[i + 1] | pcm[i + 2] | pcm[i + 3]))
            i += 4;
        return i;
    };
    size_t in_song = first_sound(song);
    size_t in_recording = first_sound(recording);
    if (in_recording >= recording.size() || in_recording < in_song)
        return 0;
    size_t i = 0;
    size_t j = in_recording - in_song;
    while (i + 4 <= song.size() && j + 4 <= recording.size()) {
        if (std::memcmp(&song[i], &recording[j], 4) == 0) {
            i += 4;
            j += 4;
        } else if (!(recording[j] | recording[j + 1] | recording[j + 2] | recording[j + 3])) {
            j += 4;
        } else {
            break;
        }
    }
    return i / 4;
}

// The presentation in a window with a sound server: the song is decoded by
// ACM and played by waveOut, and the clock from the device ends the run. The
// server's recording then holds the whole song as ACM decoded it, to its
// last sound (but for what wine's driver may drop at the close): the run
// ended by itself, and not before the song had played.
TEST_F(WindowsSound, AWindowedRunPlaysTheWholeSongThroughWaveOutAndEndsByItself)
{
    XServer x({"-screen", "0", "1920x1080x24"});
    ASSERT_FALSE(x.display().empty());
    PulseServer pulse;
    ASSERT_FALSE(pulse.server().empty()) << "pulseaudio did not start";
    const std::string song = test_song(2);
    ASSERT_FALSE(song.empty());
    std::string raw = dir->file("song.raw");
    ProcessResult acm = wine_run({windows_program("acm_decode.exe"), song, raw});
    ASSERT_EQ(acm.exit_code, 0) << acm.out << acm.err;
    std::vector<uint8_t> decoded = read_bytes(raw);
    ASSERT_GT(decoded.size(), 44100u * 4 * 3);
    // The prefix's processes of a run without a display end first: a window
    // is drawn only by a wine whose session started on one.
    wine_end_all();

    const std::vector<std::string> pulse_env = {pulse.env(), "HOME=" + dir->path()};
    ChildProcess recorder = spawn_process({"parec", "-d", PulseServer::monitor(), "--format=s16le", "--rate=44100",
                                           "--channels=2", "--raw", "--latency-msec=10", dir->file("rec.raw")},
                                          pulse_env);
    ASSERT_TRUE(wait_until(
        [&] {
            auto list = run_process({"pactl", "list", "short", "source-outputs"}, pulse_env, 5);
            return list.exit_code == 0 && !list.out.empty();
        },
        10.0))
        << "parec did not connect";

    std::vector<std::string> env = wine_env(x);
    env.push_back("INTRO_NO_DIALOGS=1");
    env.insert(env.end(), pulse_env.begin(), pulse_env.end());
    ChildProcess run = spawn_process(wine_command(windows_exe(WindowsArch::x64), {"--window", "--music", song, "--scale", "0.25"}),
                                     env, dir->path());
    ProcessResult r = wait_process(run, 120);
    signal_process(recorder, SIGINT);
    wait_process(recorder, 5.0);
    ASSERT_FALSE(r.timed_out) << "the run did not end at the song's end";
    EXPECT_EQ(r.exit_code, 0) << r.err;

    std::vector<uint8_t> recording = read_bytes(dir->file("rec.raw"));
    size_t last_sound = decoded.size() / 4;
    while (last_sound > 0 && !(decoded[4 * last_sound - 4] | decoded[4 * last_sound - 3] |
                               decoded[4 * last_sound - 2] | decoded[4 * last_sound - 1]))
        --last_sound;
    size_t heard = frames_heard(decoded, recording);
    EXPECT_GE(heard + close_loss, last_sound) << "the recording holds the song only up to frame " << heard << " of "
                                 << last_sound << "; the run said:\n" << r.err;
    std::printf("heard %zu of the song's %zu frames (its last sound at %zu)\n", heard, decoded.size() / 4,
                last_sound);
}

} // namespace
