// The player's decode of real files made with sox, lame and ffmpeg, against
// the mpg123 command line; and the reports of the files it must refuse.
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "fixtures/audio_fixtures.h"
#include "tests/audio/report_capture.h"
#include "fixtures/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <memory>
#include <random>

namespace {

std::unique_ptr<TempDir> dir;

std::string path(const std::string& name)
{
    return dir->file(name);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An ID3v2.4 header for a tag body of body bytes.
std::vector<uint8_t> id3v2_header(uint32_t body)
{
    return {'I', 'D', '3', 4, 0, 0, static_cast<uint8_t>((body >> 21) & 0x7f), static_cast<uint8_t>((body >> 14) & 0x7f),
            static_cast<uint8_t>((body >> 7) & 0x7f), static_cast<uint8_t>(body & 0x7f)};
}

void append_bytes(const std::string& file, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(file.c_str(), "ab");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

std::vector<uint8_t> noise(size_t n, unsigned seed, bool avoid_sync)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(random());
        if (avoid_sync && b == 0xFF)
            b = 0x7F;
    }
    return bytes;
}

class Mp3Files : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        ASSERT_TRUE(make_wav(path("s.wav"), 2.5, sample_rate, 2));
        ASSERT_TRUE(make_wav(path("m.wav"), 2.0, sample_rate, 1));
        ASSERT_TRUE(make_wav(path("s48.wav"), 2.0, 48000, 2));
        ASSERT_TRUE(make_wav(path("s22.wav"), 2.0, 22050, 2));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("cbr_info.mp3"), "-b 128"));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("cbr_no_info.mp3"), "-b 128 -t"));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("vbr_xing.mp3"), "-V 2"));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("vbr_no_xing.mp3"), "-V 2 -t"));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("cbr_32.mp3"), "-b 32 --resample 44.1"));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("cbr_320.mp3"), "-b 320"));
        ASSERT_TRUE(lame_encode(path("m.wav"), path("mono.mp3"), "-b 64 -m m"));
        ASSERT_TRUE(lame_encode(path("s48.wav"), path("rate_48k.mp3"), "-b 128"));
        ASSERT_TRUE(lame_encode(path("s22.wav"), path("rate_22k.mp3"), "-b 64 -m j"));
        ASSERT_TRUE(run_shell("ffmpeg -v quiet -y -i '" + path("s.wav") + "' -c:a mp2 -b:a 192k -f mp2 '" +
                              path("layer2.mp2") + "'"));
        auto cbr = read_bytes(path("cbr_info.mp3"));
        auto vbr = read_bytes(path("vbr_xing.mp3"));
        write_bytes(path("id3_picture.mp3"), concat({id3v2_tag(300000, 0), cbr}));
        write_bytes(path("tags_at_end.mp3"), concat({vbr, ape_tag(), id3v1_tag()}));
        write_bytes(path("junk_in_front.mp3"), concat({noise(700, 1, true), cbr}));
        std::vector<uint8_t> cut(cbr.begin(), cbr.end() - 150);
        write_bytes(path("truncated.mp3"), cut);
        // A tag sized so the whole file is a whole number of 522-byte blocks.
        size_t bare = read_bytes(path("cbr_no_info.mp3")).size();
        size_t tag_min = id3v2_tag(1000, 0).size();
        size_t padding = (522 - (bare + tag_min + 11) % 522) % 522 + 11;
        write_bytes(path("blocks_522.mp3"), concat({id3v2_tag(1000, padding), read_bytes(path("cbr_no_info.mp3"))}));
        // A tag of 64 MB (padding, made as a hole in the file: no disk is
        // used), passed over without being read; and two tags in a row.
        write_bytes(path("id3_huge.mp3"), id3v2_header(64u << 20));
        ASSERT_EQ(truncate(path("id3_huge.mp3").c_str(), 10 + (64 << 20)), 0);
        append_bytes(path("id3_huge.mp3"), cbr);
        write_bytes(path("id3_twice.mp3"), concat({id3v2_tag(3000, 0), id3v2_tag(7000, 100), vbr}));
        write_bytes(path("empty.mp3"), {});
        write_bytes(path("random.mp3"), noise(200000, 2, false));
        write_bytes(path("tag_only.mp3"), id3v2_tag(5000, 0));
        mkdir(path("directory.mp3").c_str(), 0755);
        // A file that holds fewer bytes than its size said when it was opened,
        // as one truncated between the size and the read does: sysfs reports
        // 4096 bytes for a few.
        symlink("/sys/devices/system/cpu/online", path("shrinks_while_read.mp3").c_str());
    }
    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        mp3_start(music_platform_services());
        captured_reports().clear();
        mp3_report_set_ask(capture_and_ignore);
    }
    void TearDown() override
    {
        music_end();
        mp3_report_set_ask(nullptr);
    }
    // mp3_load_file; its reason is said exactly when it fails.
    static bool load(const std::string& file)
    {
        std::string error;
        const bool loaded = mp3_load_file(file.c_str(), error);
        EXPECT_EQ(loaded, error.empty()) << error;
        return loaded;
    }
};

struct GoodCase {
    const char* file;
    friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.file; }
};

class GoodFiles : public Mp3Files, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(GoodFiles, DurationAndPcmAgreeWithMpg123)
{
    std::string file = path(GetParam().file);
    std::vector<uint8_t> reference = mpg123_reference(file);
    ASSERT_GT(reference.size(), std::size_t{sample_rate} * 4u) << "mpg123 could not decode " << file;

    EXPECT_TRUE(load(file));
    EXPECT_TRUE(captured_reports().empty()) << captured_reports()[0].text;

    uint64_t frames = reference.size() / 4;
    EXPECT_EQ(music_get_length(), static_cast<int64_t>(frames));
    EXPECT_EQ(mp3_pcm_buffer_size(), frames * 4);

    const uint8_t* pcm = mp3_pcm_buffer();
    ASSERT_NE(pcm, nullptr);
    uint32_t decoded = mp3_decoded_bytes();
    EXPECT_EQ(decoded % 4, 0u);
    // What the blocks reached is mpg123's output; what they did not is silence.
    ASSERT_LE(decoded, reference.size());
    EXPECT_TRUE(std::equal(pcm, pcm + decoded, reference.begin())) << "decoded PCM differs from mpg123";
    EXPECT_TRUE(std::all_of(pcm + decoded, pcm + mp3_pcm_buffer_size(), [](uint8_t b) { return b == 0; }));
    // Only the frames in a final partial block, which is never decoded, may be missing.
    uint64_t file_size = read_bytes(file).size();
    uint64_t unfed = file_size % 522;
    uint64_t missing = reference.size() - decoded;
    EXPECT_LE(missing, (unfed / 104 + 2) * 1152 * 4) << "file " << file_size << " bytes";
    if (std::string(GetParam().file) == "blocks_522.mp3") {
        EXPECT_EQ(unfed, 0u);
        EXPECT_EQ(missing, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Mp3, GoodFiles,
                         ::testing::Values(GoodCase{"cbr_info.mp3"}, GoodCase{"cbr_no_info.mp3"},
                                           GoodCase{"vbr_xing.mp3"}, GoodCase{"vbr_no_xing.mp3"},
                                           GoodCase{"cbr_32.mp3"}, GoodCase{"cbr_320.mp3"},
                                           GoodCase{"id3_picture.mp3"}, GoodCase{"id3_huge.mp3"},
                                           GoodCase{"id3_twice.mp3"}, GoodCase{"tags_at_end.mp3"},
                                           GoodCase{"junk_in_front.mp3"}, GoodCase{"truncated.mp3"},
                                           GoodCase{"blocks_522.mp3"}),
                         [](const auto& param_info) {
                             std::string n = param_info.param.file;
                             return n.substr(0, n.find('.'));
                         });

struct BadCase {
    const char* file;
    std::vector<int> lines;
    bool loads;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.file; }
};

class BadFiles : public Mp3Files, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFiles, ReportTheFailedChecksInOrder)
{
    const bool loaded = load(path(GetParam().file));
    EXPECT_EQ(captured_lines(), GetParam().lines);
    EXPECT_EQ(loaded, GetParam().loads);
    for (auto& r : captured_reports())
        EXPECT_NE(r.text.find("\nFile: mp3player\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Mp3, BadFiles,
    ::testing::Values(BadCase{"missing.mp3", {52}, false}, BadCase{"directory.mp3", {52}, false},
                      BadCase{"shrinks_while_read.mp3", {63, 147}, false},
                      BadCase{"empty.mp3", {147}, false}, BadCase{"random.mp3", {147}, false},
                      BadCase{"tag_only.mp3", {147}, false}, BadCase{"s.wav", {147}, false},
                      BadCase{"mono.mp3", {179}, true}, BadCase{"rate_48k.mp3", {178}, true},
                      BadCase{"rate_22k.mp3", {178}, true}, BadCase{"layer2.mp2", {177}, true}),
    [](const auto& param_info) {
        std::string n = param_info.param.file;
        return n.substr(0, n.find('.'));
    });

struct LengthCase {
    const char* file;
    double seconds; // the length of the signal the file was encoded from
    friend void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.file; }
};

class FileLengths : public Mp3Files, public ::testing::WithParamInterface<LengthCase> {};

// Going on past a format report (Ignore) plays the whole song: the duration
// is the file's own length whatever its rate, so the buffer neither cuts the
// tail (48 kHz) nor ends in silence (22.05 kHz).
TEST_P(FileLengths, DurationIsTheFilesOwnLengthAfterIgnore)
{
    EXPECT_TRUE(load(path(GetParam().file)));
    // Within one frame of 1152 samples: a stream without gapless information
    // (layer 2 here) keeps its last frame whole.
    EXPECT_NEAR(mp3_get_duration(), GetParam().seconds, 0.027);
    EXPECT_NEAR(static_cast<double>(music_get_length()), GetParam().seconds * 44100.0, 1152.0);
    EXPECT_EQ(mp3_pcm_buffer_size() / 4, static_cast<uint32_t>(music_get_length()));
}

INSTANTIATE_TEST_SUITE_P(Mp3, FileLengths,
                         ::testing::Values(LengthCase{"rate_48k.mp3", 2.0}, LengthCase{"rate_22k.mp3", 2.0},
                                           LengthCase{"mono.mp3", 2.0}, LengthCase{"layer2.mp2", 2.5},
                                           LengthCase{"cbr_info.mp3", 2.5}),
                         [](const auto& param_info) {
                             std::string n = param_info.param.file;
                             return n.substr(0, n.find('.'));
                         });

} // namespace
