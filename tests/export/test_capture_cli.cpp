// Capture from the command line, run as a user would: no song, a log file.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
