// The encoder delay and padding: the probe reads them from the LAME tag, and
// the trim turns a decoder that does not trim (libmpg123 with its gapless
// mode off stands in for the system decoder on Windows) into the player's
// gapless decode, sample for sample.
#include "platform/mpeg/mp3_probe.h"
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "fixtures/audio_fixtures.h"
#include "fixtures/process.h"
#include "platform/mpeg/mp3_delay.h"
#include "platform/mpeg/mp3_frames.h"
#include "platform/mpeg/mp3_trim.h"
#include "platform/mp3_decoder.h"
#include "tests/audio/report_capture.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>

namespace {

// libmpg123 with its gapless mode off, fed with what the trim lets through:
// it decodes every frame it gets, filterbank delay and padding included, as
// the system decoder on Windows does. extra_delay moves its output later
// (positive, silence in front) or earlier (negative, its first samples lost),
// as a decoder with another filterbank delay would.
struct RawDecoder {
    mpg123_handle* handle;
    int64_t extra_delay;
    uint64_t to_drop; // output bytes still to lose (an early decoder)
};

// The stand-in decoder stream: the raw decoder behind the trim. Its own
// name, handed over as the opaque Mp3Feed: the real decoder linked into the
// same program defines that struct.
struct StandInFeed {
    RawDecoder raw;
    Mp3Trim trim;
};

StandInFeed* stand_in_feed(Mp3Feed* feed)
{
    return reinterpret_cast<StandInFeed*>(feed);
}

std::unique_ptr<TempDir> dir;
const uint64_t wav_frames = 110250; // 2.5 s at 44100 Hz

std::string path(const std::string& name)
{
    return dir->file(name);
}

// Where the LAME extension of the Info frame at the start of bytes begins
// (its encoder string); 0 when there is none.
size_t lame_offset(const std::vector<uint8_t>& bytes)
{
    for (size_t at = 4; at + 8 < std::min<size_t>(bytes.size(), 64); ++at) {
        if (std::memcmp(&bytes[at], "Info", 4) != 0 && std::memcmp(&bytes[at], "Xing", 4) != 0)
            continue;
        uint32_t flags = bytes[at + 7];
        return at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
               ((flags & 8) ? 4 : 0);
    }
    return 0;
}

std::vector<uint8_t> with_delay(std::vector<uint8_t> bytes, uint32_t delay, uint32_t padding)
{
    size_t x = lame_offset(bytes) + 21;
    bytes[x] = static_cast<uint8_t>(delay >> 4);
    bytes[x + 1] = static_cast<uint8_t>(((delay & 15) << 4) | (padding >> 8));
    bytes[x + 2] = static_cast<uint8_t>(padding & 255);
    return bytes;
}

std::vector<uint8_t> info_frame_count(std::vector<uint8_t> bytes, uint32_t frames)
{
    size_t x = lame_offset(bytes) - 4 - 4 - 100 - 4; // the count of a LAME CBR tag (flags 0x0f)
    for (int i = 0; i < 4; ++i)
        bytes[x + i] = static_cast<uint8_t>(frames >> (24 - 8 * i));
    return bytes;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> noise(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random() % 0xFF); // no sync bytes
    return bytes;
}

class Gapless : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        ASSERT_TRUE(make_wav(path("s.wav"), 2.5, sample_rate, 2));
        ASSERT_TRUE(make_wav(path("short.wav"), 0.05, sample_rate, 2));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("cbr.mp3"), "-b 128"));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("vbr.mp3"), "-V 2"));
        ASSERT_TRUE(lame_encode(path("s.wav"), path("no_tag.mp3"), "-b 128 -t"));
        ASSERT_TRUE(lame_encode(path("short.wav"), path("short.mp3"), "-b 128"));
        auto cbr = read_bytes(path("cbr.mp3"));
        auto short_song = read_bytes(path("short.mp3"));
        ASSERT_NE(lame_offset(cbr), 0u);
        // An Info frame whose LAME extension is blank, as other encoders write it.
        auto blank = cbr;
        std::fill(blank.begin() + static_cast<std::ptrdiff_t>(lame_offset(blank)),
                  blank.begin() + static_cast<std::ptrdiff_t>(lame_offset(blank) + 36), 0);
        write_bytes(path("no_lame_extension.mp3"), blank);
        // Delays and paddings no encoder writes for these songs.
        write_bytes(path("delay_past_end.mp3"), with_delay(short_song, 4095, 4095));
        write_bytes(path("padding_past_start.mp3"), with_delay(short_song, 0, 4095));
        write_bytes(path("overlapping.mp3"), with_delay(short_song, 2000, 2500));
        write_bytes(path("delay_4095.mp3"), with_delay(cbr, 4095, 4095));
        // A count of frames no image of this size can hold, and one too large
        // for the frames there are (a file cut short).
        write_bytes(path("forged_count.mp3"), info_frame_count(cbr, 0x7FFFFFFF));
        write_bytes(path("count_past_end.mp3"), info_frame_count(cbr, 1000));
        write_bytes(path("id3_and_junk.mp3"), concat(concat(id3v2_tag(3000, 0), noise(700, 3)), cbr));
        write_bytes(path("truncated.mp3"), std::vector<uint8_t>(cbr.begin(), cbr.end() - 150));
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
};

// libmpg123's own count of a file's gapless samples, as the player's Linux
// decoder gives it; -1 when it gives none.
int64_t mpg123_count(const std::vector<uint8_t>& bytes, const Mp3Probe& probe)
{
    uint64_t frames = 0;
    std::string error;
    const bool counted = platform_mp3_decoder().count_samples(
        bytes.data() + probe.first_frame, static_cast<uint32_t>(bytes.size() - probe.first_frame), &frames, error);
    EXPECT_EQ(counted, error.empty()) << error;
    return counted ? static_cast<int64_t>(frames) : -1;
}

struct TagCase {
    const char* file;
    int info_frame;
    int lame_tag;
    int64_t delay;    // -1: not checked
    int64_t samples;  // -1: not checked (compared with libmpg123 alone)
    friend void PrintTo(const TagCase& c, std::ostream* os) { *os << c.file; }
};

class ProbeTags : public Gapless, public ::testing::WithParamInterface<TagCase> {};

TEST_P(ProbeTags, DelayPaddingAndLengthAsLibmpg123TakesThem)
{
    const TagCase& c = GetParam();
    auto bytes = read_bytes(path(c.file));
    Mp3Probe probe;
    ASSERT_EQ(mp3_probe(bytes.data(), static_cast<uint32_t>(bytes.size()), &probe), 1);
    EXPECT_EQ(probe.info_frame, c.info_frame);
    EXPECT_EQ(probe.lame_tag, c.lame_tag);
    if (c.delay >= 0) {
        EXPECT_EQ(probe.encoder_delay, static_cast<uint32_t>(c.delay));
    }
    if (c.samples >= 0) {
        EXPECT_EQ(probe.song_samples, static_cast<uint64_t>(c.samples));
    }
    Mp3Gapless span;
    ASSERT_EQ(mp3_gapless_span(bytes.data() + probe.first_frame, static_cast<uint32_t>(bytes.size() - probe.first_frame),
                               &span), 1);
    // LAME's tag accounts for every sample around the song.
    if (c.samples == static_cast<int64_t>(wav_frames)) {
        EXPECT_EQ(uint64_t{span.tag.frames} * 1152, probe.encoder_delay + probe.song_samples + probe.encoder_padding);
    }
    // The same length as libmpg123's, or none where it has none.
    EXPECT_EQ(span.has_length ? static_cast<int64_t>(probe.song_samples) : -1, mpg123_count(bytes, probe));
}

INSTANTIATE_TEST_SUITE_P(
    Mp3, ProbeTags,
    ::testing::Values(TagCase{"cbr.mp3", 1, 1, 576, wav_frames}, TagCase{"vbr.mp3", 1, 1, 576, wav_frames},
                      TagCase{"id3_and_junk.mp3", 1, 1, 576, wav_frames},
                      // No tag: nothing is trimmed, not even the decoder's delay.
                      TagCase{"no_tag.mp3", 0, 0, 0, -1},
                      // A blank extension: only the decoder's delay is trimmed.
                      TagCase{"no_lame_extension.mp3", 1, 0, 0, -1},
                      TagCase{"delay_4095.mp3", 1, 1, 4095, -1},
                      // Less than nothing of the song is left: no delay, and no length.
                      TagCase{"delay_past_end.mp3", 1, 1, 0, 0}, TagCase{"padding_past_start.mp3", 1, 1, 0, 0},
                      TagCase{"overlapping.mp3", 1, 1, 0, 0},
                      // A forged count: the frame is taken for the silent frame it also is.
                      TagCase{"forged_count.mp3", 1, 0, 0, -1},
                      TagCase{"count_past_end.mp3", 1, 1, 576, -1}, TagCase{"truncated.mp3", 1, 1, 576, -1}),
    [](const auto& param_info) {
        std::string n = param_info.param.file;
        return n.substr(0, n.find('.'));
    });

TEST_F(Gapless, ProbeOfAFileWithoutTagFindsNoDelayAndCountsEveryFrame)
{
    auto bytes = read_bytes(path("no_tag.mp3"));
    Mp3Probe probe;
    ASSERT_EQ(mp3_probe(bytes.data(), static_cast<uint32_t>(bytes.size()), &probe), 1);
    Mp3Gapless span;
    ASSERT_EQ(mp3_gapless_span(bytes.data(), static_cast<uint32_t>(bytes.size()), &span), 1);
    EXPECT_EQ(probe.encoder_padding, 0u);
    EXPECT_EQ(span.info_frame_bytes, 0u);
    EXPECT_EQ(span.skip, 0u);
    EXPECT_EQ(probe.song_samples, span.audio_frames * 1152);
    // LAME's delay and padding are in there: more than the song's own samples.
    EXPECT_GT(probe.song_samples, wav_frames + 576);
}

bool raw_decode(void* decoder, Mp3Trim* trim, const uint8_t* bytes, uint32_t count, std::string& error)
{
    auto* raw = static_cast<RawDecoder*>(decoder);
    if (mpg123_feed(raw->handle, bytes, count) != MPG123_OK) {
        error = "the raw decoder does not take the bytes";
        return false;
    }
    uint8_t out[16384];
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(raw->handle, out, sizeof out, &done);
        size_t skip = std::min<size_t>(done, raw->to_drop);
        raw->to_drop -= skip;
        if (done > skip)
            mp3_trim_output(trim, out + skip, static_cast<uint32_t>(done - skip));
        if (r == MPG123_NEED_MORE || r == MPG123_DONE)
            return true;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            error = std::string("the raw decoder fails: ") + mpg123_plain_strerror(r);
            return false;
        }
    }
}

// All that the raw decoder with extra_delay gives for bytes.
std::vector<uint8_t> raw_decode_all(const uint8_t* bytes, uint32_t count, int64_t extra_delay)
{
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    mpg123_format(mh, sample_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(mh);
    mpg123_feed(mh, bytes, count);
    std::vector<uint8_t> pcm(extra_delay > 0 ? static_cast<size_t>(extra_delay) * 4 : 0, 0);
    uint8_t out[16384];
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, out, sizeof out, &done);
        pcm.insert(pcm.end(), out, out + done);
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
            break;
    }
    mpg123_delete(mh);
    if (extra_delay < 0)
        pcm.erase(pcm.begin(), pcm.begin() + std::min<std::ptrdiff_t>(-extra_delay * 4, std::ssize(pcm)));
    return pcm;
}

// The stand-in decoder's plan, from its count, and its delay.
struct StandIn {
    Mp3TrimPlan plan;
    int64_t extra_delay = 0;
} stand_in;

const Mp3DecoderOps* stand_in_ops()
{
    static const Mp3DecoderOps ops = {
        [](std::string& error) {
            if (mpg123_init() == MPG123_OK)
                return true;
            error = "libmpg123 does not start";
            return false;
        },
        [](Mp3Feed** feed, Mp3OpenFailure& failure, std::string& error) {
            int code = 0;
            mpg123_handle* mh = mpg123_new(nullptr, &code);
            if (!mh) {
                failure = Mp3OpenFailure::no_decoder;
                error = "libmpg123 makes no decoder";
                return false;
            }
            mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
            mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
            mpg123_format_none(mh);
            mpg123_format(mh, sample_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
            int64_t extra = stand_in.extra_delay;
            *feed = reinterpret_cast<Mp3Feed*>(
                new StandInFeed{RawDecoder{mh, extra, extra < 0 ? static_cast<uint64_t>(-extra) * 4 : 0}, {}});
            return true;
        },
        [](Mp3Feed*, uint32_t, uint32_t* out_bytes, std::string&) {
            *out_bytes = 1 << 20;
            return true;
        },
        [](Mp3Feed* opaque, std::string& error) {
            StandInFeed* feed = stand_in_feed(opaque);
            mp3_trim_start(&feed->trim, stand_in.plan);
            if (feed->raw.extra_delay > 0) {
                std::vector<uint8_t> zeros(static_cast<size_t>(feed->raw.extra_delay) * 4);
                feed->trim.plan.lead_silence_bytes += zeros.size();
            }
            if (mpg123_open_feed(feed->raw.handle) == MPG123_OK)
                return true;
            error = "libmpg123 does not open the feed";
            return false;
        },
        [](Mp3Feed* opaque, const uint8_t* block, uint32_t bytes, uint8_t* out, uint32_t capacity, uint32_t* used,
           std::string& error) {
            StandInFeed* feed = stand_in_feed(opaque);
            return mp3_trim_convert(&feed->trim, block, bytes, out, capacity, used, raw_decode, &feed->raw, error);
        },
        [](Mp3Feed* feed, std::string& error) {
            if (mpg123_close(stand_in_feed(feed)->raw.handle) == MPG123_OK)
                return true;
            error = "libmpg123 does not close the feed";
            return false;
        },
        [](Mp3Feed* opaque, std::string&) {
            StandInFeed* feed = stand_in_feed(opaque);
            mpg123_delete(feed->raw.handle);
            delete feed;
            return true;
        },
        [](const uint8_t* data, uint32_t size, uint64_t* frames, std::string& error) {
            // The decoder's delay as the Windows decoder learns it: from its decode of the clip.
            uint32_t delay = 0;
            std::vector<uint8_t> clip = raw_decode_all(mp3_delay_clip, mp3_delay_clip_bytes, stand_in.extra_delay);
            if (!mp3_measure_delay(clip.data(), static_cast<uint32_t>(clip.size()), &delay)) {
                error = "no delay measured on the clip";
                return false;
            }
            stand_in.plan = mp3_trim_plan(data, size, sample_rate, delay, frames);
            if (stand_in.plan.known && stand_in.plan.has_length)
                return true;
            error = "the image's length cannot be told";
            return false;
        },
    };
    return &ops;
}

struct Decoded {
    std::vector<uint8_t> pcm;
    uint32_t decoded_bytes;
};

Decoded decode_with(const Mp3DecoderOps* ops, const std::string& file)
{
    MusicServices services = music_platform_services();
    services.decoder = ops;
    mp3_start(services);
    std::string error;
    EXPECT_TRUE(mp3_load_file(file.c_str(), error)) << error;
    Decoded d{std::vector<uint8_t>(mp3_pcm_buffer(), mp3_pcm_buffer() + mp3_pcm_buffer_size()), mp3_decoded_bytes()};
    return d;
}

class TrimmedFiles : public Gapless, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrimmedFiles, RawDecodeThroughTheTrimIsTheGaplessDecode)
{
    std::string file = path(GetParam());
    stand_in.extra_delay = 0;
    Decoded gapless = decode_with(&platform_mp3_decoder(), file);
    Decoded trimmed = decode_with(stand_in_ops(), file);
    EXPECT_TRUE(captured_reports().empty()) << captured_reports()[0].text;
    ASSERT_GT(gapless.pcm.size(), 0u);
    EXPECT_EQ(trimmed.pcm.size(), gapless.pcm.size());
    EXPECT_EQ(trimmed.decoded_bytes, gapless.decoded_bytes);
    EXPECT_TRUE(trimmed.pcm == gapless.pcm) << "the trimmed raw decode differs from the gapless one";
}

INSTANTIATE_TEST_SUITE_P(Mp3, TrimmedFiles,
                         ::testing::Values("cbr.mp3", "vbr.mp3", "no_tag.mp3", "no_lame_extension.mp3",
                                           "delay_4095.mp3", "forged_count.mp3",
                                           "count_past_end.mp3", "id3_and_junk.mp3", "truncated.mp3"),
                         [](const auto& param_info) {
                             std::string n = param_info.param;
                             return n.substr(0, n.find('.'));
                         });

TEST_F(Gapless, TheClipTellsADecodersDelay)
{
    for (int64_t extra : {0, -300, -1, 1, 96, 1500}) {
        SCOPED_TRACE("decoder delay " + std::to_string(529 + extra));
        std::vector<uint8_t> pcm = raw_decode_all(mp3_delay_clip, mp3_delay_clip_bytes, extra);
        uint32_t delay = 0;
        ASSERT_EQ(mp3_measure_delay(pcm.data(), static_cast<uint32_t>(pcm.size()), &delay), 1);
        EXPECT_EQ(delay, static_cast<uint32_t>(529 + extra));
    }
    // No click, or a click among others of its height: nothing is measured.
    std::vector<uint8_t> silence(20000, 0);
    uint32_t delay = 7;
    EXPECT_EQ(mp3_measure_delay(silence.data(), 20000, &delay), 0);
    std::vector<uint8_t> pcm = raw_decode_all(mp3_delay_clip, mp3_delay_clip_bytes, 0);
    std::vector<uint8_t> twice = pcm;
    twice.insert(twice.end(), pcm.begin(), pcm.end());
    EXPECT_EQ(mp3_measure_delay(twice.data(), static_cast<uint32_t>(twice.size()), &delay), 0);
    auto noisy = noise(pcm.size(), 6);
    EXPECT_EQ(mp3_measure_delay(noisy.data(), static_cast<uint32_t>(noisy.size()), &delay), 0);
}

TEST_F(Gapless, ADecoderWithAnotherDelayIsTrimmedToTheSameSamples)
{
    std::string file = path("cbr.mp3");
    Decoded gapless = decode_with(&platform_mp3_decoder(), file);
    for (int64_t extra : {-300, -1, 1, 96, 1500}) {
        SCOPED_TRACE("decoder delay " + std::to_string(529 + extra));
        stand_in.extra_delay = extra;
        Decoded trimmed = decode_with(stand_in_ops(), file);
        ASSERT_EQ(trimmed.pcm.size(), gapless.pcm.size());
        EXPECT_TRUE(trimmed.pcm == gapless.pcm);
    }
    stand_in.extra_delay = 0;
}

TEST_F(Gapless, TheDecoderGetsNothingBeforeTheStreamAndNotTheInfoFrame)
{
    auto cbr = read_bytes(path("cbr.mp3"));
    Mp3Gapless span;
    ASSERT_EQ(mp3_gapless_span(cbr.data(), static_cast<uint32_t>(cbr.size()), &span), 1);
    ASSERT_GT(span.info_frame_bytes, 100u);
    uint64_t frames = 0;
    Mp3TrimPlan plan = mp3_trim_plan(cbr.data(), static_cast<uint32_t>(cbr.size()), sample_rate, 529, &frames);
    std::vector<uint8_t> expected(cbr.begin() + span.info_frame_bytes, cbr.end());
    for (size_t junk : {0u, 1u, 63u, 700u, 5000u})
        for (uint32_t block : {1u, 7u, 64u, 522u, 100000u}) {
            SCOPED_TRACE(std::to_string(junk) + " bytes in front, blocks of " + std::to_string(block));
            auto image = concat(noise(junk, 9), cbr);
            // The head of the stream may also begin inside the junk.
            if (junk >= 3)
                std::copy(cbr.begin(), cbr.begin() + 3, image.begin() + static_cast<std::ptrdiff_t>(junk - 3));
            Mp3Trim trim;
            mp3_trim_start(&trim, plan);
            std::vector<uint8_t> fed;
            for (size_t at = 0; at < image.size(); at += block) {
                uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, image.size() - at));
                mp3_trim_input(&trim, image.data() + at, n, &fed);
            }
            EXPECT_TRUE(fed == expected) << fed.size() << " bytes fed, " << expected.size() << " expected";
        }
}

TEST_F(Gapless, WithoutACountEverythingIsDecodedAndKept)
{
    Mp3Trim trim;
    mp3_trim_start(&trim, Mp3TrimPlan{});
    auto bytes = noise(1000, 4);
    std::vector<uint8_t> fed;
    mp3_trim_input(&trim, bytes.data(), 1000, &fed);
    EXPECT_TRUE(fed == bytes);
    mp3_trim_output(&trim, bytes.data(), 1000);
    std::vector<uint8_t> out(1000);
    EXPECT_EQ(mp3_trim_take(&trim, out.data(), 1000), 1000u);
    EXPECT_TRUE(out == bytes);
}

TEST_F(Gapless, OutputIsTheSpanOfTheRawDecodeInAnyChunksAndTakes)
{
    std::vector<uint8_t> raw(40000);
    std::iota(raw.begin(), raw.end(), uint8_t{1});
    struct Case {
        uint64_t lead, skip, keep;
    };
    for (Case c : {Case{0, 0, 40000}, Case{0, 4420, 30000}, Case{0, 4420, 100000}, Case{400, 0, 20000},
                   Case{400, 1000, 39000}, Case{0, 50000, 100}}) {
        SCOPED_TRACE(std::to_string(c.lead) + " " + std::to_string(c.skip) + " " + std::to_string(c.keep));
        std::vector<uint8_t> with_lead(c.lead, 0);
        with_lead.insert(with_lead.end(), raw.begin(), raw.end());
        size_t from = std::min<size_t>(c.skip, with_lead.size());
        size_t to = std::min<size_t>(c.skip + c.keep, with_lead.size());
        std::vector<uint8_t> expected(with_lead.begin() + static_cast<std::ptrdiff_t>(from),
                                      with_lead.begin() + static_cast<std::ptrdiff_t>(to));
        Mp3TrimPlan plan;
        plan.known = 1;
        plan.head = {0xAB, 0xCD};
        plan.lead_silence_bytes = c.lead;
        plan.skip_bytes = c.skip;
        plan.keep_bytes = c.keep;
        Mp3Trim trim;
        mp3_trim_start(&trim, plan);
        std::vector<uint8_t> fed;
        mp3_trim_input(&trim, plan.head.data(), 2, &fed); // the stream begins: the lead silence goes out
        std::mt19937 random(5);
        std::vector<uint8_t> got;
        uint8_t out[3000];
        for (size_t at = 0; at < raw.size();) {
            size_t n = std::min<size_t>(random() % 5000, raw.size() - at);
            mp3_trim_output(&trim, raw.data() + at, static_cast<uint32_t>(n));
            at += n;
            uint32_t took = mp3_trim_take(&trim, out, static_cast<uint32_t>(random() % 3000));
            got.insert(got.end(), out, out + took);
        }
        while (uint32_t took = mp3_trim_take(&trim, out, sizeof out))
            got.insert(got.end(), out, out + took);
        EXPECT_TRUE(got == expected) << got.size() << " bytes, " << expected.size() << " expected";
    }
}

} // namespace
