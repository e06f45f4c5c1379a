// The music player's two speed figures in one run:
//  1. probe + decode of a 3-minute 128 kbps file against the mpg123 command
//     line decoding the same file to /dev/null (goal: ratio <= 1.2);
//  2. the clock's smoothness while a private PulseAudio server plays a song:
//     deviation of the position from a straight line (goals: 0.2 ms typical,
//     1 ms worst) and the position at the end (exactly the song's frames).
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "platform/mono_clock.h"
#include "fixtures/audio_fixtures.h"
#include "fixtures/process.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

static double seconds_now()
{
    return static_cast<double>(mono_now_ns()) * 1e-9;
}

// The clock's own reading time, so the figure measures the clock and not
// when this thread happened to run between two calls.
static uint64_t last_clock_ns;
static uint64_t recording_clock()
{
    last_clock_ns = mono_now_ns();
    return last_clock_ns;
}

static double cpu_seconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

static bool make_song(const TempDir& dir, const char* name, double seconds, const char* bitrate)
{
    std::string wav = dir.file(std::string(name) + ".wav");
    char cmd[512];
    // Music-like content: tones, a sweep and some noise, so the decoder works as on a real song.
    std::snprintf(cmd, sizeof cmd,
                  "sox -q -n -r 44100 -c 2 -b 16 '%s' synth %.1f sine 220 sine 330 synth %.1f sine mix 100-4000 "
                  "synth %.1f pinknoise mix gain -6 2>/dev/null",
                  wav.c_str(), seconds, seconds, seconds);
    return run_shell(cmd) && lame_encode(wav, dir.file(name), std::string("-b ") + bitrate);
}

static int decode_figure(const TempDir& dir)
{
    if (!make_song(dir, "three_minutes.mp3", 180.0, "128")) {
        std::fprintf(stderr, "cannot make the 3-minute song\n");
        return 1;
    }
    std::vector<uint8_t> image = read_bytes(dir.file("three_minutes.mp3"));
    double ours = 1e9, theirs = 1e9, ours_cpu = 1e9, theirs_cpu = 1e9;
    mp3_start(music_platform_services());
    for (int round = 0; round < 5; ++round) {
        double c0 = cpu_seconds(RUSAGE_SELF);
        double t0 = seconds_now();
        std::string error;
        const bool r = mp3_decode(image.data(), static_cast<uint32_t>(image.size()), error);
        double t1 = seconds_now();
        ours_cpu = std::min(ours_cpu, cpu_seconds(RUSAGE_SELF) - c0);
        if (!r) {
            std::fprintf(stderr, "decode failed: %s\n", error.c_str());
            return 1;
        }
        ours = std::min(ours, t1 - t0);
        c0 = cpu_seconds(RUSAGE_CHILDREN);
        t0 = seconds_now();
        ProcessResult p = run_process({"sh", "-c",
                                       "mpg123 -q -r 44100 --stereo -e s16 -s '" + dir.file("three_minutes.mp3") +
                                           "' > /dev/null"},
                                      {}, 60.0);
        t1 = seconds_now();
        theirs_cpu = std::min(theirs_cpu, cpu_seconds(RUSAGE_CHILDREN) - c0);
        if (p.exit_code != 0) {
            std::fprintf(stderr, "mpg123 failed\n");
            return 1;
        }
        theirs = std::min(theirs, t1 - t0);
    }
    std::printf("decode: song %.3f s (%u bytes PCM, %u decoded); best of 5: probe+decode %.1f ms wall, %.1f ms CPU; "
                "mpg123 CLI %.1f ms wall, %.1f ms CPU; ratio %.2f wall, %.2f CPU (goal <= 1.2)\n",
                mp3_get_duration(), mp3_pcm_buffer_size(), mp3_decoded_bytes(), ours * 1000, ours_cpu * 1000,
                theirs * 1000, theirs_cpu * 1000, ours / theirs, ours_cpu / theirs_cpu);
    music_end();
    return 0;
}

static int clock_figure(const TempDir& dir)
{
    PulseServer pulse;
    if (pulse.server().empty()) {
        std::fprintf(stderr, "pulseaudio did not start\n");
        return 1;
    }
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    MusicServices services = music_platform_services();
    services.now_ns = recording_clock;
    mp3_start(services);
    std::string error;
    if (!make_song(dir, "twenty_seconds.mp3", 20.0, "192") ||
        !mp3_load_file(dir.file("twenty_seconds.mp3").c_str(), error))
        return 1;
    uint64_t total = mp3_pcm_buffer_size() / 4;
    music_play();
    struct Reading {
        double t;
        double frames;
    };
    std::vector<Reading> readings;
    double start = seconds_now();
    while (!mp3_played_out() && seconds_now() - start < 40.0) {
        // About a frame of a 60 Hz display between reads.
        double frames = mp3_get_seconds() * sample_rate;
        readings.push_back({static_cast<double>(last_clock_ns) * 1e-9, frames});
        std::this_thread::sleep_for(std::chrono::microseconds(16000));
    }
    double end_frames = mp3_get_seconds() * sample_rate;
    music_end();
    // Least-squares line over the song, leaving out the first and last second.
    std::vector<Reading> used;
    for (auto& r : readings)
        if (r.frames > sample_rate && r.frames < static_cast<double>(total) - sample_rate)
            used.push_back(r);
    double n = static_cast<double>(used.size()), st = 0, sf = 0, stt = 0, stf = 0;
    for (auto& r : used) {
        double t = r.t - start;
        st += t;
        sf += r.frames;
        stt += t * t;
        stf += t * r.frames;
    }
    double slope = (n * stf - st * sf) / (n * stt - st * st);
    double offset = (sf - slope * st) / n;
    double sum2 = 0, worst = 0;
    for (auto& r : used) {
        double dev_ms = (r.frames - (offset + slope * (r.t - start))) / sample_rate * 1000.0;
        sum2 += dev_ms * dev_ms;
        worst = std::max(worst, std::fabs(dev_ms));
    }
    std::printf("clock: %zu reads over %.2f s, slope %.1f frames/s, deviation from the line: std dev %.3f ms, "
                "max %.3f ms (goals 0.2 / 1 ms); end %.0f of %llu frames (%s)\n",
                used.size(), used.empty() ? 0.0 : used.back().t - used.front().t, slope, std::sqrt(sum2 / n), worst,
                end_frames, static_cast<unsigned long long>(total),
                end_frames == static_cast<double>(total) ? "exact" : "NOT exact");
    return 0;
}

int main()
{
    TempDir dir;
    int failed = decode_figure(dir);
    failed |= clock_figure(dir);
    return failed;
}
