// The page's entry: the URL's parameters as the command line's options, then
// either the one held frame of at= or, after the visitor's click, the
// presentation's steps run from the browser's animation frames.
#include "app/options/options.h"
#include "app/run/presentation.h"
#include "app/run/window.h"
#include "app/scene/scene_start.h"
#include "audio/mp3_report.h"
#include "audio/mp3player.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "platform/display.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static struct {
    Options options;
    int running;
    int shown_first;  // the run's first frame has been drawn
} web;

// How many times the page's query string names a parameter.
EM_JS(int, web_query_count, (const char* name), {
    return new URLSearchParams(location.search).getAll(UTF8ToString(name)).length;
});

// The length in UTF-8 bytes of a parameter's value (the query names it once).
EM_JS(int, web_query_length, (const char* name), {
    return lengthBytesUTF8(new URLSearchParams(location.search).get(UTF8ToString(name)));
});

// A parameter's value into out, whose size holds it and its terminating NUL.
EM_JS(void, web_query_copy, (const char* name, char* out, int size), {
    stringToUTF8(new URLSearchParams(location.search).get(UTF8ToString(name)), out, size);
});

// What the page shows: "waiting" for the click, "playing", "held" (the frame
// of at=), "ended" or "error" with a line to show.
EM_JS(void, web_page_state, (const char* state, const char* line), {
    Module.introState(UTF8ToString(state), UTF8ToString(line));
});

// A parameter's whole value, given false when the query does not name it.
// A parameter named twice, or a value with a NUL byte (which would end it
// early for the parser), is refused: its value would be a guess.
static bool query(const char* name, bool& given, std::string& value, std::string& error)
{
    const int count = web_query_count(name);
    given = count > 0;
    value.clear();
    if (count > 1) {
        error = std::string("the parameter ") + name + " is given " + std::to_string(count) + " times; give it once";
        return false;
    }
    if (!given)
        return true;
    const int length = web_query_length(name);
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    web_query_copy(name, text.data(), static_cast<int>(text.size()));
    value.assign(text.data(), static_cast<std::size_t>(length));
    if (value.find('\0') != std::string::npos) {
        error = std::string("bad value for ") + name + ": it holds a NUL byte";
        return false;
    }
    return true;
}

// The options the URL gives, read by the command line's own parser: start=,
// scale= and fps= are --start, --scale and --target-fps of a windowed run.
static bool options_from_query(Options& options, std::string& error)
{
    std::vector<std::string> args = {"intro", "--window"};
    const struct {
        const char* parameter;
        const char* option;
    } table[] = {{"start", "--start"}, {"scale", "--scale"}, {"fps", "--target-fps"}};
    for (const auto& entry : table) {
        bool given = false;
        std::string value;
        if (!query(entry.parameter, given, value, error))
            return false;
        if (!given)
            continue;
        args.push_back(entry.option);
        args.push_back(value);
    }
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    if (!parse_options(static_cast<int>(argv.size()), argv.data(), options, error)) {
        // The messages name the options; a visitor sees the parameters.
        for (const auto& entry : table) {
            std::size_t at = error.find(entry.option);
            if (at != std::string::npos)
                error.replace(at, std::string(entry.option).size(), entry.parameter);
        }
        return false;
    }
    return true;
}

// The position each frame plays at and the performance time it was read at,
// pushed onto Module.introFrames where the page keeps that list (a test, or
// a visitor timing the clock from the console).
EM_JS(void, web_frame_position, (double position), {
    const frames = Module.introFrames;
    if (frames && frames.length < 1e6)
        frames.push([ performance.now(), position ]);
});

static int64_t frame_position()
{
    const int64_t position = music_get_position();
    web_frame_position(static_cast<double>(position));
    return position;
}

static void fail(const std::string& line)
{
    std::fprintf(stderr, "intro: %s\n", line.c_str());
    web_page_state("error", line.c_str());
}

// The frame at seconds with the scripted camera, drawn once and held.
static void hold_frame(double seconds)
{
    // The window lives as long as the page holds the frame, and its picture
    // is kept to be read back.
    static WindowState window = {};
    window.windowed = true;
    window.keep_picture = true;
    std::string error;
    if (!window_init(window, platform_display(), error)) {
        window_end(window);
        // One line, on the page and in the console: the window's reason.
        fail(error);
        return;
    }
    static FreeCamera camera;
    SceneState scene;
    if (!scene_start(scene, web.options, demo_ops(), LiveUse::none, camera, screen_width, screen_height, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        fail(scene.failed == SceneStep::scale ? "scale: the browser cannot draw at a reduced size"
                                              : "the presentation could not start (see the console)");
        return;
    }
    render_scale_begin();
    intro_do(static_cast<int32_t>(std::llround(seconds * sample_rate)), camera);
    render_scale_end();
    web_page_state("held", "");
}

static void frame_step()
{
    const bool going = presentation_frame();
    if (!web.shown_first) {
        web.shown_first = 1;
        EM_ASM({ Module.introFirstFrame(); });
    }
    if (going)
        return;
    emscripten_cancel_main_loop();
    presentation_end();
    web.running = 0;
    web_page_state("ended", "");
}

// The first check of the player's that the visitor's song failed, empty
// while none has. The page answers the player's reports itself: a song the
// player cannot take ends its start with a line, and the page can start
// again with another one (a report's usual answer ends the process, which
// here would leave the page without its program).
static std::string song_refusal;

static ReportAnswer song_report(const char* text, const char*)
{
    if (song_refusal.empty()) {
        song_refusal = "a check of the decoder failed";
        if (const char* expr = std::strstr(text, "Expression: ")) {
            expr += std::strlen("Expression: ");
            song_refusal += ": " + std::string(expr, std::strcspn(expr, "\n"));
        }
    }
    return ReportAnswer::ignore;
}

// The page wrote the song it fetched or the visitor picked; the click has
// given it an AudioContext whose decode of the song lies in Module.introSong.
extern "C" EMSCRIPTEN_KEEPALIVE int web_begin(const uint8_t* song, uint32_t size)
{
    if (web.running)
        return 0;
    const char* path = "/song.mp3";
    std::FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(song, 1, size, f) != size) {
        if (f)
            std::fclose(f);
        fail("the song cannot be held in the page's memory");
        return 0;
    }
    std::fclose(f);
    web.options.music_path = path;
    PresentationSteps steps = presentation_real_steps();
    steps.player.get_position = frame_position;
    int exit_code = 0;
    song_refusal.clear();
    mp3_report_set_ask(song_report);
    if (!presentation_start(web.options, platform_display(), steps, exit_code)) {
        fail("the presentation could not start (see the console)");
        return 0;
    }
    if (!song_refusal.empty()) {
        presentation_end();
        fail("the player cannot take this song: " + song_refusal);
        return 0;
    }
    web.running = 1;
    web.shown_first = 0;
    web_page_state("playing", "");
    emscripten_set_main_loop(frame_step, 0, 0);
    return 1;
}

int main()
{
    std::string error;
    if (!options_from_query(web.options, error)) {
        fail(error);
        return 0;
    }
    bool has_at = false;
    std::string at;
    if (!query("at", has_at, at, error)) {
        fail(error);
        return 0;
    }
    if (has_at) {
        double seconds = 0.0;
        if (!parse_time_value(at.c_str(), seconds)) {
            fail("bad time for at: \"" + at + "\" (seconds, or bN for a bar)");
            return 0;
        }
        // The held frame has no song: its span is the presentation's, up to
        // the end of the fade, as for frames captured without a song.
        if (seconds * sample_rate > static_cast<double>(fade_end_samples)) {
            char end[64];
            std::snprintf(end, sizeof end, "bar %d, %.3f s", fade_end_bar,
                          static_cast<double>(fade_end_samples) / sample_rate);
            fail("at=" + at + " lies past the end of the presentation (" + end + ")");
            return 0;
        }
        hold_frame(seconds);
        return 0;
    }
    web_page_state("waiting", "");
    return 0;
}
