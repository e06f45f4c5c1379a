// The stand-in soundtrack as the player will hear it: decoded again, its kicks
// must start on the timeline's beats, its length must be the bars asked for,
// and the file must be plain MPEG-1 layer III at 44100 Hz in stereo.
#include "audio/mp3player.h"
#include "demo/constants.h"
#include "fixtures/process.h"
#include "tools/soundtrack/soundtrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr int64_t frame_samples = 1152;  // samples of one MPEG-1 layer III frame
constexpr int64_t onset_tolerance = 88;  // 2 ms at 44100 Hz
constexpr int64_t onset_search = 2000;   // wider than any encoder or decoder delay
constexpr double onset_threshold = 0.25; // of the kick's peak
constexpr int short_bars = 8;

std::string generator_binary()
{
    return std::string(INTRO_BINARY_DIR) + "/tools/soundtrack/make_soundtrack";
}

// Decodes an MP3 file with the presentation's own player, as the
// presentation will hear it: gapless, 16-bit stereo at 44100 Hz, frame 0 the
// encoder's input frame 0. Empty when the file cannot be decoded.
std::vector<int16_t> decode_mp3(const std::string& path)
{
    mp3_start(music_platform_services());
    std::string error;
    if (!mp3_load_file(path.c_str(), error) || !mp3_pcm_buffer())
        return {};
    std::vector<int16_t> pcm(mp3_pcm_buffer_size() / 4 * 2);
    std::memcpy(pcm.data(), mp3_pcm_buffer(), pcm.size() * 2);
    music_end();
    return pcm;
}

int64_t frame_count(const std::vector<int16_t>& pcm)
{
    return static_cast<int64_t>(pcm.size() / 2);
}

double mono_level(const std::vector<int16_t>& pcm, int64_t frame)
{
    return std::abs((static_cast<double>(pcm[2 * frame]) + pcm[2 * frame + 1]) * 0.5);
}

// The onset of the kick nearest to `nominal`: the first frame within
// +-onset_search of it whose level reaches a quarter of the largest level
// there. The kick is the loudest thing at a beat and everything else in the
// mix has died down or sits well below a quarter of it, so the bass, the pad,
// the hats and the arpeggio cannot pull the onset early. -1 for silence.
int64_t kick_onset(const std::vector<int16_t>& pcm, int64_t nominal)
{
    int64_t first = std::max<int64_t>(0, nominal - onset_search);
    int64_t last = std::min(frame_count(pcm) - 1, nominal + onset_search);
    double peak = 0.0;
    for (int64_t i = first; i <= last; ++i)
        peak = std::max(peak, mono_level(pcm, i));
    if (peak <= 0.0)
        return -1;
    for (int64_t i = first; i <= last; ++i)
        if (mono_level(pcm, i) >= onset_threshold * peak)
            return i;
    return -1;
}

struct BeatCheck {
    int64_t worst_error = 0; // samples, signed: positive is late
    int64_t worst_beat = -1;
    int64_t missing = 0;     // beats where no kick was found
};

// Checks the kick of every beat; EXPECTs each within onset_tolerance.
BeatCheck check_beats(const std::vector<int16_t>& pcm, int64_t beats)
{
    BeatCheck check;
    for (int64_t beat = 0; beat < beats; ++beat) {
        int64_t nominal = beat * soundtrack_samples_per_beat;
        int64_t onset = kick_onset(pcm, nominal);
        if (onset < 0) {
            ++check.missing;
            ADD_FAILURE() << "no kick found at beat " << beat;
            continue;
        }
        int64_t error = onset - nominal;
        EXPECT_LE(std::abs(error), onset_tolerance) << "beat " << beat << " starts at " << onset;
        if (check.worst_beat < 0 || std::abs(error) > std::abs(check.worst_error)) {
            check.worst_error = error;
            check.worst_beat = beat;
        }
    }
    return check;
}

void report_beats(const BeatCheck& check, int64_t beats)
{
    std::printf("kick onsets of %lld beats: worst error %+lld samples (%.3f ms) at beat %lld\n",
                static_cast<long long>(beats), static_cast<long long>(check.worst_error),
                static_cast<double>(check.worst_error) * 1000.0 / soundtrack_sample_rate,
                static_cast<long long>(check.worst_beat));
    ::testing::Test::RecordProperty("worst_onset_error_samples", std::to_string(check.worst_error));
}

// What the first frames and the frame sequence of an MP3 file say.
struct Mp3Facts {
    std::string problem;        // empty when the file parsed as a sequence of frames
    int mpeg_version = 0;       // 1 for MPEG-1
    int layer = 0;
    int sample_rate = 0;
    int channels = 0;
    int bitrate_kbps = 0;
    bool same_format_throughout = true;
    int64_t frames = 0;         // audio frames, without the Info frame
    bool lame_tag = false;
    int64_t encoder_delay = -1;
    int64_t padding = -1;
    std::string id3v2;          // the raw ID3v2 tag, if any
};

uint32_t big_endian(const std::string& d, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<uint8_t>(d[at + static_cast<size_t>(i)]);
    return v;
}

// Parses the headers by hand: an ID3v2 tag, then MPEG audio frames up to an
// optional ID3v1 tag at the end. The first frame must be the Xing/Info frame
// that carries the LAME tag.
Mp3Facts parse_mp3(const std::string& d)
{
    Mp3Facts f;
    size_t at = 0;
    if (d.size() >= 10 && d.compare(0, 3, "ID3") == 0) {
        size_t size = (static_cast<size_t>(d[6] & 0x7f) << 21) | (static_cast<size_t>(d[7] & 0x7f) << 14) |
                      (static_cast<size_t>(d[8] & 0x7f) << 7) | static_cast<size_t>(d[9] & 0x7f);
        at = 10 + size + ((d[5] & 0x10) ? 10 : 0);
        f.id3v2 = d.substr(0, std::min(at, d.size()));
    }
    static const int bitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[4] = {44100, 48000, 32000, 0};
    size_t end = d.size();
    if (end >= 128 && d.compare(end - 128, 3, "TAG") == 0)
        end -= 128;
    bool first = true;
    while (at < end) {
        if (at + 4 > end || static_cast<uint8_t>(d[at]) != 0xff || (static_cast<uint8_t>(d[at + 1]) & 0xe0) != 0xe0) {
            f.problem = "no frame header at byte " + std::to_string(at);
            return f;
        }
        uint8_t b1 = static_cast<uint8_t>(d[at + 1]);
        uint8_t b2 = static_cast<uint8_t>(d[at + 2]);
        uint8_t b3 = static_cast<uint8_t>(d[at + 3]);
        int version = (b1 >> 3) & 3;      // 3: MPEG-1
        int layer = 4 - ((b1 >> 1) & 3);  // bits 01: layer III
        int bitrate = version == 3 && layer == 3 ? bitrates[b2 >> 4] : 0;
        int rate = version == 3 ? rates[(b2 >> 2) & 3] : 0;
        int channels = (b3 >> 6) == 3 ? 1 : 2;
        if (bitrate == 0 || rate == 0) {
            f.problem = "not an MPEG-1 layer III frame at byte " + std::to_string(at);
            return f;
        }
        size_t length = static_cast<size_t>(144 * bitrate * 1000 / rate + ((b2 >> 1) & 1));
        if (first) {
            f.mpeg_version = 1;
            f.layer = layer;
            f.sample_rate = rate;
            f.channels = channels;
            f.bitrate_kbps = bitrate;
            size_t tag = at + 4 + ((b1 & 1) ? 0 : 2) + (channels == 2 ? 32 : 17);
            if (tag + 8 <= d.size() && (d.compare(tag, 4, "Info") == 0 || d.compare(tag, 4, "Xing") == 0)) {
                uint32_t flags = big_endian(d, tag + 4, 4);
                size_t lame = tag + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                              ((flags & 8) ? 4 : 0);
                if (lame + 24 <= d.size() && d.compare(lame, 4, "LAME") == 0) {
                    f.lame_tag = true;
                    uint32_t delays = big_endian(d, lame + 21, 3);
                    f.encoder_delay = delays >> 12;
                    f.padding = delays & 0xfff;
                }
            }
            first = false;
        } else {
            ++f.frames;
            f.same_format_throughout = f.same_format_throughout && rate == f.sample_rate &&
                                       channels == f.channels && bitrate == f.bitrate_kbps;
        }
        at += length;
    }
    if (at != end)
        f.problem = "the last frame runs past the end of the file";
    return f;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One short piece, generated and decoded once for the suite.
class ShortPiece : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        path = dir->file("short.mp3");
        result = run_process({generator_binary(), "--bars", std::to_string(short_bars), path}, {}, 60);
        bytes = read_file(path);
        pcm = decode_mp3(path);
    }
    static void TearDownTestSuite() { dir.reset(); }
    void SetUp() override
    {
        ASSERT_FALSE(result.timed_out);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        ASSERT_FALSE(bytes.empty());
        ASSERT_FALSE(pcm.empty()) << "the player could not decode " << path;
    }

    static inline std::unique_ptr<TempDir> dir;
    static inline std::string path;
    static inline ProcessResult result;
    static inline std::string bytes;
    static inline std::vector<int16_t> pcm;
};

TEST_F(ShortPiece, EveryKickStartsOnItsBeat)
{
    int64_t beats = short_bars * soundtrack_beats_per_bar;
    BeatCheck check = check_beats(pcm, beats);
    EXPECT_EQ(check.missing, 0);
    report_beats(check, beats);
}

TEST_F(ShortPiece, LengthIsTheBarsAskedFor)
{
    const int64_t expected = short_bars * soundtrack_samples_per_bar;
    EXPECT_LE(std::abs(frame_count(pcm) - expected), frame_samples) << frame_count(pcm);
    // The LAME tag's count is what a gapless decoder goes by; it must be exact.
    Mp3Facts f = parse_mp3(bytes);
    ASSERT_TRUE(f.lame_tag);
    EXPECT_EQ(f.frames * frame_samples - f.encoder_delay - f.padding, expected);
}

TEST_F(ShortPiece, IsStereoLayer3At44100WithTheLameTag)
{
    Mp3Facts f = parse_mp3(bytes);
    ASSERT_EQ(f.problem, "");
    EXPECT_EQ(f.mpeg_version, 1);
    EXPECT_EQ(f.layer, 3);
    EXPECT_EQ(f.sample_rate, sample_rate);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bitrate_kbps, 192);
    EXPECT_TRUE(f.same_format_throughout);
    EXPECT_TRUE(f.lame_tag);
    EXPECT_GT(f.encoder_delay, 0);
    EXPECT_GE(f.padding, 0);
}

TEST_F(ShortPiece, SaysItIsAGeneratedStandIn)
{
    Mp3Facts f = parse_mp3(bytes);
    EXPECT_NE(lower(f.id3v2).find("stand-in soundtrack (generated)"), std::string::npos);
    EXPECT_NE(lower(f.id3v2).find("not the real song"), std::string::npos);
}

TEST_F(ShortPiece, SameBarsGiveTheSameFile)
{
    std::string again = dir->file("again.mp3");
    ProcessResult r = run_process({generator_binary(), "--bars", std::to_string(short_bars), again}, {}, 60);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_file(again) == bytes);
}

TEST(SoundtrackErrors, ClearMessageNonZeroExitAndNoFileLeft)
{
    TempDir dir;
    std::string fake_bin = dir.file("fake-bin");
    std::string empty_bin = dir.file("empty-bin");
    std::filesystem::create_directory(fake_bin);
    std::filesystem::create_directory(empty_bin);
    // Stand-ins for lame that fail, or are killed, after reading a little.
    write_script(fake_bin + "/lame", "head -c 1000 >/dev/null; exit 3");
    std::string killed_bin = dir.file("killed-bin");
    std::filesystem::create_directory(killed_bin);
    write_script(killed_bin + "/lame", "head -c 1000 >/dev/null; kill -9 $$");
    std::string out_dir = dir.file("out");
    std::filesystem::create_directory(out_dir);
    std::string out = out_dir + "/piece.mp3";
    const char* inherited_path = std::getenv("PATH");
    std::string path = inherited_path ? inherited_path : "/usr/bin:/bin";

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* message;
    } cases[] = {
        {{"--bars", "1", dir.file("missing/piece.mp3")}, {}, "cannot write"},
        {{"--bars", "1", out_dir}, {}, "it is a directory"},
        {{"--bars", "0", out}, {}, "bad number of bars: 0"},
        {{"--bars", "-3", out}, {}, "bad number of bars: -3"},
        {{"--bars", "8x", out}, {}, "bad number of bars: 8x"},
        {{"--bars", "1001", out}, {}, "bad number of bars: 1001"},
        {{out, "--bars"}, {}, "--bars needs a value"},
        {{"--loud", out}, {}, "unknown option: --loud"},
        {{out, out + "2"}, {}, "more than one output file"},
        {{"--bars", "1", out_dir + "/Kalvatorppa_05.mp3"}, {}, "refusing to write"},
        {{"--bars", "1", out_dir + "/kalvatorppa_05.MP3"}, {}, "refusing to write"},
        {{"--bars", "1", out}, {"PATH=" + fake_bin + ":" + path}, "'lame' failed with exit code 3"},
        {{"--bars", "1", out}, {"PATH=" + killed_bin + ":" + path}, "'lame' was killed by signal 9"},
        {{"--bars", "1", out}, {"PATH=" + empty_bin}, "cannot run the MP3 encoder 'lame'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{generator_binary()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult r = run_process(argv, c.env, 60);
        ASSERT_FALSE(r.timed_out) << c.message;
        EXPECT_NE(r.exit_code, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("make_soundtrack: ", 0), 0u) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(out_dir)) << c.message << ": a file was left behind";
    }
}

TEST(SoundtrackErrors, KilledWhileEncodingLeavesNoFile)
{
    TempDir dir;
    ChildProcess child = spawn_process({generator_binary(), "--bars", "50", dir.file("piece.mp3")});
    // Waits for the temporary file, that is for the encoding to be under way.
    bool encoding = false;
    for (int i = 0; i < 3000 && !encoding; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            encoding = encoding || entry.path().filename().string().find(".partial-") != std::string::npos;
        if (!encoding)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(encoding) << "no temporary file appeared";
    signal_process(child, SIGTERM);
    ProcessResult r = wait_process(child, 30);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.term_signal, SIGTERM) << "exit code " << r.exit_code << ": " << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Root mean square of the mono mix over bars [from, to); of its first
// difference with `difference`, which weighs the hats and the arpeggio.
double level(const std::vector<int16_t>& pcm, double from, double to, bool difference = false)
{
    auto first = static_cast<int64_t>(from * static_cast<double>(soundtrack_samples_per_bar));
    auto last = static_cast<int64_t>(to * static_cast<double>(soundtrack_samples_per_bar));
    double sum = 0.0;
    for (int64_t i = std::max<int64_t>(first, 1); i < last; ++i) {
        double m = (static_cast<double>(pcm[2 * i]) + pcm[2 * i + 1]) * 0.5;
        double v = difference ? m - (static_cast<double>(pcm[2 * i - 2]) + pcm[2 * i - 1]) * 0.5 : m;
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(last - first));
}

// Power at `frequency` summed over the offbeat bass notes of one phrase.
double bass_power(const std::vector<int16_t>& pcm, int64_t phrase, double frequency)
{
    const int64_t window = 8800; // one bass note
    const int64_t beats = soundtrack_beats_per_bar * soundtrack_bars_per_phrase;
    double total = 0.0;
    for (int64_t b = 0; b < beats; ++b) {
        int64_t start = (phrase * beats + b) * soundtrack_samples_per_beat + soundtrack_samples_per_beat / 2;
        double re = 0.0;
        double im = 0.0;
        for (int64_t i = 0; i < window; ++i) {
            double m = (static_cast<double>(pcm[2 * (start + i)]) + pcm[2 * (start + i) + 1]) * 0.5;
            double phase = 2.0 * 3.14159265358979323846 * frequency * static_cast<double>(i) / soundtrack_sample_rate;
            re += m * std::cos(phase);
            im += m * std::sin(phase);
        }
        total += re * re + im * im;
    }
    return total;
}

double midi_frequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

void expect_bass_moves_every_phrase(const std::vector<int16_t>& pcm)
{
    // A minor, F, C, G: the bass roots of the four-phrase cycle. Phrase 0 has
    // no bass and the last one fades, so phrases 2 to 23 are compared.
    const int roots[4] = {33, 29, 36, 31};
    const int64_t phrases = soundtrack_default_bars / soundtrack_bars_per_phrase;
    for (int64_t phrase = 2; phrase < phrases - 1; ++phrase) {
        double own = bass_power(pcm, phrase, midi_frequency(roots[phrase % 4]));
        double previous = bass_power(pcm, phrase, midi_frequency(roots[(phrase - 1) % 4]));
        EXPECT_GT(own, 2.0 * previous) << "the bass of phrase " << phrase << " is not on a new note";
    }
}

void expect_change_at_bar_65(const std::vector<int16_t>& pcm)
{
    double before = 0.0;
    for (int bar = 56; bar < soundtrack_switch_bar; ++bar)
        before = std::max(before, level(pcm, bar, bar + 1, true));
    for (int bar = soundtrack_switch_bar; bar < soundtrack_switch_bar + 8; ++bar)
        EXPECT_GT(level(pcm, bar, bar + 1, true), 2.0 * before) << "no hats and lead in bar " << bar;
}

void expect_fade_over_bars_95_to_98(const std::vector<int16_t>& pcm)
{
    double full = level(pcm, 94, 95);
    double bar_95 = level(pcm, 95, 96);
    double bar_96 = level(pcm, 96, 97);
    double bar_97 = level(pcm, 97, 98);
    double tail = level(pcm, soundtrack_fade_end_bar, soundtrack_default_bars);
    EXPECT_GT(full, 0.8 * level(pcm, 90, 94));
    EXPECT_LT(bar_95, full);
    EXPECT_LT(bar_96, 0.75 * bar_95);
    EXPECT_LT(bar_97, 0.6 * bar_96);
    EXPECT_LT(tail, 0.1 * full);
    std::printf("level of bars 94, 95, 96, 97 and of the tail: %.0f %.0f %.0f %.0f %.0f\n", full, bar_95, bar_96,
                bar_97, tail);
}

// The full piece as run.sh makes it (default name, 100 bars): its length,
// every one of its 400 beats, and the shape of the music. One test, so that
// the piece is made and decoded only once.
TEST(FullPiece, HundredBarsOnTheGrid)
{
    TempDir dir;
    ProcessResult r = run_process({generator_binary()}, {}, 120, dir.path());
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<int16_t> pcm = decode_mp3(dir.file("stand-in-soundtrack.mp3"));
    ASSERT_FALSE(pcm.empty()) << "no stand-in-soundtrack.mp3 to decode";

    const int64_t expected = soundtrack_default_bars * soundtrack_samples_per_bar;
    ASSERT_EQ(expected, 7350000);
    std::printf("decoded length %lld samples, expected %lld\n", static_cast<long long>(frame_count(pcm)),
                static_cast<long long>(expected));
    ASSERT_LE(std::abs(frame_count(pcm) - expected), frame_samples);

    int64_t beats = soundtrack_default_bars * soundtrack_beats_per_bar;
    BeatCheck check = check_beats(pcm, beats);
    EXPECT_EQ(check.missing, 0);
    report_beats(check, beats);

    expect_bass_moves_every_phrase(pcm);
    expect_change_at_bar_65(pcm);
    expect_fade_over_bars_95_to_98(pcm);
}

} // namespace
