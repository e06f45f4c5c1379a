// Whole frames from the real binary's capture mode, compared with reference
// images kept beside this file (downscaled to 320x180), and the capture
// command line itself.
//
// The references follow the timeline, the slides and the shaders as they are
// built; after a deliberate change to any of them, regenerate them with
// tools/make-reference-frames.sh (INTRO_UPDATE_REFERENCES=1 makes this test
// write them instead of comparing).
#include "platform/png_file.h"
#include "demo/constants.h"
#include "fixtures/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// Runs the real binary for a chosen instant, reads the PNG it writes and shrinks it by 4 in both
// directions, then holds the small picture against a stored one by mean and 99th percentile
// difference. capture_one, downscale, compare and within_tolerance form that chain for WholeFrame,
// which can also write the references. The tolerance test works on stored references alone, and
// the Capture tests judge the command line by exit code, error stream and the files left behind.
const int frame_width = screen_width;
const int frame_height = screen_height;
const int scale = 4;  // references are 320x180

// Rows follow one another without padding, three bytes a pixel: channel c of pixel (x, y) is at (y
// * width + x) * 3 + c.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

std::string reference_path(const char* seconds)
{
    return std::string(INTRO_SOURCE_DIR) + "/tests/picture/reference/frame_at_" + seconds + "s.png";
}

// Averages 4x4 blocks channel by channel, which evens out single-pixel noise before the
// comparison. A width or height that is not a multiple of 4 loses its remainder in the division.
Image downscale(const Image& full)
{
    Image small;
    small.width = full.width / scale;
    small.height = full.height / scale;
    small.rgb.resize(static_cast<std::size_t>(small.width) * small.height * 3);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        sum += full.rgb[(static_cast<std::size_t>(y * scale + dy) * full.width + x * scale + dx) * 3 + c];
                // Adding 8 before dividing by 16 rounds to nearest: a sum of 40 (mean 2.5) gives
                // 48 / 16 = 3. The largest sum, 16 * 255 = 4080, gives 255, so the cast loses
                // nothing.
                small.rgb[(static_cast<std::size_t>(y) * small.width + x) * 3 + c] =
                    static_cast<unsigned char>((sum + scale * scale / 2) / (scale * scale));
            }
    return small;
}

// Mean and 99th percentile of the absolute channel differences.
struct Difference {
    double mean = 0;
    int p99 = 0;
};

// Both images must be non-empty and of the same size, since b is indexed by a's length and the
// mean divides by it.
Difference compare(const Image& a, const Image& b)
{
    std::vector<int> d(a.rgb.size());
    double sum = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        d[i] = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        sum += d[i];
    }
    std::sort(d.begin(), d.end());
    // At 320x180 there are 172800 channel values, so the percentile is the sorted value at index
    // 171072, with 1727 values after it.
    return {sum / static_cast<double>(d.size()), d[d.size() * 99 / 100]};
}

// Driver versions differ in the last bits of the marching; a shifted box edge
// moves a few pixels, a different picture moves everything.
bool within_tolerance(const Difference& d)
{
    // Both limits are needed: a uniform change of 3 passes the percentile and fails on the mean. A
    // thousand values off by 255 leave the percentile at 0 and the mean near 1.5, which still
    // passes.
    return d.mean <= 2.0 && d.p99 <= 32;
}

// Equal start and end give a single frame, hence the fixed file name below. Returns 0 on a timeout
// or a failed exit, otherwise what the PNG reader returns; result is filled either way, so the
// caller can print the error stream.
int capture_one(const char* seconds, const std::string& dir, Image& full, ProcessResult& result)
{
    result = run_process({intro_binary(), "--capture", dir, "--from", seconds, "--to", seconds},
                         {"INTRO_NO_DIALOGS=1"}, 240);
    if (result.timed_out || result.exit_code != 0)
        return 0;
    std::string png_error;
    return png_read_rgb((dir + "/frame_000000.png").c_str(), full.width, full.height, full.rgb, png_error);
}

// The parameter is the seconds as text, because it goes unchanged to the command line, into the
// reference's file name and into the test name.
class WholeFrame : public testing::TestWithParam<const char*> {};

TEST_P(WholeFrame, MatchesReference)
{
    TempDir dir;
    Image full;
    ProcessResult r;
    ASSERT_TRUE(capture_one(GetParam(), dir.path(), full, r)) << r.err;
    ASSERT_EQ(full.width, frame_width);
    ASSERT_EQ(full.height, frame_height);
    Image small = downscale(full);
    std::string path = reference_path(GetParam());
    const char* update = std::getenv("INTRO_UPDATE_REFERENCES");
    // Only the exact value 1 writes. The capture and its size are already checked here, so a
    // failed run cannot replace a reference.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string png_error;
        ASSERT_TRUE(png_write_rgb(path.c_str(), small.width, small.height, small.rgb.data(), png_error)) << png_error;
        std::printf("wrote %s\n", path.c_str());
        return;
    }
    Image reference;
    std::string png_error;
    ASSERT_TRUE(png_read_rgb(path.c_str(), reference.width, reference.height, reference.rgb, png_error))
        << png_error << " (tools/make-reference-frames.sh makes it)";
    // Checked before compare, which would read past the end of a smaller reference.
    ASSERT_EQ(reference.width, small.width);
    ASSERT_EQ(reference.height, small.height);
    Difference d = compare(small, reference);
    EXPECT_TRUE(within_tolerance(d)) << "mean difference " << d.mean << ", 99th percentile " << d.p99
                                     << " against " << path;
}

// 65 s is bar 39 (position 2 866 500); 10 s lies in the fade-in, 120 s (bar 72)
// after the scene switch with the blobs, 0 s under the fade (black).
INSTANTIATE_TEST_SUITE_P(Positions, WholeFrame, testing::Values("65", "10", "120", "0"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so a value such as 0.5 would need its point replaced here.
                             return std::string("at_") + param.param + "s";
                         });

TEST(WholeFrameTolerance, TellsDifferentInstantsApart)
{
    // The tolerance must not hide a frame from another instant.
    Image a, b;
    std::string png_error;
    ASSERT_TRUE(png_read_rgb(reference_path("65").c_str(), a.width, a.height, a.rgb, png_error)) << png_error;
    ASSERT_TRUE(png_read_rgb(reference_path("10").c_str(), b.width, b.height, b.rgb, png_error)) << png_error;
    EXPECT_FALSE(within_tolerance(compare(a, b)));
    EXPECT_TRUE(within_tolerance(compare(a, a)));
}

TEST(Capture, OneFrameAtSixtyFiveSeconds)
{
    TempDir dir;
    std::string out = dir.file("frames");  // one missing level is made
    ProcessResult r = run_process({intro_binary(), "--capture", out, "--from", "65", "--to", "65"},
                                  {"INTRO_NO_DIALOGS=1"}, 240);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The progress text counts from 1, while the file names count from 0.
    EXPECT_NE(r.err.find("frame 1 of 1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("captured 1 frame in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" ms/frame)\n"), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out))
        names.push_back(e.path().filename().string());
    // Comparing the whole listing also catches an extra frame or a leftover file.
    ASSERT_EQ(names, std::vector<std::string>{"frame_000000.png"});
    Image img;
    std::string png_error;
    ASSERT_TRUE(png_read_rgb((out + "/frame_000000.png").c_str(), img.width, img.height, img.rgb, png_error)) << png_error;
    EXPECT_EQ(img.width, frame_width);
    EXPECT_EQ(img.height, frame_height);
}

TEST(Capture, FrameCountFollowsTheFrameClock)
{
    TempDir dir;
    // 0.25 s at 8 fps: 2 frames, at 10 s and 10.125 s (fade 1, no blobs).
    ProcessResult r = run_process(
        {intro_binary(), "--capture", dir.path(), "--from", "10", "--to", "10.25", "--fps", "8"},
        {"INTRO_NO_DIALOGS=1"}, 240);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("captured 2 frames in "), std::string::npos) << r.err;
    struct stat info;
    // The end is exclusive: index 1 is 10.125 s, and index 2 would be 10.25 s itself, so that file
    // must not exist.
    EXPECT_EQ(stat(dir.file("frame_000001.png").c_str(), &info), 0);
    EXPECT_NE(stat(dir.file("frame_000002.png").c_str(), &info), 0);
}

TEST(Capture, UnusableDirectoryIsAClearError)
{
    TempDir dir;
    std::string file = dir.file("plain_file");
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {file, "is not a directory"},
        {dir.file("two/levels"), "cannot create the capture directory"},
        {file + "/below_a_file", "cannot create the capture directory"},
        {"/proc/self", "cannot write into the capture directory"},
    };
    // The directory is usable here, so the refusal has to come from the time: 50000 s at 44100
    // samples a second is position 2 205 000 000.
    ProcessResult far = run_process({intro_binary(), "--capture", dir.path(), "--from", "50000", "--to", "50000"},
                                    {"INTRO_NO_DIALOGS=1"}, 60);
    ASSERT_FALSE(far.timed_out);
    EXPECT_NE(far.exit_code, 0);
    EXPECT_NE(far.err.find("beyond the last position"), std::string::npos) << far.err;
    for (const Case& c : cases) {
        ProcessResult r = run_process({intro_binary(), "--capture", c.path, "--from", "65", "--to", "65"},
                                      {"INTRO_NO_DIALOGS=1"}, 60);
        ASSERT_FALSE(r.timed_out);
        EXPECT_NE(r.exit_code, 0) << c.path;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.path << ": " << r.err;
        EXPECT_EQ(r.err.find("captured"), std::string::npos) << r.err;
    }
}

}  // namespace
