// Every input the fuzzer found a fault with, decoded as the fuzzer does (all
// reports answered Ignore): each must come back, with a buffer no longer than
// the image can hold.
#include "audio/mp3player.h"
#include "tests/audio/report_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::filesystem::path findings_dir()
{
    return std::filesystem::path(INTRO_SOURCE_DIR) / "tests/fuzz/findings";
}

std::vector<uint8_t> read_image(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The song's decoded bytes, with every report answered Ignore.
std::vector<uint8_t> decode(const std::vector<uint8_t>& image)
{
    mp3_report_set_ask(capture_and_ignore);
    mp3_start(music_platform_services());
    std::string error;
    mp3_decode(image.data(), static_cast<uint32_t>(image.size()), error);
    std::vector<uint8_t> pcm;
    if (mp3_pcm_buffer())
        pcm.assign(mp3_pcm_buffer(), mp3_pcm_buffer() + mp3_decoded_bytes());
    music_end();
    mp3_report_set_ask(nullptr);
    return pcm;
}

TEST(FuzzFindings, EachDecodesToABoundedSong)
{
    std::filesystem::path dir = findings_dir();
    int seen = 0;
    mp3_report_set_ask(capture_and_ignore);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(image.empty());
        mp3_start(music_platform_services());
        std::string error;
        mp3_decode(image.data(), static_cast<uint32_t>(image.size()), error);
        // No stream holds more than 245 output frames per byte.
        EXPECT_LE(mp3_pcm_buffer_size() / 4, (image.size() + 1) * 245);
        EXPECT_LE(mp3_decoded_bytes(), mp3_pcm_buffer_size());
        music_end();
        ++seen;
    }
    mp3_report_set_ask(nullptr);
    EXPECT_GT(seen, 0) << "no findings in " << dir;
}

// An Info frame whose frame count no image of its size can hold, whether
// first or later in the stream, is junk to the decoder: the image decodes to
// what it does with every tag defaced. libmpg123 spends time in proportion to
// such a claim (seconds for these few KB), so this is the check that the
// claim is never believed, without timing the decode.
TEST(FuzzFindings, AForgedInfoFrameCountIsPassedOver)
{
    for (const char* name : {"forged-info-frame-count.mp3", "slow-decode-13s.mp3"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> image = read_image(findings_dir() / name);
        ASSERT_FALSE(image.empty());
        std::vector<uint8_t> defaced = image;
        int tags = 0;
        for (size_t at = 0; at + 4 <= defaced.size(); ++at) {
            if (std::memcmp(&defaced[at], "Info", 4) == 0 || std::memcmp(&defaced[at], "Xing", 4) == 0) {
                defaced[at] = '-';
                ++tags;
            }
        }
        ASSERT_GT(tags, 0);
        std::vector<uint8_t> expected = decode(defaced);
        std::vector<uint8_t> got = decode(image);
        EXPECT_FALSE(got.empty());
        EXPECT_TRUE(got == expected) << got.size() << " bytes decoded, " << expected.size() << " expected";
    }
}

}  // namespace
