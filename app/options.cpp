/*
 * Turns argv into an Options in two passes. The first looks each argument up in a table of rows,
 * whose apply function checks that option's value alone, stores it in Options and notes in Given
 * that the option was named. The second, after the last argument, refuses combinations that do not
 * fit together, so the order of options on the command line does not matter to it; then the run
 * mode is chosen. The parsers return 1 for success and 0 for failure, and the first failure ends
 * the parse with its message in error. The path helpers take a file's kind from its extension.
 */
#include "app/options.h"

#include "app/containers.h"

#include "demo/constants.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Accepts text only when strtod uses all of it: "12.5" passes, "12.5s" stops at the s and fails,
// and null or "" fails before strtod is tried. value may be overwritten even when the result is 0,
// so callers must test the result first.
static int parse_number(const char* text, double& value)
{
    if (!text || !*text)
        return 0;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    // strtod also reads "inf" and "nan" and reports "1e999" through errno. Both are refused here,
    // which matters because a NaN would pass a caller's value < 0.0 test.
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Takes plain seconds or, after a leading 'b', bars. seconds is written only on success, so a
// caller's default survives bad text. A lone "b" fails because parse_number refuses the empty
// rest.
int parse_time_value(const char* text, double& seconds)
{
    if (!text)
        return 0;
    double value = 0.0;
    if (text[0] == 'b') {
        if (!parse_number(text + 1, value) || value < 0.0)
            return 0;
        // Bars times seconds per bar: at 0.6 bars a second, b39 gives 39 / 0.6 = 65 seconds.
        // Fractions such as b39.5 work too, since the number is a double.
        seconds = value * (60.0 * beats_per_bar) / beats_per_minute;  // 0.6 bars a second
        return 1;
    }
    if (!parse_number(text, value) || value < 0.0)
        return 0;
    seconds = value;
    return 1;
}

// The extension comes back with its dot, so "OUT.MKV" gives ".mkv"; a path without one gives "".
std::string lower_extension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // tolower is undefined for negative values other than EOF, and a plain char may be negative
    // for bytes outside ASCII, hence the cast to unsigned char first.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The container table alone decides what counts as a video, so a row added there is accepted here
// without a change.
int is_video_path(const std::string& path)
{
    return find_container(path) != nullptr;
}

namespace {

// What the command line named, for the checks of combinations at the end.
struct Given {
    bool window = false;
    bool capture = false;
    bool capture_only = false;  // --from, --to or --fps
    bool start = false;
    bool scale = false;
    bool size = false;
    bool chunk = false;
    bool target_fps = false;
    bool containers = false;
    bool chunk_plan = false;
};

// One option: takes its value (null for a flag), fills options, and returns 0
// with error filled when the value is bad.
using ApplyOption = int (*)(const char* value, Options& options, Given& given, std::string& error);

// takes_value tells parse_options whether to consume the next argument; a row with false gets a
// null value, so its apply function must not read it.
struct OptionRow {
    const char* name;
    bool takes_value;
    ApplyOption apply;
};

int apply_window(const char*, Options&, Given& given, std::string&)
{
    given.window = true;
    return 1;
}

int apply_capture(const char* value, Options& options, Given& given, std::string& error)
{
    // An empty path has no extension, and check_combination lets a path without one through as a
    // PNG folder, so it has to be stopped here.
    if (!*value) {
        error = "option --capture needs a directory";
        return 0;
    }
    options.capture_path = value;
    given.capture = true;
    return 1;
}

// A TIME value into seconds; 0 with the message when it is not one.
int time_of(const char* option, const char* value, double& seconds, std::string& error)
{
    if (parse_time_value(value, seconds))
        return 1;
    error = std::string("bad time for ") + option + ": \"" + value + "\" (seconds, or bars as b39)";
    return 0;
}

int apply_from(const char* value, Options& options, Given& given, std::string& error)
{
    // Only notes that a capture option was named; whether --capture came with it is not known
    // until all arguments are read.
    given.capture_only = true;
    return time_of("--from", value, options.from_seconds, error);
}

int apply_to(const char* value, Options& options, Given& given, std::string& error)
{
    given.capture_only = true;
    // Kept apart from the value so that check_combination compares the two ends only when --to was
    // given, rather than testing a default against --from.
    options.has_to = true;
    return time_of("--to", value, options.to_seconds, error);
}

int apply_music(const char* value, Options& options, Given&, std::string& error)
{
    if (!*value) {
        error = "option --music needs a file";
        return 0;
    }
    options.music_path = value;
    options.music_given = true;
    return 1;
}

int apply_start(const char* value, Options& options, Given& given, std::string& error)
{
    given.start = true;
    return time_of("--start", value, options.start_seconds, error);
}

int apply_scale(const char* value, Options& options, Given& given, std::string& error)
{
    // "auto" is matched before the number parser, which would refuse it. It leaves given.scale
    // unset, so the rule that a fixed factor needs --window or --capture does not apply to it.
    if (std::strcmp(value, "auto") == 0) {
        options.scale_auto = true;
        return 1;
    }
    // Below 1/16 the picture is a few pixels wide and says nothing.
    if (!parse_number(value, options.scale) || options.scale < 0.0625 || options.scale > 1.0) {
        error = std::string("bad factor for --scale: \"") + value + "\" (a number from 0.0625 to 1)";
        return 0;
    }
    given.scale = true;
    return 1;
}

// A frame rate above 0 and at most 1000; 0 with the message when it is not one.
int frame_rate_of(const char* option, const char* value, double& fps, std::string& error)
{
    if (parse_number(value, fps) && fps > 0.0 && fps <= 1000.0)
        return 1;
    error = std::string("bad frame rate for ") + option + ": \"" + value + "\" (a number above 0, at most 1000)";
    return 0;
}

int apply_target_fps(const char* value, Options& options, Given& given, std::string& error)
{
    given.target_fps = true;
    return frame_rate_of("--target-fps", value, options.target_fps, error);
}

int apply_fps(const char* value, Options& options, Given& given, std::string& error)
{
    given.capture_only = true;
    return frame_rate_of("--fps", value, options.fps, error);
}

// Sizes are 16:9, from 320x180 to 7680x4320, the range the renderer and a
// video encoder both take.
int apply_size(const char* value, Options& options, Given& given, std::string& error)
{
    // %n stores how many characters were read but is not counted in sscanf's result, so success is
    // 2. value[used] is looked at only after both numbers matched, and refuses trailing text as in
    // "1280x720p". The range tests come before the products, which keeps those small: 1280 * 9 =
    // 720 * 16 = 11520 passes.
    int w = 0, h = 0, used = 0;
    if (std::sscanf(value, "%dx%d%n", &w, &h, &used) != 2 || value[used] != '\0' || w < 320 || w > 7680 ||
        h < 180 || h > 4320 || w * 9 != h * 16) {
        error = std::string("bad size for --size: \"") + value + "\" (WxH at 16:9, from 320x180 to 7680x4320)";
        return 0;
    }
    options.width = w;
    options.height = h;
    given.size = true;
    return 1;
}

int apply_lossless(const char*, Options& options, Given&, std::string&)
{
    options.lossless = true;
    return 1;
}

int apply_chunk(const char* value, Options& options, Given& given, std::string& error)
{
    // Reads "3/8" as k = 3, n = 8 and counts from 1, so "0/8" and "9/8" are both refused. Nothing
    // is stored until the whole value has passed.
    int k = 0, n = 0, used = 0;
    if (std::sscanf(value, "%d/%d%n", &k, &n, &used) != 2 || value[used] != '\0' || n < 1 || n > 100000 ||
        k < 1 || k > n) {
        error = std::string("bad chunk for --chunk: \"") + value + "\" (K/N with K from 1 to N)";
        return 0;
    }
    options.chunk = k;
    options.chunks = n;
    options.chunked = true;
    given.chunk = true;
    return 1;
}

int apply_containers(const char*, Options&, Given& given, std::string&)
{
    given.containers = true;
    return 1;
}

// The frames and samples of every chunk, for tools/export.sh's check of the parts.
int apply_chunk_plan(const char* value, Options& options, Given& given, std::string& error)
{
    // Borrows apply_chunk's parsing and limits by asking for the first chunk: "8" becomes "1/8".
    // That also sets given.chunk, so the checks for --chunk hold for the plan as well. Its message
    // speaks of K/N, so it is replaced on failure.
    const std::string k_of_n = std::string("1/") + value;
    if (!apply_chunk(k_of_n.c_str(), options, given, error)) {
        error = std::string("bad number for --chunk-plan: \"") + value + "\" (1 to 100000)";
        return 0;
    }
    options.chunk_plan = true;
    given.chunk_plan = true;
    return 1;
}

// A new option needs a row here and, if it depends on others, a flag in Given with a test in
// check_combination. The text in usage_text is separate and has to be kept in step by hand.
const OptionRow option_rows[] = {
    {"--window", false, apply_window}, {"--capture", true, apply_capture}, {"--from", true, apply_from},
    {"--to", true, apply_to},          {"--music", true, apply_music},     {"--start", true, apply_start},
    {"--scale", true, apply_scale},    {"--fps", true, apply_fps},         {"--size", true, apply_size},
    {"--lossless", false, apply_lossless}, {"--chunk", true, apply_chunk}, {"--target-fps", true, apply_target_fps},
    {"--containers", false, apply_containers}, {"--chunk-plan", true, apply_chunk_plan},
};

const OptionRow* find_option(const char* arg)
{
    // Names must match in full: there are no abbreviations, and "--scale=0.5" is unknown because
    // the value is expected as the next argument.
    for (const auto& row : option_rows)
        if (std::strcmp(arg, row.name) == 0)
            return &row;
    return nullptr;
}

// The combinations that make no sense, once every option is read.
int check_combination(const Options& options, const Given& given, std::string& error)
{
    // error must be empty on entry, which parse_options sees to, because an empty error is also
    // the sign of success. The first rule that matches gives the message. Equal --from and --to
    // are allowed.
    if (given.capture && given.window)
        error = "--capture and --window cannot be combined";
    else if (given.capture_only && !given.capture)
        error = "--from, --to and --fps need --capture";
    else if (given.start && given.capture)
        error = "--start is for the window and fullscreen runs; use --from with --capture";
    else if (options.scale_auto && given.capture)
        error = "--scale auto is for the window and fullscreen runs; give --capture a factor";
    else if (given.target_fps && !options.scale_auto)
        error = "--target-fps needs --scale auto";
    else if (given.scale && !given.capture && !given.window)
        error = "--scale needs --window or --capture";
    else if (given.capture && options.has_to && options.to_seconds < options.from_seconds)
        error = "--to lies before --from";
    else if ((given.size || given.chunk || options.lossless) && !given.capture)
        error = "--size, --lossless and --chunk need --capture";
    // The remaining rules read the capture path, so they run only for a capture that passed the
    // general ones.
    if (!error.empty() || !given.capture)
        return error.empty();
    const std::string ext = lower_extension(options.capture_path);
    const Container* row = find_container(options.capture_path);
    // With an error_code, is_directory returns false on failure instead of throwing. An existing
    // folder whose name has a dot, such as "shots.v2", is still taken for PNG frames; the same
    // name is refused if no such folder exists. In the rules below, an empty string in a
    // container's row means that it lacks that feature, and a null row is tested before it is
    // read. The evenness rule catches sizes apply_size allows: 336x189 is exactly 16:9 but has an
    // odd height.
    std::error_code ec;
    if (!row && !ext.empty() && !std::filesystem::is_directory(options.capture_path, ec))
        error = "--capture " + options.capture_path + ": a video is " + container_names() +
                "; PNG frames go to a folder named without an extension";
    else if (given.chunk_plan && !row)
        error = "--chunk-plan needs a video OUT";
    else if (options.lossless && !(row && *row->lossless))
        error = "--lossless needs an .mkv output (FFV1 video, FLAC sound)";
    else if (is_video_path(options.capture_path) && (options.width % 2 || options.height % 2))
        error = "a video needs even sides: --size " + std::to_string(options.width) + "x" +
                std::to_string(options.height) + " has an odd one";
    else if (given.chunk && row && !*row->chunk_sound)
        error = "--chunk makes .mkv or .mp4 parts (WebM's Opus cannot be joined without a seam)";
    return error.empty();
}

}  // namespace

int parse_options(int argc, const char* const* argv, Options& options, std::string& error)
{
    // Starting from defaults lets the caller reuse an Options, and a run with neither --capture
    // nor --window keeps the default mode.
    options = Options{};
    error.clear();
    Given given;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Help wins at once, skipping later arguments and the combination checks, but an error in
        // an earlier argument has already ended the parse.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.mode = RunMode::help;
            return 1;
        }
        const OptionRow* row = find_option(arg);
        if (!row) {
            error = std::string("unknown option: ") + arg + " (see --help)";
            return 0;
        }
        const char* value = nullptr;
        if (row->takes_value) {
            if (i + 1 >= argc) {
                error = std::string("option ") + arg + " needs a value";
                return 0;
            }
            // The next argument is taken as the value whatever it looks like, even with leading
            // dashes, and the increment keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        if (!row->apply(value, options, given, error))
            return 0;
    }
    // Listing the containers skips the combination checks, though every argument has still been
    // parsed by now.
    if (given.containers) {
        options.mode = RunMode::containers;
        return 1;
    }
    if (!check_combination(options, given, error))
        return 0;
    if (given.capture) {
        options.mode = RunMode::capture;
        // Reached only after check_combination, so a path that is no video here is a folder or has
        // no extension.
        options.capture_kind = is_video_path(options.capture_path) ? CaptureKind::video : CaptureKind::png_frames;
    } else if (given.window) {
        options.mode = RunMode::window;
    }
    return 1;
}

// "out.mp4" with k = 3 becomes "out.part3.mp4". The extension stays last and keeps its case, so a
// part is recognised as the same container as the whole.
std::string chunk_path(const std::string& path, int k)
{
    const std::string ext = std::filesystem::path(path).extension().string();
    return path.substr(0, path.size() - ext.size()) + ".part" + std::to_string(k) + ext;
}

const char* usage_text()
{
    // One string literal, valid for the whole run and not to be freed. The limits it quotes, such
    // as 0.0625 to 1 for --scale, repeat those tested in the apply functions, so change both
    // together.
    return "usage: intro [--window] [--music PATH] [--start TIME] [--scale F]\n"
           "       intro --capture DIR|OUT.mp4 [--from TIME] [--to TIME] [--fps N] [--music PATH] [--scale F]\n"
           "             [--size WxH] [--lossless] [--chunk K/N | --chunk-plan N]\n"
           "       intro --containers\n"
           "       intro --help\n"
           "\n"
           "With no options the presentation runs fullscreen: it switches the display to\n"
           "1280x720 and plays \"Kalvatorppa_05.mp3\" from the working directory.\n"
           "\n"
           "options:\n"
           "  --window         run in a 1280x720 window; the display mode is left alone\n"
           "  --music PATH     play PATH instead of \"Kalvatorppa_05.mp3\"\n"
           "  --start TIME     start the presentation at TIME; the music plays from there\n"
           "  --scale F        render the scene at F times the resolution (0.0625 to 1) and\n"
           "                   scale the picture up; for machines without a GPU\n"
           "  --capture DIR    render frames offscreen to DIR/frame_000000.png, ... on a fixed\n"
           "                   frame clock (no window, no sound)\n"
           "  --capture OUT.mp4  export a video with the song as its sound track through\n"
           "                   ffmpeg (.mp4, .mkv or .webm)\n"
           "  --from TIME      first captured instant (default 0)\n"
           "  --to TIME        last captured instant (default: the end of the song)\n"
           "  --fps N          capture frame rate (default 60)\n"
           "  --size WxH       capture at this size, 16:9 from 320x180 to 7680x4320\n"
           "                   (default 1280x720; even sides for a video)\n"
           "  --lossless       with OUT.mkv: FFV1 video and FLAC sound, the frames exact\n"
           "  --chunk K/N      capture only the K-th of N consecutive frame ranges of the\n"
           "                   span, into OUT.partK.mp4 (tools/export.sh joins them)\n"
           "  --chunk-plan N   with OUT: print each of N chunks' frames and sound samples,\n"
           "                   one \"K<tab>frames<tab>samples\" line each; render nothing\n"
           "  --containers     print the video containers and their ffmpeg arguments,\n"
           "                   tab-separated, one line each (tools/export.sh reads them)\n"
           "  --help           this text\n"
           "  TIME is seconds (65, 12.5) or bars (b39).\n"
           "\n"
           "keys:\n"
           "  Esc              quit (closing the window or Alt+F4 also quits)\n"
           "  F1 / F2          free-flight camera / scripted camera\n"
           "  arrow keys       move the eye (up, down, left, right)\n"
           "  Ctrl + arrows    turn the view\n"
           "  Space            move the eye toward the target\n"
           "  Backspace        move the eye away from the target\n"
           "  P                (free flight) print the eye and target as track values\n"
           "\n"
           "environment:\n"
           "  INTRO_NO_DIALOGS=1  write errors to standard error only, never wait for a box\n";
}
