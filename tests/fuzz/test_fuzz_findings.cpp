// Every input the fuzzer found a fault with, decoded as the fuzzer does (all
// reports answered Ignore): each must come back, with a buffer no longer than
// the image can hold.
#include "audio/mp3player.h"
#include "tests/audio/report_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(FuzzFindings, EachDecodesToABoundedSong)
{
    std::filesystem::path dir = std::filesystem::path(INTRO_SOURCE_DIR) / "tests/fuzz/findings";
    int seen = 0;
    mp3_report_set_ask(capture_and_ignore);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(image.empty());
        mp3_decode(image.data(), static_cast<uint32_t>(image.size()));
        // No stream holds more than 245 output frames per byte.
        EXPECT_LE(mp3_pcm_buffer_size() / 4, (image.size() + 1) * 245);
        EXPECT_LE(mp3_decoded_bytes(), mp3_pcm_buffer_size());
        mp3_reset();
        ++seen;
    }
    mp3_report_set_ask(nullptr);
    EXPECT_GT(seen, 0) << "no findings in " << dir;
}

}  // namespace
