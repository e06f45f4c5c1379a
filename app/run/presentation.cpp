#include "app/run/presentation.h"

#include "app/run/gl_report.h"
#include "app/run/player_keys.h"
#include "app/run/scale_auto.h"
#include "app/run/status_line.h"
#include "app/run/window.h"
#include "app/scene/scene_start.h"
#include "app/workbench/live.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/render_scale.h"
#include "demo/timeline.h"
#include "platform/message_box.h"
#include "platform/mono_clock.h"
#include "platform/song_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

PresentationSteps presentation_real_steps()
{
    return {demo_ops(), music_player_ops(), music_platform_services(), message_box_ok};
}

namespace {

// The run between its steps: what the start has set up, for the one
// teardown, and what the frame step keeps from one frame to the next. Made
// anew at every start.
struct RunState {
    const Options* options = nullptr;
    PresentationSteps steps{};
    // Set up by the start, each given back by run_teardown.
    WindowState window{};   // its own record of the mode, the window and the context
    SceneState scene;       // the live folder's watch
    bool music = false;     // the player's init ran: it holds a song (and, once played, a device)
    FreeCamera camera;
    ScaleAuto scale_auto;
    // What the previous frame drew, for the title.
    DemoFrame frame{};
    // The sample position and the monotonic time of the previous frame, for
    // the frame rate in the title.
    uint32_t previous_position = 0;
    uint64_t previous_ns = 0;
    // The one memory of the keys: what is held carries from frame to frame.
    InputFrame input{};
    // What the polls between the bands of a live program's draw gathered,
    // for the next frame to read (this frame's readers have read its keys).
    InputFrame early{};
    bool early_begun = false;
    char title[100] = {};
};
RunState run;

// Between the bands of a live program's draw: the events since the frame's
// poll, gathered for the next frame, so that the window answers; true once
// Esc or a close asks the run to end.
bool end_asked_mid_draw()
{
    if (!run.early_begun) {
        run.early = run.input;
        input_frame_begin(run.early);
        run.early_begun = true;
    }
    run.window.display->poll(run.early);
    return run.early.close_requested || key_presses(run.early.keys, key_escape) > 0;
}

// Gives back what the start set up, in reverse: the audio device closes
// before the GL context and the window go. Nothing twice.
void run_teardown()
{
    if (run.music)
        run.steps.player.end();
    run.music = false;
    scene_end(run.scene);
    window_end(run.window);
}

// A start that cannot go on: everything given back, then the box when there
// is one (the display is the user's again by then), then the line after it.
bool start_failed(const char* box, const std::string& after_box)
{
    run_teardown();
    if (box)
        run.steps.message_box_ok(box, "error");
    if (!after_box.empty())
        std::fprintf(stderr, "%s\n", after_box.c_str());
    return false;
}

// The song missing where the run looks for it is the first thing a new user meets.
std::string missing_song_hint(const Options& options)
{
    const char* stand_in = song_stand_in_way();
    return "intro: hint: put " + options.music_path + " in the working directory" +
           (stand_in ? ", name the song with --music PATH, or start " + std::string(stand_in)
                     : std::string(" or name the song with --music PATH"));
}

// The scene's failed step, answered as the run answers each: the demo's
// with its box and the reason after it, the folder's and the scale's with
// their line and exit code 1.
bool scene_failed(const std::string& error, int& exit_code)
{
    if (run.scene.failed == SceneStep::demo)
        return start_failed("intro_init()!", error.empty() ? "" : "intro: " + error);
    exit_code = 1;
    return start_failed(nullptr, "intro: " + error);
}

// With --start: the player starts there, and the first title shows that bar
// at once, as later titles show the bar of the frame before them. A start at
// or past the end of a song that was read would end the run before its first
// frame: refused, as a capture's span past the song is (a song that could not
// be read was reported already, and the run without it ends at its first
// frame). False with the reason in error.
bool start_where_asked(const Options& options, std::string& error)
{
    if (options.start_seconds <= 0.0)
        return true;
    const double start = std::round(options.start_seconds * sample_rate);
    const double length = static_cast<double>(run.steps.player.get_length());
    if (length > 0.0 && start >= length) {
        char line[160];
        std::snprintf(line, sizeof line, "--start %g s lies at or past the end of the song (%.3f s)",
                      options.start_seconds, length / sample_rate);
        error = line;
        return false;
    }
    const uint32_t first = static_cast<uint32_t>(start < length ? start : length);
    run.steps.player.set_start(first);
    const TimeValues t = timeline_times(static_cast<int32_t>(first));
    run.frame = {t.bar, t.key_index};
    return true;
}

}  // namespace

bool presentation_start(const Options& options, const DisplayOps& display, const PresentationSteps& steps,
                       int& exit_code)
{
    exit_code = 0;
    run = RunState{};
    run.options = &options;
    run.steps = steps;
    run.window.windowed = options.mode == RunMode::window;

    std::string error;
    if (!window_init(run.window, display, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return start_failed("window_init()!", run.window.mode_refused
                                                  ? "intro: hint: intro --window runs the presentation in a "
                                                    "window without switching the display"
                                                  : "");
    }
    if (!scene_start(run.scene, options, steps.demo, LiveUse::watch, run.camera, screen_width, screen_height,
                     error))
        return scene_failed(error, exit_code);
    if (!options.live_dir.empty())
        live_bound_draws(end_asked_mid_draw);
    std::string hint = gl_software_hint();
    if (!hint.empty())
        std::fprintf(stderr, "%s\n", hint.c_str());
    // Its result is not acted on: the player reports its own failures, and
    // a run without a song ends at its first frame.
    const std::string song_hint = missing_song_hint(options);
    std::string song_error;
    run.music = true;
    steps.player.init(steps.music_services, options.music_path.c_str(), song_hint.c_str(), song_error);
    if (!start_where_asked(options, error)) {
        exit_code = 2;
        return start_failed(nullptr, "intro: " + error);
    }
    steps.player.play();
    return true;
}

bool presentation_frame()
{
    const DisplayOps& display = *run.window.display;
    const PresentationSteps& steps = run.steps;
    // Every key reader below reads this frame's keys, gathered once here
    // (with what the previous frame's draw gathered between its bands).
    if (run.early_begun) {
        run.input = run.early;
        run.early_begun = false;
    } else {
        input_frame_begin(run.input);
    }
    display.poll(run.input);
    const KeyState& keys = run.input.keys;
    // The frame is still drawn and swapped before the run ends.
    bool quit = run.input.close_requested || key_presses(keys, key_escape) > 0;

    uint32_t position = static_cast<uint32_t>(steps.player.get_position());
    // A position that stood still (paused, or a clock of coarse steps) says
    // nothing of the frame rate: the monotonic clock then does.
    const uint64_t now_ns = mono_now_ns();
    FrameClock clock;
    clock.position = position;
    clock.previous_position = run.previous_position;
    clock.paused = steps.player.paused();
    clock.frame_ns = run.previous_ns > 0 ? now_ns - run.previous_ns : 0;
    run.previous_ns = now_ns;
    // The title shows the previous frame's bar and key index.
    format_status_line(run.title, status_frame_rate(clock), run.frame);
    scale_auto_frame(run.scale_auto, steps.demo, *run.options, run.title, sizeof run.title);
    player_keys(steps.player, keys, run.title, sizeof run.title);
    live_frame(run.title, sizeof run.title);
    display.set_title(run.title);

    render_scale_begin();
    run.frame = steps.demo.frame(static_cast<int32_t>(position), run.camera);
    render_scale_end();
    // Esc or a close seen while a live program drew ends the run after this frame.
    if (run.early_begun && (run.early.close_requested || key_presses(run.early.keys, key_escape) > 0))
        quit = true;
    // After the frame's upload, so the camera's changes show from the next frame.
    if (camera_keys(run.camera, keys))
        live_pose_dump(run.camera, run.frame.key_index);
    if (steps.player.song_over(position))
        quit = true;
    display.swap();
    display.sleep(1);
    run.previous_position = position;
    return !quit;
}

void presentation_end()
{
    run_teardown();
}

int run_presentation(const Options& options, const DisplayOps& display, const PresentationSteps& steps)
{
    int exit_code = 0;
    if (!presentation_start(options, display, steps, exit_code))
        return exit_code;
    while (presentation_frame()) {
    }
    presentation_end();
    return 0;
}
