// Capture from the command line, run as a user would: no song, a log file.
#include "platform/platform_error.h"
#include "platform/png_file.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>

namespace {

int count_lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Without the song a video cannot be made: one line naming the file and the
// ways out, the usage exit code, and never the player's report.
TEST(CaptureSong, AVideoWithoutTheSongIsOneLineAndExitTwo)
{
    const struct {
        bool directory_at_song;  // else nothing is there
        const char* why;
    } cases[] = {
        {false, "No such file or directory"},
        {true, "not a regular file"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.directory_at_song)
            std::filesystem::create_directory(dir.file("Kalvatorppa_05.mp3"));
        ProcessResult r = run_process({intro_binary(), "--capture", "out.mp4", "--from", "60", "--to", "62"},
                                      {"INTRO_NO_DIALOGS=1"}, 60, dir.path());
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        for (const char* part : {"Kalvatorppa_05.mp3", c.why, "--music PATH", "tools/run.sh", "stand-in"})
            EXPECT_NE(r.err.find(part), std::string::npos) << part << " in: " << r.err;
        EXPECT_EQ(r.err.find("Assertion"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.mp4")));
    }
}

// A song that opens but is no MP3 fails the decoder's checks: still one line
// and exit 2, not the report.
TEST(CaptureSong, ASongThatIsNoMp3IsOneLineAndExitTwo)
{
    TempDir dir;
    {
        std::FILE* f = std::fopen(dir.file("Kalvatorppa_05.mp3").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not an mp3 file at all\n", f);
        std::fclose(f);
    }
    ProcessResult r = run_process({intro_binary(), "--capture", "out.mkv", "--from", "1", "--to", "2"},
                                  {"INTRO_NO_DIALOGS=1"}, 60, dir.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("cannot read the song Kalvatorppa_05.mp3"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mkv")));
}

// PNG frames need no song when the span is given; the log says so. In a log
// file, progress comes as whole lines, never carriage returns.
TEST(CaptureSong, PngFramesWithoutTheSongRenderWithoutMusic)
{
    TempDir dir;
    ProcessResult r = run_process({intro_binary(), "--capture", "frames", "--from", "60", "--to", "60.1", "--fps",
                                   "20", "--scale", "0.0625"},
                                  {"INTRO_NO_DIALOGS=1"}, 120, dir.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("rendering the frames without music"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("captured 2 frames in"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("frames/frame_000001.png")));
}

double psnr_against_720p(const std::string& frame, const std::string& frame_720p)
{
    ProcessResult r = run_process({"ffmpeg", "-hide_banner", "-i", frame, "-i", frame_720p, "-filter_complex",
                                   "[0]scale=1280:720:flags=area[a];[a][1]psnr", "-f", "null", "-"},
                                  {}, 60);
    std::size_t at = r.err.find("average:");
    return at == std::string::npos ? -1.0 : std::atof(r.err.c_str() + at + 8);
}

// Other sizes show the same picture: scaled down to 1280x720 a frame is close
// to the 1280x720 frame of the same instant. (4K renders at a quarter of its
// size here, which keeps the test cheap and shows the size of the output.)
TEST(CaptureSize, LargerFramesShowThePictureOf720p)
{
    TempDir dir;
    auto capture = [&](const std::string& name, const std::vector<std::string>& extra) {
        std::vector<std::string> argv{intro_binary(), "--capture", dir.file(name), "--from", "65", "--to", "65"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 120);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return dir.file(name + "/frame_000000.png");
    };
    const std::string base = capture("720p", {});
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* dimensions;
        double min_psnr;
    } cases[] = {
        {"1080p", {"--size", "1920x1080"}, "1920,1080", 24.0},
        {"4k", {"--size", "3840x2160", "--scale", "0.25"}, "3840,2160", 22.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frame = capture(c.name, c.args);
        ProcessResult size = run_process(
            {"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", frame}, {}, 30);
        EXPECT_EQ(size.out, std::string(c.dimensions) + "\n");
        EXPECT_GT(psnr_against_720p(frame, base), c.min_psnr);
    }
    // The measure tells pictures apart: another instant is far from it.
    EXPECT_LT(psnr_against_720p(capture("later", {"--from", "70", "--to", "70"}), base), 20.0);
}

// A full disk while PNG frames are written: a small file system of its own
// (tmpfs in a private mount namespace, so nothing outlives the test). The run
// ends with exit code 1 and a message naming the frame; every frame file left
// is a whole picture, with no gap and no temporary file.
TEST(CaptureFaults, AFullDiskLeavesOnlyWholeFrames)
{
    TempDir dir;
    const std::string script =
        "mkdir -p \"$1/small\" && mount -t tmpfs -o size=200k tmpfs \"$1/small\" || exit 100\n"
        "\"$2\" --capture \"$1/small/frames\" --from 60 --to 61 --fps 30 --size 320x180 --scale 0.0625\n"
        "code=$?\n"
        "cp -r \"$1/small/frames\" \"$1/frames\"\n"
        "exit $code\n";
    ProcessResult r = run_process({"unshare", "-m", "sh", "-c", script, "sh", dir.path(), intro_binary()},
                                  {"INTRO_NO_DIALOGS=1"}, 120);
    ASSERT_FALSE(r.timed_out);
    if (r.exit_code == 100)
        GTEST_SKIP() << "cannot mount a small file system here (needs root): " << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    int frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("frames")))
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    for (;; ++frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.png", frames);
        const std::string path = dir.file("frames") + name;
        if (!std::filesystem::exists(path))
            break;
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        EXPECT_TRUE(png_read_rgb(path.c_str(), w, h, rgb)) << platform_error();
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 180);
    }
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 30);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("frames")), {}), frames);
    EXPECT_NE(r.err.find("frame " + std::to_string(frames) + " not written"), std::string::npos) << r.err;
}

// The ffmpeg child of a running intro; -1 when there is none.
pid_t ffmpeg_child_of(pid_t parent)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = read_file(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(ffmpeg)") == std::string::npos)
            continue;
        int ppid = -1;
        if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == parent)
            return static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    }
    return -1;
}

// ffmpeg killed in the middle of a video export: exit code 1, a message that
// says so, no partial file, and no wait for frames that can no longer go anywhere.
TEST(CaptureFaults, AKilledFfmpegEndsTheExport)
{
    const std::string song = test_song(40);
    ASSERT_FALSE(song.empty());
    TempDir dir;
    ChildProcess intro = spawn_process({intro_binary(), "--capture", dir.file("out.mp4"), "--from", "60", "--to", "64",
                                        "--size", "320x180", "--scale", "0.25", "--music", song},
                                       {"INTRO_NO_DIALOGS=1"});
    pid_t ffmpeg = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ffmpeg < 0 && std::chrono::steady_clock::now() < deadline) {
        ffmpeg = ffmpeg_child_of(intro.pid);
        if (ffmpeg < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(ffmpeg, 0) << "intro never started ffmpeg";
    kill(ffmpeg, SIGKILL);
    ProcessResult r = wait_process(intro, 120);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("ffmpeg stopped taking frames: it was killed by signal 9"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("captured"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mp4")));
}

}  // namespace
