#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

static int parse_number(const char* text, double& value)
{
    if (!text || !*text)
        return 0;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

int parse_time_value(const char* text, double& seconds)
{
    if (!text)
        return 0;
    double value = 0.0;
    if (text[0] == 'b') {
        if (!parse_number(text + 1, value) || value < 0.0)
            return 0;
        seconds = value * 240.0 / 144.0;  // 0.6 bars a second
        return 1;
    }
    if (!parse_number(text, value) || value < 0.0)
        return 0;
    seconds = value;
    return 1;
}

int is_video_path(const std::string& path)
{
    auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return 0;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "mp4" || ext == "mkv" || ext == "webm";
}

int parse_options(int argc, const char* const* argv, Options& options, std::string& error)
{
    options = Options{};
    bool has_window = false;
    bool has_capture = false;
    bool has_capture_only = false;  // --from, --to or --fps given
    bool has_start = false;
    bool has_scale = false;
    bool has_target_fps = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value_of = [&](const char*& value) -> int {
            if (i + 1 >= argc) {
                error = std::string("option ") + arg + " needs a value";
                return 0;
            }
            value = argv[++i];
            return 1;
        };
        const char* value = nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.mode = RunMode::help;
            return 1;
        } else if (std::strcmp(arg, "--window") == 0) {
            has_window = true;
        } else if (std::strcmp(arg, "--capture") == 0) {
            if (!value_of(value))
                return 0;
            if (!*value) {
                error = "option --capture needs a directory";
                return 0;
            }
            options.capture_path = value;
            has_capture = true;
        } else if (std::strcmp(arg, "--from") == 0 || std::strcmp(arg, "--to") == 0) {
            if (!value_of(value))
                return 0;
            double seconds = 0.0;
            if (!parse_time_value(value, seconds)) {
                error = std::string("bad time for ") + arg + ": \"" + value +
                        "\" (seconds, or bars as b39)";
                return 0;
            }
            if (arg[2] == 'f') {
                options.from_seconds = seconds;
            } else {
                options.to_seconds = seconds;
                options.has_to = true;
            }
            has_capture_only = true;
        } else if (std::strcmp(arg, "--music") == 0) {
            if (!value_of(value))
                return 0;
            if (!*value) {
                error = "option --music needs a file";
                return 0;
            }
            options.music_path = value;
            options.music_given = true;
        } else if (std::strcmp(arg, "--start") == 0) {
            if (!value_of(value))
                return 0;
            if (!parse_time_value(value, options.start_seconds)) {
                error = std::string("bad time for --start: \"") + value + "\" (seconds, or bars as b39)";
                return 0;
            }
            has_start = true;
        } else if (std::strcmp(arg, "--scale") == 0) {
            if (!value_of(value))
                return 0;
            double scale = 0.0;
            if (std::strcmp(value, "auto") == 0) {
                options.scale_auto = true;
                continue;
            }
            // Below 1/16 the picture is a few pixels wide and says nothing.
            if (!parse_number(value, scale) || scale < 0.0625 || scale > 1.0) {
                error = std::string("bad factor for --scale: \"") + value + "\" (a number from 0.0625 to 1)";
                return 0;
            }
            options.scale = scale;
            has_scale = true;
        } else if (std::strcmp(arg, "--target-fps") == 0) {
            if (!value_of(value))
                return 0;
            if (!parse_number(value, options.target_fps) || options.target_fps <= 0.0 || options.target_fps > 1000.0) {
                error = std::string("bad frame rate for --target-fps: \"") + value + "\" (a number above 0, at most 1000)";
                return 0;
            }
            has_target_fps = true;
        } else if (std::strcmp(arg, "--fps") == 0) {
            if (!value_of(value))
                return 0;
            double fps = 0.0;
            if (!parse_number(value, fps) || fps <= 0.0 || fps > 1000.0) {
                error = std::string("bad frame rate for --fps: \"") + value + "\" (a number above 0, at most 1000)";
                return 0;
            }
            options.fps = fps;
            has_capture_only = true;
        } else {
            error = std::string("unknown option: ") + arg + " (see --help)";
            return 0;
        }
    }
    if (has_capture && has_window) {
        error = "--capture and --window cannot be combined";
        return 0;
    }
    if (has_capture_only && !has_capture) {
        error = "--from, --to and --fps need --capture";
        return 0;
    }
    if (has_start && has_capture) {
        error = "--start is for the window and fullscreen runs; use --from with --capture";
        return 0;
    }
    if (options.scale_auto && has_capture) {
        error = "--scale auto is for the window and fullscreen runs; give --capture a factor";
        return 0;
    }
    if (has_target_fps && !options.scale_auto) {
        error = "--target-fps needs --scale auto";
        return 0;
    }
    if (has_scale && !has_capture && !has_window) {
        error = "--scale needs --window or --capture";
        return 0;
    }
    if (has_capture && options.has_to && options.to_seconds < options.from_seconds) {
        error = "--to lies before --from";
        return 0;
    }
    if (has_capture) {
        options.mode = RunMode::capture;
        options.capture_kind = is_video_path(options.capture_path) ? CaptureKind::video : CaptureKind::png_frames;
    }
    else if (has_window)
        options.mode = RunMode::window;
    return 1;
}

const char* usage_text()
{
    return "usage: intro [--window] [--music PATH] [--start TIME] [--scale F|auto [--target-fps N]]\n"
           "       intro --capture DIR|OUT.mp4 [--from TIME] [--to TIME] [--fps N] [--music PATH] [--scale F]\n"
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
           "  --scale auto     (window or fullscreen) adapt the factor about once a second\n"
           "                   to hold the frame rate; the title shows the factor in use\n"
           "  --target-fps N   the frame rate --scale auto holds (default 30)\n"
           "  --capture DIR    render frames offscreen to DIR/frame_000000.png, ... on a fixed\n"
           "                   frame clock (no window, no sound)\n"
           "  --capture OUT.mp4  export a video with the song as its sound track through\n"
           "                   ffmpeg (.mp4, .mkv or .webm)\n"
           "  --from TIME      first captured instant (default 0)\n"
           "  --to TIME        last captured instant (default: the end of the song)\n"
           "  --fps N          capture frame rate (default 60)\n"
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
