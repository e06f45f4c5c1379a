#include "app/options.h"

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

int parse_options(int argc, const char* const* argv, Options& options, std::string& error)
{
    options = Options{};
    bool has_window = false;
    bool has_capture = false;
    bool has_capture_only = false;  // --from, --to or --fps given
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
    if (has_capture && options.has_to && options.to_seconds < options.from_seconds) {
        error = "--to lies before --from";
        return 0;
    }
    if (has_capture)
        options.mode = RunMode::capture;
    else if (has_window)
        options.mode = RunMode::window;
    return 1;
}

const char* usage_text()
{
    return "usage: intro [--window] [--capture DIR [--from TIME] [--to TIME] [--fps N]] [--help]\n"
           "\n"
           "With no options the presentation runs fullscreen: it switches the display to\n"
           "1280x720 and plays \"Kalvatorppa_05.mp3\" from the working directory.\n"
           "\n"
           "options:\n"
           "  --window         run in a 1280x720 window; the display mode is left alone\n"
           "  --capture DIR    render frames offscreen to DIR/frame_000000.png, ... on a fixed\n"
           "                   frame clock (no window, no sound)\n"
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
           "\n"
           "environment:\n"
           "  INTRO_NO_DIALOGS=1  write errors to standard error only, never wait for a box\n";
}
