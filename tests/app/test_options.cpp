/*
 * Drives the command line parser with made-up argument lists and checks what it stores, what it
 * refuses and the words it refuses with, then holds the help text against the parser. Most tests
 * are tables: a row gives the arguments and either the expected values or a piece of the expected
 * error, and one loop runs the rows through parse_args or parse_options. No window, song or
 * encoder is involved. Errors are matched by a part of their text, so the rest of a message can be
 * reworded freely. SCOPED_TRACE puts the arguments or the help line of the current row into a
 * failure's output.
 */
#include "app/options/options.h"

#include "demo/constants.h"
#include "tests/support/parse_args.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <vector>

namespace {

// One run of the parser. The fields from mode to fps are compared only when ok is true and
// error_part only when it is false, so the values a refused row gives for the others are filler.
struct OptionCase {
    std::vector<const char*> args;  // without the program name
    bool ok;
    RunMode mode;
    // Times are in seconds, also where the arguments give bars. The value of to is compared only
    // in rows that pass --to.
    double from, to, fps;
    // A piece the error must contain, not the whole message.
    const char* error_part;
};

TEST(Options, Table)
{
    // Several refused values break a single rule. The sizes 304x171 and 8000x4500 have the 16:9
    // shape and fail on the bounds alone, while 1920x1200 lies within them and fails on its shape.
    // 336x189 is good for PNG frames but not for .mkv, since 189 is odd. For --fps, " 60" and
    // "0x3c" would both read as 60 with plain strtod, so they show that the parser is stricter
    // than that. A fixed --scale needs --window or --capture, but auto is also taken in
    // fullscreen.
    const OptionCase cases[] = {
        {{}, true, RunMode::fullscreen, 0, 0, 60, ""},
        {{"--window"}, true, RunMode::window, 0, 0, 60, ""},
        {{"--help"}, true, RunMode::help, 0, 0, 60, ""},
        {{"--window", "-h"}, true, RunMode::help, 0, 0, 60, ""},
        {{"--capture", "out", "--from", "65", "--to", "65"}, true, RunMode::capture, 65, 65, 60, ""},
        {{"--capture", "out", "--from", "b39", "--to", "b40", "--fps", "30"}, true, RunMode::capture, 65, 40 * 5 / 3.0, 30, ""},
        {{"--capture", "out", "--fps", "0"}, false, RunMode::capture, 0, 0, 0, "bad frame rate"},
        {{"--capture", "out", "--from", "x"}, false, RunMode::capture, 0, 0, 0, "bad time for --from"},
        {{"--capture", "out", "--from", "-1"}, false, RunMode::capture, 0, 0, 0, "bad time"},
        {{"--capture", "out", "--to", "nan"}, false, RunMode::capture, 0, 0, 0, "bad time"},
        {{"--capture", "out", "--from", "10", "--to", "5"}, false, RunMode::capture, 0, 0, 0, "before --from"},
        {{"--capture"}, false, RunMode::capture, 0, 0, 0, "needs a value"},
        {{"--from", "3"}, false, RunMode::capture, 0, 0, 0, "need --capture"},
        {{"--capture", "d", "--window"}, false, RunMode::capture, 0, 0, 0, "cannot be combined"},
        {{"--start", "b39", "--window"}, true, RunMode::window, 0, 0, 60, ""},
        {{"--start", "x"}, false, RunMode::window, 0, 0, 0, "bad time for --start"},
        {{"--capture", "d", "--start", "3"}, false, RunMode::capture, 0, 0, 0, "use --from"},
        {{"--scale", "0.5"}, false, RunMode::capture, 0, 0, 0, "needs --window or --capture"},
        {{"--window", "--scale", "0"}, false, RunMode::capture, 0, 0, 0, "bad factor"},
        {{"--window", "--scale", "1.5"}, false, RunMode::capture, 0, 0, 0, "bad factor"},
        {{"--music"}, false, RunMode::capture, 0, 0, 0, "needs a value"},
        {{"--music", ""}, false, RunMode::capture, 0, 0, 0, "needs a file"},
        {{"--bogus"}, false, RunMode::capture, 0, 0, 0, "unknown option: --bogus"},
        {{"--capture", "d", "--size", "1920x1080"}, true, RunMode::capture, 0, 0, 60, ""},
        {{"--capture", "o.mp4", "--size", "7680x4320"}, true, RunMode::capture, 0, 0, 60, ""},
        {{"--capture", "d", "--size", "320x180"}, true, RunMode::capture, 0, 0, 60, ""},
        {{"--capture", "d", "--size", "336x189"}, true, RunMode::capture, 0, 0, 60, ""},
        {{"--capture", "o.mkv", "--size", "336x189"}, false, RunMode::capture, 0, 0, 0, "even sides"},
        {{"--capture", "d", "--size", "1920x1200"}, false, RunMode::capture, 0, 0, 0, "bad size for --size"},
        {{"--capture", "d", "--size", "304x171"}, false, RunMode::capture, 0, 0, 0, "bad size"},
        {{"--capture", "d", "--size", "8000x4500"}, false, RunMode::capture, 0, 0, 0, "bad size"},
        {{"--capture", "d", "--size", "1920x1080p"}, false, RunMode::capture, 0, 0, 0, "bad size"},
        {{"--capture", "d", "--size", "x"}, false, RunMode::capture, 0, 0, 0, "bad size"},
        {{"--window", "--size", "1920x1080"}, false, RunMode::capture, 0, 0, 0, "need --capture"},
        {{"--capture", "o.mkv", "--lossless"}, true, RunMode::capture, 0, 0, 60, ""},
        {{"--capture", "o.mp4", "--lossless"}, false, RunMode::capture, 0, 0, 0, "--lossless needs an .mkv"},
        {{"--capture", "o.mp4", "--chunk", "2/3"}, true, RunMode::capture, 0, 0, 60, ""},
        {{"--capture", "o.mp4", "--chunk", "0/3"}, false, RunMode::capture, 0, 0, 0, "bad chunk"},
        {{"--capture", "o.mp4", "--chunk", "4/3"}, false, RunMode::capture, 0, 0, 0, "bad chunk"},
        {{"--capture", "o.mp4", "--chunk", "2"}, false, RunMode::capture, 0, 0, 0, "bad chunk"},
        {{"--capture", "o.webm", "--chunk", "1/2"}, false, RunMode::capture, 0, 0, 0, "--chunk makes .mkv or .mp4"},
        // Sizes and chunks are plain digits: no blanks, no signs.
        {{"--capture", "d", "--size", " 320x 180"}, false, RunMode::capture, 0, 0, 0, "bad size"},
        {{"--capture", "d", "--size", "+320x+180"}, false, RunMode::capture, 0, 0, 0, "bad size"},
        {{"--capture", "d", "--size", "320x180 "}, false, RunMode::capture, 0, 0, 0, "bad size"},
        {{"--capture", "d", "--size", "3200000000x1800000000"}, false, RunMode::capture, 0, 0, 0, "bad size"},
        {{"--capture", "o.mp4", "--chunk", " 1/2"}, false, RunMode::capture, 0, 0, 0, "bad chunk"},
        {{"--capture", "o.mp4", "--chunk", "+1/+2"}, false, RunMode::capture, 0, 0, 0, "bad chunk"},
        // An option given twice would leave one of its values unused.
        {{"--capture", "a", "--capture", "b"}, false, RunMode::capture, 0, 0, 0, "--capture is given more than once"},
        {{"--window", "--window"}, false, RunMode::capture, 0, 0, 0, "--window is given more than once"},
        {{"--capture", "d", "--fps", "30", "--fps", "30"}, false, RunMode::capture, 0, 0, 0, "--fps is given more"},
        {{"--window", "--scale", "0.5", "--scale", "auto"}, false, RunMode::capture, 0, 0, 0, "--scale is given more"},
        // Frame rates from 0.01 to 1000: below, one frame outlasts the song
        // and the counts that follow overflow.
        {{"--capture", "d", "--fps", "0.01"}, true, RunMode::capture, 0, 0, 0.01, ""},
        {{"--capture", "d", "--fps", "1000"}, true, RunMode::capture, 0, 0, 1000, ""},
        {{"--capture", "d", "--fps", "1e-4"}, false, RunMode::capture, 0, 0, 0, "(a number from 0.01 to 1000)"},
        {{"--capture", "d", "--fps", "1.47e-5", "--to", "0.01"}, false, RunMode::capture, 0, 0, 0, "bad frame rate"},
        {{"--capture", "d", "--fps", "0.00999"}, false, RunMode::capture, 0, 0, 0, "bad frame rate"},
        {{"--capture", "d", "--fps", "1000.5"}, false, RunMode::capture, 0, 0, 0, "bad frame rate"},
        {{"--capture", "d", "--fps", " 60"}, false, RunMode::capture, 0, 0, 0, "bad frame rate"},
        {{"--capture", "d", "--fps", "0x3c"}, false, RunMode::capture, 0, 0, 0, "bad frame rate"},
        {{"--window", "--scale", "auto", "--target-fps", "0.001"}, false, RunMode::capture, 0, 0, 0, "bad frame rate"},
        {{"--window", "--scale", "2"}, false, RunMode::capture, 0, 0, 0, "from 0.0625 to 1, or auto"},
        {{"--scale", "auto"}, true, RunMode::fullscreen, 0, 0, 60, ""},
    };
    for (const auto& c : cases) {
        const ParsedArgs parsed = parse_args(c.args);
        const bool ok = parsed.ok;
        const Options& options = parsed.options;
        const std::string& error = parsed.error;
        SCOPED_TRACE(parsed.line);
        // A wrong verdict ends the test here, because the branch below would then compare filler
        // values or search an error that was not set.
        ASSERT_EQ(ok, c.ok) << error;
        if (ok) {
            EXPECT_EQ(options.mode, c.mode);
            // EXPECT_DOUBLE_EQ allows a few units in the last place. That matters for b40, whose
            // 200/3 s has no exact double.
            EXPECT_DOUBLE_EQ(options.from_seconds, c.from);
            // Without --to the options hold no end that the row could state, so the 0 written in
            // such rows must not be compared.
            if (options.has_to) {
                EXPECT_DOUBLE_EQ(options.to_seconds, c.to);
            }
            EXPECT_DOUBLE_EQ(options.fps, c.fps);
        } else {
            // The piece is searched anywhere in the message, so "bad time" also accepts "bad time
            // for --from".
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
    }
}

// The same Options object goes through several parses on purpose: each parse has to start from the
// defaults, or values of the previous one would show up in the next checks.
TEST(Options, MusicStartScaleAndVideo)
{
    const char* argv[] = {"intro", "--window", "--music", "song.mp3", "--start", "b39", "--scale", "0.5"};
    Options options;
    std::string error;
    // The count passed must match the array, program name included: eight entries here.
    ASSERT_TRUE(parse_options(8, argv, options, error)) << error;
    EXPECT_EQ(options.music_path, "song.mp3");
    EXPECT_DOUBLE_EQ(options.start_seconds, 65.0);
    EXPECT_DOUBLE_EQ(options.scale, 0.5);

    // No arguments at all. The song and the scale must be back at their defaults although the
    // parse before set song.mp3 and 0.5 in this object.
    const char* plain[] = {"intro"};
    ASSERT_TRUE(parse_options(1, plain, options, error));
    EXPECT_EQ(options.music_path, "Kalvatorppa_05.mp3");
    EXPECT_DOUBLE_EQ(options.scale, 1.0);

    // The kind follows from the extension of the last path component, in any case of letters. In
    // "dir.mp4/frames" the dot belongs to the folder, so the capture is PNG frames. The PNG rows
    // come after the video rows, so the reused object also has to switch back from video.
    const struct {
        const char* path;
        CaptureKind kind;
    } kinds[] = {{"out.mp4", CaptureKind::video}, {"a/b.MKV", CaptureKind::video}, {"x.webm", CaptureKind::video},
                 {"frames", CaptureKind::png_frames}, {"dir.mp4/frames", CaptureKind::png_frames}};
    for (const auto& k : kinds) {
        const char* args[] = {"intro", "--capture", k.path};
        ASSERT_TRUE(parse_options(3, args, options, error)) << k.path;
        EXPECT_EQ(options.capture_kind, k.kind) << k.path;
    }
}

TEST(Options, SizeChunkAndPartNames)
{
    // Upper case in the extension must neither stop --chunk, which needs .mkv or .mp4, nor be
    // changed in the part's name below.
    const char* argv[] = {"intro", "--capture", "out.MP4", "--size", "3840x2160", "--chunk", "3/8"};
    Options options;
    std::string error;
    ASSERT_TRUE(parse_options(7, argv, options, error)) << error;
    EXPECT_EQ(options.width, 3840);
    EXPECT_EQ(options.height, 2160);
    // The chunk number counts from 1: 3/8 is stored as 3 of 8, and the table above refuses 0/3 and
    // 4/3.
    EXPECT_EQ(options.chunk, 3);
    EXPECT_EQ(options.chunks, 8);
    EXPECT_TRUE(options.chunked);
    // The part number goes in before the last dot and the extension keeps its spelling. In
    // "a.b/c.mkv" the dot of the folder is left alone, and 12 shows that the number is not cut to
    // one digit.
    EXPECT_EQ(chunk_path("out.MP4", 3), "out.part3.MP4");
    EXPECT_EQ(chunk_path("a.b/c.mkv", 12), "a.b/c.part12.mkv");

    // Parsed into the object that just held 3840x2160 and chunk 3/8: the size must return to
    // 1280x720 and chunked to false.
    const char* plain[] = {"intro", "--capture", "out.mp4"};
    ASSERT_TRUE(parse_options(3, plain, options, error));
    EXPECT_EQ(options.width, 1280);
    EXPECT_EQ(options.height, 720);
    EXPECT_FALSE(options.chunked);
}

// A pose to start free flight at, and the live folder: what they take, and
// the runs they belong to.
TEST(Options, PoseAndLive)
{
    // How close the two points may be depends on where they lie. Floats near 1000 are 2^-14 apart,
    // about 0.00006, so 1000.0001 is only two steps from 1000 and is refused, while 1000.01 is 164
    // steps away and is accepted. Near 0 a distance of 0.001 is enough. The value 1e39 is refused
    // because it exceeds the largest float, about 3.4e38, though a double could hold it.
    const struct {
        std::vector<const char*> args;
        const char* error_part;  // empty: accepted
        // Read only for accepted rows that pass --eye; the other rows leave them zero.
        float eye[3], target[3];
    } cases[] = {
        {{"--eye", "1,-2.5,3e1", "--target", "0,0,-.5"}, "", {1, -2.5f, 30}, {0, 0, -0.5f}},
        {{"--capture", "d", "--eye", "12.5,4,-40", "--target", "0,1,0"}, "", {12.5f, 4, -40}, {0, 1, 0}},
        {{"--window", "--eye", "1,2,3", "--target", "1,2,3"}, "the same point", {}, {}},
        // Nearly the same point: no direction a frame can trust.
        {{"--eye", "0,0,0", "--target", "1e-15,0,0"}, "too close to tell a direction", {}, {}},
        {{"--eye", "1000,0,0", "--target", "1000.0001,0,0"}, "too close to tell a direction", {}, {}},
        {{"--eye", "0,0,0", "--target", "0,0.001,0"}, "", {0, 0, 0}, {0, 0.001f, 0}},
        {{"--eye", "1000,0,0", "--target", "1000.01,0,0"}, "", {1000, 0, 0}, {1000.01f, 0, 0}},
        {{"--eye", "1,2,3"}, "--eye and --target go together", {}, {}},
        {{"--target", "1,2,3"}, "--eye and --target go together", {}, {}},
        {{"--eye", "1,2", "--target", "0,0,0"}, "bad point for --eye", {}, {}},
        {{"--eye", "1,2,3,4", "--target", "0,0,0"}, "bad point for --eye", {}, {}},
        {{"--eye", "1,2,3", "--target", "0, 0,0"}, "bad point for --target", {}, {}},
        {{"--eye", "1,2,3", "--target", "+1,0,0"}, "bad point", {}, {}},
        {{"--eye", "1,--2,3", "--target", "0,0,0"}, "bad point", {}, {}},
        {{"--eye", "1e39,0,0", "--target", "0,0,0"}, "bad point", {}, {}},
        {{"--eye", "nan,0,0", "--target", "0,0,0"}, "bad point", {}, {}},
        {{"--window", "--live", "dir"}, "", {}, {}},
        {{"--live", ""}, "needs a directory", {}, {}},
        {{"--capture", "d", "--live", "dir"}, "", {}, {}},
        {{"--capture", "o.mp4", "--live", "dir", "--from", "60"}, "", {}, {}},
    };
    for (const auto& c : cases) {
        const ParsedArgs parsed = parse_args(c.args);
        SCOPED_TRACE(parsed.line);
        // An empty error_part marks a row that must be accepted; a refused row is done once its
        // message is checked.
        if (*c.error_part) {
            EXPECT_FALSE(parsed.ok);
            EXPECT_NE(parsed.error.find(c.error_part), std::string::npos) << parsed.error;
            continue;
        }
        ASSERT_TRUE(parsed.ok) << parsed.error;
        // Whether a pose is expected is read from the arguments themselves. Looking for --eye is
        // enough, since an accepted row has both points or neither.
        const bool pose = std::string(parsed.line).find("--eye") != std::string::npos;
        EXPECT_EQ(parsed.options.has_pose, pose);
        // The loop condition includes pose, so rows without one compare no coordinates. The
        // comparison is exact: a parsed coordinate must be the very float that the compiler makes
        // of the same literal.
        for (int i = 0; pose && i < 3; ++i) {
            EXPECT_EQ(parsed.options.eye[i], c.eye[i]);
            EXPECT_EQ(parsed.options.target[i], c.target[i]);
        }
    }
    // The folder is kept as given, for a window run and for a capture alike, and stays empty when
    // --live is absent.
    EXPECT_EQ(parse_args({"--window", "--live", "dir"}).options.live_dir, "dir");
    EXPECT_EQ(parse_args({"--capture", "d", "--live", "dir"}).options.live_dir, "dir");
    EXPECT_EQ(parse_args({"--window"}).options.live_dir, "");
    EXPECT_FALSE(parse_args({"--window"}).options.has_pose);
}

// Every option the parser takes, as a user would look for it in the help.
const char* const every_option[] = {"--window", "--music",    "--start", "--scale", "--target-fps",
                                    "--capture", "--from",    "--to",    "--fps",   "--size",
                                    "--lossless", "--chunk",  "--help",  "--eye",   "--target",
                                    "--live"};

// The help is made from the option table: it names every option with its
// value and bounds, and names nothing the parser does not take.
TEST(Options, HelpNamesEveryOptionAndNothingElse)
{
    // The search below puts two blanks before each name, which asks for an entry of its own in the
    // option list: a mention in brackets, as in [--window], does not count. Among the fixed parts,
    // 163.333 s is bar 98 in seconds: 98 times 5/3.
    const std::string help = usage_text(true);
    for (const char* option : every_option)
        EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option << " missing from:\n" << help;
    for (const char* part : {"--scale F|auto", "--target-fps N", "--capture DIR|OUT.mp4", "0.01 to 1000",
                             "320x180 to 7680x4320", "bar 98, 163.333 s", "--help, -h"})
        EXPECT_NE(help.find(part), std::string::npos) << part << " missing from:\n" << help;
    // Each "--word" in the help is an option the parser knows.
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        // The word runs over letters, digits and hyphens, so "--scale F|auto" gives --scale and
        // "--chunk-plan N" gives the whole of --chunk-plan.
        std::size_t end = at + 2;
        while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        const std::string word = help.substr(at, end - at);
        // The word is parsed on its own, so an option that wants a value or a partner is refused,
        // and that is fine. The result is ignored, and only an "unknown option" error counts
        // against the help.
        const char* argv[] = {"intro", word.c_str()};
        Options options;
        std::string error;
        parse_options(2, argv, options, error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << word << ": " << error;
    }
    // Lines fit a terminal.
    std::size_t start = 0;
    // The length leaves out the newline, so a line of exactly 80 characters passes.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

// The usage lines of each run name only what that run takes; a build that
// makes no video (Windows) names nothing of the video export.
TEST(Options, HelpListsForEachRunWhatItTakes)
{
    const std::string help = usage_text(true);
    // Returns the usage entry that begins with the given text as a single line, or an empty string
    // if the help has none. Joining matters because the help wraps: an option and its value may be
    // split over two lines, and a search for "[--scale F]" would then miss them.
    const auto line_of = [&help](const std::string& start) {
        const std::size_t at = help.find(start);
        if (at == std::string::npos)
            return std::string();
        // A usage line goes on over the indented lines below it.
        std::size_t end = at;
        // A newline followed by twelve blanks continues the entry. Stepping past it lets the next
        // find move on instead of stopping at the same newline. If no newline is left, end is npos
        // and substr takes the rest of the text.
        while ((end = help.find('\n', end)) != std::string::npos && help.compare(end + 1, 12, "            ") == 0)
            ++end;
        std::string line = help.substr(at, end - at);
        // Newlines are dropped and a run of blanks shrinks to one, so "a", a newline, twelve
        // blanks and "b" become "a b".
        std::string joined;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (!(line[i] == ' ' && !joined.empty() && joined.back() == ' ') && line[i] != '\n')
                joined += line[i];
        return joined;
    };
    const std::string play = line_of("usage: intro");
    const std::string frames = line_of("intro --capture DIR");
    const std::string video = line_of("intro --capture OUT.mp4");
    // An entry that was not found is empty and would pass all the lacks checks below, so the test
    // stops here and prints the help.
    ASSERT_FALSE(play.empty()) << help;
    ASSERT_FALSE(frames.empty()) << help;
    ASSERT_FALSE(video.empty()) << help;
    const struct {
        const std::string& line;
        // Pieces in has carry their brackets, which makes them exact: "[--chunk K/N]" cannot be
        // satisfied by --chunk-plan. Pieces in lacks are bare, so "--chunk" in the first row rules
        // out --chunk-plan as well, and "auto" tells "[--scale F]" from "[--scale F|auto]".
        std::vector<const char*> has, lacks;
    } cases[] = {
        {play, {"[--window]", "[--scale F|auto]", "[--target-fps N]", "[--live DIR]", "[--start TIME]"},
         {"--from", "--lossless", "--chunk", "--size"}},
        {frames, {"[--scale F]", "[--live DIR]", "[--from TIME]", "[--chunk K/N]", "[--size WxH]"},
         {"auto", "--target-fps", "--lossless", "--chunk-plan", "--window", "--start"}},
        {video, {"[--scale F]", "[--live DIR]", "[--lossless]", "[--chunk-plan N]", "[--chunk K/N]"},
         {"auto", "--target-fps", "--window", "--start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        for (const char* part : c.has)
            EXPECT_NE(c.line.find(part), std::string::npos) << part;
        for (const char* part : c.lacks)
            EXPECT_EQ(c.line.find(part), std::string::npos) << part;
    }

    // With false the help is the one for frames only. Chunks, sizes and the live folder must stay
    // in it, since they also serve PNG captures, while even the words "video" and "ffmpeg" must be
    // gone.
    const std::string frames_only = usage_text(false);
    for (const char* part : {"--capture DIR", "--live DIR", "--chunk K/N", "--size WxH", "--scale F|auto"})
        EXPECT_NE(frames_only.find(part), std::string::npos) << part << " missing from:\n" << frames_only;
    for (const char* part : {"--lossless", "--chunk-plan", "--containers", "OUT", ".mp4", "ffmpeg", "tools/", "video"})
        EXPECT_EQ(frames_only.find(part), std::string::npos) << part << " in:\n" << frames_only;
}

// --name=value is --name value, for every option that takes a value.
TEST(Options, NameEqualsValueIsTheSameAsTwoWords)
{
    // Each pair is one command line in both spellings: the joined one first, the one with separate
    // words second.
    const std::vector<std::vector<const char*>> same[] = {
        {{"--window", "--music=song.mp3", "--start=b39", "--scale=0.5"},
         {"--window", "--music", "song.mp3", "--start", "b39", "--scale", "0.5"}},
        {{"--scale=auto", "--target-fps=20", "--eye=1,2,3", "--target=0,0,-1", "--live=work"},
         {"--scale", "auto", "--target-fps", "20", "--eye", "1,2,3", "--target", "0,0,-1", "--live", "work"}},
        {{"--capture=out.mkv", "--from=60", "--to=b40", "--fps=30", "--size=1920x1080", "--lossless", "--chunk=2/3"},
         {"--capture", "out.mkv", "--from", "60", "--to", "b40", "--fps", "30", "--size", "1920x1080", "--lossless",
          "--chunk", "2/3"}},
        // Only the first "=" splits: the rest is the value's.
        {{"--music=a=b.mp3", "--capture=d=1"}, {"--music", "a=b.mp3", "--capture", "d=1"}},
        {{"--capture=o.mp4", "--chunk-plan=4"}, {"--capture", "o.mp4", "--chunk-plan", "4"}},
    };
    for (const auto& pair : same) {
        const ParsedArgs joined = parse_args(pair[0]);
        const ParsedArgs apart = parse_args(pair[1]);
        SCOPED_TRACE(joined.line);
        // Both spellings must be accepted before the options are compared, because two refused
        // runs could agree merely by holding the same defaults.
        ASSERT_TRUE(joined.ok) << joined.error;
        ASSERT_TRUE(apart.ok) << apart.error;
        const Options& a = joined.options;
        const Options& b = apart.options;
        EXPECT_EQ(a.mode, b.mode);
        EXPECT_EQ(a.music_path, b.music_path);
        EXPECT_EQ(a.capture_path, b.capture_path);
        EXPECT_EQ(a.live_dir, b.live_dir);
        // Plain equality will do for the doubles: both spellings hand over the same text, so the
        // results must agree to the last bit.
        EXPECT_EQ(a.start_seconds, b.start_seconds);
        EXPECT_EQ(a.scale, b.scale);
        EXPECT_EQ(a.scale_auto, b.scale_auto);
        EXPECT_EQ(a.target_fps, b.target_fps);
        EXPECT_EQ(a.from_seconds, b.from_seconds);
        EXPECT_EQ(a.to_seconds, b.to_seconds);
        EXPECT_EQ(a.fps, b.fps);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.lossless, b.lossless);
        EXPECT_EQ(a.chunk, b.chunk);
        EXPECT_EQ(a.chunks, b.chunks);
        EXPECT_EQ(a.chunk_plan, b.chunk_plan);
        EXPECT_EQ(a.has_pose, b.has_pose);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(a.eye[i], b.eye[i]);
            EXPECT_EQ(a.target[i], b.target[i]);
        }
    }
    // An empty value after "=" still counts as a value: "--music=" gets as far as "needs a file",
    // not "needs a value". Giving an option once in each spelling is still giving it twice. The
    // blank after "--bogus" in the expected text shows that the error names the option without its
    // "=1", whereas "-h=1" is reported whole, as only names with two hyphens are split.
    const struct {
        std::vector<const char*> args;
        const char* error_part;
    } refused[] = {
        {{"--window=1"}, "option --window takes no value"},
        {{"--capture=d", "--lossless=yes"}, "option --lossless takes no value"},
        {{"--music="}, "needs a file"},
        {{"--capture=d", "--fps="}, "bad frame rate for --fps"},
        {{"--bogus=1"}, "unknown option: --bogus "},
        {{"--music=a.mp3", "--music", "b.mp3"}, "--music is given more than once"},
        {{"-h=1"}, "unknown option: -h=1"},
    };
    for (const auto& c : refused) {
        const ParsedArgs parsed = parse_args(c.args);
        SCOPED_TRACE(parsed.line);
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(c.error_part), std::string::npos) << parsed.error;
    }
}

TEST(Options, BarsAreExactSeconds)
{
    // A bar is four beats, 4 * 60 / 144 = 5/3 s, so bar 39 starts at 65 s, which at 44100 samples
    // a second is sample 2866500. Rounding to the nearest sample absorbs an error in the last bits
    // of the double.
    double seconds = 0.0;
    ASSERT_TRUE(parse_time_value("b39", seconds));
    // 39 bars at 144 BPM is 65 s, position 2 866 500.
    EXPECT_EQ(std::llround(seconds * sample_rate), 2866500);
    // The number has to be there and has to reach the end of the text: a lone "b" has none, and
    // "12s" is refused rather than read as 12.
    EXPECT_FALSE(parse_time_value("b", seconds));
    EXPECT_FALSE(parse_time_value("", seconds));
    EXPECT_FALSE(parse_time_value("12s", seconds));
}

}  // namespace
