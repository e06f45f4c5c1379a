// The page's entry: the URL's parameters as the command line's options, then
// either the one held frame of at= or, after the visitor's click, the
// presentation's steps run from the browser's animation frames.
#include "app/entry/options.h"
#include "app/run/presentation.h"
#include "app/run/window.h"
#include "audio/mp3player.h"
#include "audio/music.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "platform/display.h"
#include "platform/web/web_page.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

static struct {
    Options options;
    int running;
    int shown_first;  // the run's first frame has been drawn
} web;

// A parameter of the page's query string into out: its length in bytes, or
// -1 when the query has no such parameter.
EM_JS(int, web_query, (const char* name, char* out, int size), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (value === null)
        return -1;
    return stringToUTF8(value, out, size);
});

// What the page shows: "waiting" for the click, "playing", "held" (the frame
// of at=), "ended" or "error" with a line to show.
EM_JS(void, web_page_state, (const char* state, const char* line), {
    Module.introState(UTF8ToString(state), UTF8ToString(line));
});

static std::string query(const char* name, bool& given)
{
    char value[256] = {};
    given = web_query(name, value, sizeof value) >= 0;
    return value;
}

// The options the URL gives, read by the command line's own parser: start=,
// scale= and fps= are --start, --scale and --target-fps of a windowed run.
static int options_from_query(Options& options, std::string& error)
{
    std::vector<std::string> args = {"intro", "--window"};
    const struct {
        const char* parameter;
        const char* option;
    } table[] = {{"start", "--start"}, {"scale", "--scale"}, {"fps", "--target-fps"}};
    for (const auto& entry : table) {
        bool given = false;
        std::string value = query(entry.parameter, given);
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
        return 0;
    }
    return 1;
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
    web_window_keep_drawing_buffer(1);
    // The window lives as long as the page holds the frame.
    static WindowState window = {};
    window.windowed = true;
    std::string error;
    if (!window_init(window, platform_display(), error)) {
        window_end(window);
        // One line, on the page and in the console: the window's reason.
        fail(error);
        return;
    }
    static FreeCamera camera;
    if (!demo_start(camera)) {
        fail("the presentation could not start (see the console)");
        return;
    }
    if (!render_scale_init(web.options.scale, screen_width, screen_height)) {
        fail("scale: the browser cannot draw at a reduced size");
        return;
    }
    render_scale_begin();
    intro_do(static_cast<int32_t>(std::llround(seconds * sample_rate)), camera);
    render_scale_end();
    web_page_state("held", "");
}

static void frame_step()
{
    const int going = presentation_frame();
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
    steps.music_get_position = frame_position;
    int exit_code = 0;
    if (!presentation_start(web.options, platform_display(), steps, exit_code)) {
        fail("the presentation could not start (see the console)");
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
    std::string at = query("at", has_at);
    if (has_at) {
        double seconds = 0.0;
        if (!parse_time_value(at.c_str(), seconds)) {
            fail("bad time for at: \"" + at + "\" (seconds, or bN for a bar)");
            return 0;
        }
        hold_frame(seconds);
        return 0;
    }
    web_page_state("waiting", "");
    return 0;
}
