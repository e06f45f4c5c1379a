// Video export through a real ffmpeg: the picture and the sound arrive whole,
// and every way ffmpeg can fail is an error, never a short file.
#include "app/video_export.h"
#include "demo/constants.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int width = 64;
constexpr int height = 36;

std::vector<int16_t> test_pcm(std::size_t frames)
{
    std::vector<int16_t> pcm(frames * 2);
    uint32_t x = 12345;
    for (auto& s : pcm) {
        x = x * 1103515245u + 12345u;
        s = static_cast<int16_t>(x >> 16);
    }
    return pcm;
}

std::vector<unsigned char> test_frame(int k)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>((i * 7 + static_cast<std::size_t>(k) * 40) & 0xff);
    return rgb;
}

std::string probe(const std::string& path, const std::string& entries, const std::string& stream)
{
    ProcessResult r = run_process({"ffprobe", "-v", "error", "-select_streams", stream, "-count_frames",
                                   "-show_entries", entries, "-of", "default=noprint_wrappers=1", path},
                                  {}, 60);
    return r.out;
}

TEST(VideoExport, FramesAndSoundArriveWhole)
{
    for (const char* name : {"out.mp4", "out.mkv"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string path = dir.file(name);
        const std::size_t pcm_frames = sample_rate * 2;  // 2 s at 10 fps: 20 frames
        std::vector<int16_t> pcm = test_pcm(pcm_frames);
        std::string error;
        ASSERT_TRUE(video_export_begin(path, width, height, 10.0, pcm.data(), pcm_frames, error)) << error;
        for (int k = 0; k < 20; ++k)
            ASSERT_TRUE(video_export_frame(test_frame(k).data(), error)) << error;
        ASSERT_TRUE(video_export_end(error)) << error;

        std::string video = probe(path, "stream=width,height,r_frame_rate,nb_read_frames", "v:0");
        EXPECT_NE(video.find("width=64"), std::string::npos) << video;
        EXPECT_NE(video.find("height=36"), std::string::npos) << video;
        EXPECT_NE(video.find("r_frame_rate=10/1"), std::string::npos) << video;
        EXPECT_NE(video.find("nb_read_frames=20"), std::string::npos) << video;

        // The sound track decodes to exactly the samples that went in.
        std::string raw = dir.file("sound.raw");
        ProcessResult r = run_process({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-ac",
                                       "2", "-ar", "44100", raw},
                                      {}, 60);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string bytes = read_file(raw);
        ASSERT_EQ(bytes.size(), pcm_frames * 4);
        EXPECT_EQ(0, std::memcmp(bytes.data(), pcm.data(), bytes.size()));
    }
}

TEST(VideoExport, FailuresAreErrorsAndLeaveNoShortFile)
{
    std::vector<int16_t> pcm = test_pcm(4410);
    std::string error;

    {  // No ffmpeg in PATH.
        TempDir dir;
        std::string old_path = std::getenv("PATH");
        setenv("PATH", dir.path().c_str(), 1);
        int ok = video_export_begin(dir.file("a.mp4"), width, height, 10, pcm.data(), 4410, error);
        setenv("PATH", old_path.c_str(), 1);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("ffmpeg not found"), std::string::npos) << error;
    }
    {  // A directory that does not exist.
        TempDir dir;
        EXPECT_FALSE(video_export_begin(dir.file("no/such/dir/a.mp4"), width, height, 10, pcm.data(), 4410, error));
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
    {  // ffmpeg killed while it takes frames.
        TempDir dir;
        std::string path = dir.file("killed.mp4");
        ASSERT_TRUE(video_export_begin(path, width, height, 10, pcm.data(), 4410, error)) << error;
        ASSERT_TRUE(video_export_frame(test_frame(0).data(), error)) << error;
        int pid = video_export_child_pid();
        ASSERT_GT(pid, 0);
        kill(pid, SIGKILL);
        int failed_at = -1;
        // The pipe holds a few frames; writes fail once ffmpeg is gone.
        for (int k = 1; k < 2000 && failed_at < 0; ++k)
            if (!video_export_frame(test_frame(k).data(), error))
                failed_at = k;
        ASSERT_GE(failed_at, 0) << "writes to a killed ffmpeg kept succeeding";
        EXPECT_NE(error.find("killed by signal 9"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {  // A full disk: the output is a link to /dev/full.
        TempDir dir;
        std::string path = dir.file("full.mkv");
        std::filesystem::create_symlink("/dev/full", path);
        ASSERT_TRUE(video_export_begin(path, width, height, 10, pcm.data(), 4410, error)) << error;
        bool all_written = true;
        for (int k = 0; k < 10 && all_written; ++k)
            all_written = video_export_frame(test_frame(k).data(), error) != 0;
        int ok = all_written ? video_export_end(error) : 0;
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
        // The link is not ours to remove, and /dev/full is never touched.
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

TEST(VideoExport, PathsAreNeverOptions)
{
    // A file name that starts with '-' is written as a file, not taken as an option.
    TempDir dir;
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::vector<int16_t> pcm = test_pcm(4410);
    std::string error;
    int ok = video_export_begin("-y.mkv", width, height, 10, pcm.data(), 4410, error);
    if (ok) {
        ok = video_export_frame(test_frame(0).data(), error);
        ok = ok && video_export_end(error);
    }
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(ok) << error;
    EXPECT_GT(std::filesystem::file_size(dir.file("-y.mkv")), 0u);
}

}  // namespace
