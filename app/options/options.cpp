#include "app/options/options.h"

#include "app/options/containers.h"
#include "app/options/video_capability.h"

#include "demo/constants.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A plain decimal number: digits, a point, an exponent. No leading blanks,
// no sign and no hexadecimal, which strtod would take on its own.
static bool parse_number(const char* text, double& value)
{
    if (!text || !(std::isdigit(static_cast<unsigned char>(*text)) || *text == '.'))
        return false;
    for (const char* c = text; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)) && !std::strchr(".eE+-", *c))
            return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// A whole number of 1 to 6 digits at the start of text; rest is set past it.
// A seventh digit makes it no count: no value the options take is that large.
static bool parse_count(const char* text, const char** rest, int& value)
{
    const char* c = text;
    value = 0;
    while (std::isdigit(static_cast<unsigned char>(*c)) && c - text < 6)
        value = value * 10 + (*c++ - '0');
    *rest = c;
    return c != text && !std::isdigit(static_cast<unsigned char>(*c));
}

// Two counts joined by the separator ("320x180", "2/8") and nothing else: no
// blanks, no signs.
static bool parse_pair(const char* text, char separator, int& a, int& b)
{
    const char* rest = nullptr;
    if (!parse_count(text, &rest, a) || *rest != separator)
        return false;
    return parse_count(rest + 1, &rest, b) && *rest == '\0';
}

bool parse_time_value(const char* text, double& seconds)
{
    if (!text)
        return false;
    double value = 0.0;
    if (text[0] == 'b') {
        if (!parse_number(text + 1, value) || value < 0.0)
            return false;
        seconds = value * (60.0 * beats_per_bar) / beats_per_minute;  // 0.6 bars a second
        return true;
    }
    if (!parse_number(text, value) || value < 0.0)
        return false;
    seconds = value;
    return true;
}

bool is_video_path(const std::string& path)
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
    bool eye = false;
    bool target = false;
    bool live = false;
};

// One option: takes its value (null for a flag), fills options, and returns false
// with error filled when the value is bad.
using ApplyOption = bool (*)(const char* value, Options& options, Given& given, std::string& error);

// The runs an option belongs to, for the usage lines of the help.
enum class Runs {
    play,           // the window and fullscreen runs
    capture,        // with --capture, to frames or a video
    video,          // with --capture OUT.mp4 only
    both,           // either
    leads_capture,  // names the capture run itself
    alone,          // a run of its own: intro --help
};

// One row per option: the parser, the help and its usage lines all read it.
struct OptionRow {
    const char* name;
    const char* value;  // the value's name in the help; null for a flag
    Runs runs;
    // The help text, wrapped when shown. "{rate}", "{size}" and "{fade}"
    // stand for the bounds the checks use.
    const char* help;
    ApplyOption apply;
    const char* alias = nullptr;  // a short name, as -h for --help
    // The value in the capture's usage lines, where it takes less than the
    // play run (--scale F, never auto); null for the same.
    const char* capture_value = nullptr;
    // Only a video takes it: left out of the help where no video is made.
    bool video_only = false;
    // The value and the help where no video is made (Windows); null for the same.
    const char* frames_value = nullptr;
    const char* frames_help = nullptr;
};

constexpr int smallest_width = 320;
constexpr int largest_width = 7680;

bool apply_window(const char*, Options&, Given& given, std::string&)
{
    given.window = true;
    return true;
}

bool apply_help(const char*, Options& options, Given&, std::string&)
{
    options.mode = RunMode::help;
    return true;
}

bool apply_capture(const char* value, Options& options, Given& given, std::string& error)
{
    if (!*value) {
        error = "option --capture needs a directory";
        return false;
    }
    options.capture_path = value;
    given.capture = true;
    return true;
}

// A TIME value into seconds; false with the message when it is not one.
bool time_of(const char* option, const char* value, double& seconds, std::string& error)
{
    if (parse_time_value(value, seconds))
        return true;
    error = std::string("bad time for ") + option + ": \"" + value + "\" (seconds, or bars as b39)";
    return false;
}

bool apply_from(const char* value, Options& options, Given& given, std::string& error)
{
    given.capture_only = true;
    return time_of("--from", value, options.from_seconds, error);
}

bool apply_to(const char* value, Options& options, Given& given, std::string& error)
{
    given.capture_only = true;
    options.has_to = true;
    return time_of("--to", value, options.to_seconds, error);
}

bool apply_music(const char* value, Options& options, Given&, std::string& error)
{
    if (!*value) {
        error = "option --music needs a file";
        return false;
    }
    options.music_path = value;
    options.music_given = true;
    return true;
}

bool apply_start(const char* value, Options& options, Given& given, std::string& error)
{
    given.start = true;
    return time_of("--start", value, options.start_seconds, error);
}

bool apply_scale(const char* value, Options& options, Given& given, std::string& error)
{
    if (std::strcmp(value, "auto") == 0) {
        options.scale_auto = true;
        return true;
    }
    // Below 1/16 the picture is a few pixels wide and says nothing.
    if (!parse_number(value, options.scale) || options.scale < 0.0625 || options.scale > 1.0) {
        error = std::string("bad factor for --scale: \"") + value + "\" (a number from 0.0625 to 1, or auto)";
        return false;
    }
    given.scale = true;
    return true;
}

std::string frame_rate_bounds()
{
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", lowest_frame_rate, highest_frame_rate);
    return text;
}

// A frame rate within the bounds; false with the message when it is not one.
bool frame_rate_of(const char* option, const char* value, double& fps, std::string& error)
{
    if (parse_number(value, fps) && fps >= lowest_frame_rate && fps <= highest_frame_rate)
        return true;
    error = std::string("bad frame rate for ") + option + ": \"" + value + "\" (a number from " +
            frame_rate_bounds() + ")";
    return false;
}

bool apply_target_fps(const char* value, Options& options, Given& given, std::string& error)
{
    given.target_fps = true;
    return frame_rate_of("--target-fps", value, options.target_fps, error);
}

bool apply_fps(const char* value, Options& options, Given& given, std::string& error)
{
    given.capture_only = true;
    return frame_rate_of("--fps", value, options.fps, error);
}

std::string size_bounds()
{
    return std::to_string(smallest_width) + "x" + std::to_string(smallest_width * 9 / 16) + " to " +
           std::to_string(largest_width) + "x" + std::to_string(largest_width * 9 / 16);
}

// Sizes are 16:9, the range the renderer and a video encoder both take.
bool apply_size(const char* value, Options& options, Given& given, std::string& error)
{
    int w = 0, h = 0;
    if (!parse_pair(value, 'x', w, h) || w < smallest_width || w > largest_width || w * 9 != h * 16) {
        error = std::string("bad size for --size: \"") + value + "\" (WxH at 16:9, from " + size_bounds() + ")";
        return false;
    }
    options.width = w;
    options.height = h;
    given.size = true;
    return true;
}

bool apply_lossless(const char*, Options& options, Given&, std::string&)
{
    options.lossless = true;
    return true;
}

bool apply_chunk(const char* value, Options& options, Given& given, std::string& error)
{
    int k = 0, n = 0;
    if (!parse_pair(value, '/', k, n) || n < 1 || n > 100000 || k < 1 || k > n) {
        error = std::string("bad chunk for --chunk: \"") + value + "\" (K/N with K from 1 to N, N at most 100000)";
        return false;
    }
    options.chunk = k;
    options.chunks = n;
    options.chunked = true;
    given.chunk = true;
    return true;
}

bool apply_containers(const char*, Options&, Given& given, std::string&)
{
    given.containers = true;
    return true;
}

// The frames and samples of every chunk, for tools/export.sh's check of the parts.
bool apply_chunk_plan(const char* value, Options& options, Given& given, std::string& error)
{
    const std::string k_of_n = std::string("1/") + value;
    if (!apply_chunk(k_of_n.c_str(), options, given, error)) {
        error = std::string("bad number for --chunk-plan: \"") + value + "\" (1 to 100000)";
        return false;
    }
    options.chunk_plan = true;
    given.chunk_plan = true;
    return true;
}

// "X,Y,Z": three plain numbers, each with an optional minus sign.
bool parse_point(const char* text, float* out)
{
    std::string rest = text;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = rest.find(',');
        if ((comma == std::string::npos) != (i == 2))
            return false;
        std::string part = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const bool negative = !part.empty() && part[0] == '-';
        double value = 0.0;
        if (!parse_number(part.c_str() + (negative ? 1 : 0), value))
            return false;
        value = negative ? -value : value;
        // A float the camera holds; beyond that it would be infinite.
        if (!(std::fabs(value) <= 1e30))
            return false;
        out[i] = static_cast<float>(value);
    }
    return true;
}

bool point_of(const char* option, const char* value, float* out, std::string& error)
{
    if (parse_point(value, out))
        return true;
    error = std::string("bad point for ") + option + ": \"" + value + "\" (X,Y,Z, as 12.5,-3,40)";
    return false;
}

// The view's direction is taken from the two points in single precision:
// points less than a millionth of their size apart (or of 1, near the
// origin) give no direction a frame can trust.
bool points_too_close(const float* eye, const float* target)
{
    double apart = 0.0, size = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double d = static_cast<double>(target[i]) - static_cast<double>(eye[i]);
        apart += d * d;
        size = std::max({size, std::fabs(static_cast<double>(eye[i])), std::fabs(static_cast<double>(target[i]))});
    }
    return std::sqrt(apart) < 1e-6 * size;
}

bool apply_eye(const char* value, Options& options, Given& given, std::string& error)
{
    given.eye = true;
    return point_of("--eye", value, options.eye, error);
}

bool apply_target(const char* value, Options& options, Given& given, std::string& error)
{
    given.target = true;
    return point_of("--target", value, options.target, error);
}

bool apply_live(const char* value, Options& options, Given& given, std::string& error)
{
    if (!*value) {
        error = "option --live needs a directory";
        return false;
    }
    options.live_dir = value;
    given.live = true;
    return true;
}

const OptionRow option_rows[] = {
    {"--window", nullptr, Runs::play, "run in a 1280x720 window; the display mode is left alone", apply_window},
    {"--music", "PATH", Runs::both, "play PATH instead of \"Kalvatorppa_05.mp3\" from the working directory",
     apply_music},
    {"--start", "TIME", Runs::play, "start the presentation at TIME; the music plays from there", apply_start},
    {"--scale", "F|auto", Runs::both,
     "render the scene at F times the resolution (0.0625 to 1) and scale the picture up; for machines "
     "without a GPU. With --window or fullscreen, auto sets the factor about once a second to hold "
     "--target-fps",
     apply_scale, nullptr, "F"},
    {"--target-fps", "N", Runs::play, "the frame rate --scale auto holds, {rate} (default 30)", apply_target_fps},
    {"--eye", "X,Y,Z", Runs::both,
     "with --target: start in free flight with the eye at X,Y,Z (P in free flight prints both options)",
     apply_eye},
    {"--target", "X,Y,Z", Runs::both, "with --eye: the point the free-flight view looks at", apply_target},
    {"--live", "DIR", Runs::both,
     "read the fragment program from DIR/scene.frag and the sync tracks from DIR/tracks.txt (both written "
     "from the built-in ones when absent), and reload them at the same music position when they change; "
     "one that fails is kept out and the title shows \"error\". P in free flight also writes the eye "
     "into DIR/tracks.txt at the current bar's key index. With --capture both files are read once and "
     "rendered in place of the built-in ones; one that fails stops the capture",
     apply_live},
    {"--capture", "DIR|OUT.mp4", Runs::leads_capture,
     "render frames offscreen on a fixed frame clock (no window, no sound) to DIR/frame_000000.png, ...; "
     "or export a video through ffmpeg with the song as its sound track ({containers})",
     apply_capture, nullptr, nullptr, false, "DIR",
     "render frames offscreen on a fixed frame clock (no window, no sound) to DIR/frame_000000.png, ..."},
    {"--from", "TIME", Runs::capture, "first captured instant (default 0)", apply_from},
    {"--to", "TIME", Runs::capture,
     "last captured instant (default: the end of the song). The span lies within the song, or up to the "
     "end of the fade ({fade}) when the song is shorter or missing",
     apply_to},
    {"--fps", "N", Runs::capture, "capture frame rate, {rate} (default 60)", apply_fps},
    {"--size", "WxH", Runs::capture,
     "capture at this size, 16:9 from {size} (default 1280x720; even sides for a video)", apply_size, nullptr,
     nullptr, false, nullptr, "capture at this size, 16:9 from {size} (default 1280x720)"},
    {"--lossless", nullptr, Runs::video, "with OUT.mkv: FFV1 video and FLAC sound, the frames exact",
     apply_lossless, nullptr, nullptr, true},
    {"--chunk", "K/N", Runs::capture,
     "capture only the K-th of N (at most 100000) consecutive frame ranges of the span, into "
     "OUT.partK.mp4 (tools/export.sh joins them)",
     apply_chunk, nullptr, nullptr, false, nullptr,
     "capture only the K-th of N (at most 100000) consecutive frame ranges of the span, so that several "
     "processes or machines share the frames"},
    {"--chunk-plan", "N", Runs::video,
     "with OUT: print each of N chunks' frames, sound samples and the record of the options its part carries, "
     "one \"K<tab>frames<tab>samples<tab>record\" line each; render nothing (tools/export.sh checks the parts "
     "against it)",
     apply_chunk_plan, nullptr, nullptr, true},
    {"--containers", nullptr, Runs::alone,
     "print the video containers and their ffmpeg arguments, tab-separated, one line each "
     "(tools/export.sh reads them)",
     apply_containers, nullptr, nullptr, true},
    {"--help", nullptr, Runs::alone, "this text", apply_help, "-h"},
};

const OptionRow* find_option(const char* arg)
{
    for (const auto& row : option_rows)
        if (std::strcmp(arg, row.name) == 0 || (row.alias && std::strcmp(arg, row.alias) == 0))
            return &row;
    return nullptr;
}

// The combinations that make no sense, once every option is read.
bool check_combination(const Options& options, const Given& given, std::string& error)
{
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
    else if (given.eye != given.target)
        error = "--eye and --target go together";
    else if (given.eye && points_too_close(options.eye, options.target))
        error = "--eye and --target are the same point, or too close to tell a direction (less than a millionth "
                "of their size apart): the view has no direction";
    if (!error.empty() || !given.capture)
        return error.empty();
    const std::string ext = lower_extension(options.capture_path);
    const Container* row = find_container(options.capture_path);
    if (!row && !ext.empty() && !path_is_folder(options.capture_path))
        error = "--capture " + options.capture_path + ": a video is " + container_names() +
                "; PNG frames go to a folder named without an extension";
    else if (row && !video_export_available())
        error = "--capture " + options.capture_path + ": " + video_export_unavailable_reason();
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

// Stands for a space where a line must not be broken, until the line is made.
constexpr char unbroken_space = '\x1f';

// A row's help with its bounds filled in; with_video false gives the help
// of a build that makes no video.
std::string row_help(const OptionRow& row, bool with_video)
{
    char fade[64];
    std::snprintf(fade, sizeof fade, "bar %d, %.3f s", fade_end_bar, static_cast<double>(fade_end_samples) / sample_rate);
    const struct {
        const char* key;
        std::string text;
    } fills[] = {{"{rate}", frame_rate_bounds()}, {"{size}", size_bounds()}, {"{fade}", fade},
                   {"{containers}", container_names()}};
    std::string text = !with_video && row.frames_help ? row.frames_help : row.help;
    for (const auto& fill : fills) {
        // A bound is not split across lines.
        std::string whole = fill.text;
        std::replace(whole.begin(), whole.end(), ' ', unbroken_space);
        for (std::size_t at; (at = text.find(fill.key)) != std::string::npos;)
            text.replace(at, std::strlen(fill.key), whole);
    }
    return text;
}

std::string row_synopsis(const OptionRow& row, const char* value)
{
    return std::string(row.name) + (value ? std::string(" ") + value : "");
}

// The value a row shows in the options list.
const char* listed_value(const OptionRow& row, bool with_video)
{
    return !with_video && row.frames_value ? row.frames_value : row.value;
}

// An option's lines: its name and the help beside it from column 19 (under
// it when the name is longer), the words wrapped to fit 80 columns.
std::string wrapped(const std::string& head, const std::string& help)
{
    const std::size_t column = 19;
    const std::size_t width = 79;
    std::string text;
    std::string line = head;
    if (line.size() + 1 > column) {
        text += line + "\n";
        line.clear();
    }
    line.resize(column, ' ');
    for (std::size_t at = 0; at < help.size();) {
        const std::size_t end = std::min(help.find(' ', at), help.size());
        const std::string word = help.substr(at, end - at);
        if (line.size() > column && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line.assign(column, ' ');
        }
        if (line.size() > column)
            line += ' ';
        line += word;
        at = end + 1;
    }
    return text + line + "\n";
}

// The usage lines of a run: "intro", what names the run bare (--capture DIR
// or OUT.mp4), the options the run takes in brackets, wrapped under the first
// option. run is play, capture (PNG frames) or video.
std::string usage_line(const char* first, Runs run)
{
    std::string text = std::string(first) + "intro";
    const std::size_t indent = text.size();
    std::size_t line_start = 0;
    auto add = [&](const std::string& item, bool optional) {
        const std::size_t size = item.size() + (optional ? 2 : 0);
        if (text.size() - line_start + 1 + size > 79) {
            text += "\n";
            line_start = text.size();
            text.append(indent, ' ');
        }
        text += optional ? " [" : " ";
        text += item;
        if (optional)
            text += "]";
    };
    const bool capture = run == Runs::capture || run == Runs::video;
    if (capture)
        add(run == Runs::video ? "--capture OUT.mp4|OUT.mkv|OUT.webm" : "--capture DIR", false);
    for (const auto& row : option_rows) {
        const bool taken =
            row.runs == run || row.runs == Runs::both || (run == Runs::video && row.runs == Runs::capture);
        if (taken)
            add(row_synopsis(row, capture && row.capture_value ? row.capture_value : row.value), true);
    }
    return text + "\n";
}

}  // namespace

bool parse_options(int argc, const char* const* argv, Options& options, std::string& error)
{
    options = Options{};
    error.clear();
    Given given;
    bool seen[std::size(option_rows)] = {};
    for (int i = 1; i < argc; ++i) {
        // --name=value is --name value; a flag takes no "=".
        std::string arg = argv[i];
        const char* joined_value = nullptr;
        const std::size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            joined_value = argv[i] + equals + 1;
            arg.resize(equals);
        }
        const OptionRow* row = find_option(arg.c_str());
        if (!row) {
            error = "unknown option: " + arg + " (see --help)";
            return false;
        }
        if (joined_value && !row->value) {
            error = "option " + arg + " takes no value";
            return false;
        }
        // A second value would quietly win over the first: which one was meant?
        bool& once = seen[row - option_rows];
        if (once) {
            error = std::string("option ") + row->name + " is given more than once";
            return false;
        }
        once = true;
        const char* value = joined_value;
        if (row->value && !value) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!row->apply(value, options, given, error))
            return false;
        if (options.mode == RunMode::help)
            return true;
    }
    if (given.containers) {
        options.mode = RunMode::containers;
        return true;
    }
    if (!check_combination(options, given, error))
        return false;
    options.has_pose = given.eye;
    if (given.capture) {
        options.mode = RunMode::capture;
        options.capture_kind = is_video_path(options.capture_path) ? CaptureKind::video : CaptureKind::png_frames;
    } else if (given.window) {
        options.mode = RunMode::window;
    }
    return true;
}

const char* song_stand_in_way()
{
#if INTRO_SOURCE_TOOLS
    return "tools/run.sh, which makes a stand-in";
#else
    return nullptr;
#endif
}

std::string chunk_path(const std::string& path, int k)
{
    const std::string ext = path_extension(path);
    return path.substr(0, path.size() - ext.size()) + ".part" + std::to_string(k) + ext;
}

std::string usage_text(bool with_video)
{
    std::string text = usage_line("usage: ", Runs::play);
    text += usage_line("       ", Runs::capture);
    if (with_video)
        text += usage_line("       ", Runs::video);
    for (const auto& row : option_rows)
        if (row.runs == Runs::alone && (with_video || !row.video_only))
            text += "       intro " + row_synopsis(row, row.value) + "\n";
    text += "\n"
            "With no options the presentation runs fullscreen: it switches the display to\n"
            "1280x720 and plays \"Kalvatorppa_05.mp3\" from the working directory. An\n"
            "option's value follows it as the next word or after \"=\" (--music=song.mp3).\n"
            "\n"
            "options:\n";
    for (const auto& row : option_rows) {
        if (!with_video && row.video_only)
            continue;
        std::string head = "  " + row_synopsis(row, listed_value(row, with_video));
        if (row.alias)
            head += ", " + std::string(row.alias);
        text += wrapped(head, row_help(row, with_video));
    }
    std::replace(text.begin(), text.end(), unbroken_space, ' ');
    text += "  TIME is seconds (65, 12.5) or bars (b39).\n"
            "\n"
            "keys:\n"
            "  Esc              quit (closing the window or Alt+F4 also quits)\n"
            "  F1 / F2          free-flight camera / scripted camera\n"
            "  arrow keys       move the eye (up, down, left, right)\n"
            "  Ctrl + arrows    turn the view\n"
            "  Space            move the eye toward the target\n"
            "  Backspace        move the eye away from the target\n"
            "  P                (free flight) print the eye and target as track values and\n"
            "                   as --eye/--target options; with --live, also write the eye\n"
            "                   into DIR/tracks.txt at the current bar's key index\n"
            "  Pause / F5       pause and resume the music and the clock\n"
            "  PageUp/PageDown  to the start of the previous / next bar (Shift: 4 bars)\n"
            "  Home             back to the start of the song\n"
            "\n"
            "environment:\n"
            "  INTRO_NO_DIALOGS=1  write errors to standard error only, never wait for a box\n";
    return text;
}
