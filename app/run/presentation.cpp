#include "app/run/presentation.h"

#include "app/run/gl_report.h"
#include "app/workbench/live.h"
#include "app/run/player_keys.h"
#include "app/run/scale_auto.h"
#include "app/run/status_line.h"
#include "app/run/window.h"
#include "audio/mp3_report.h"
#include "audio/music.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "demo/timeline.h"
#include "platform/message_box.h"
#include "platform/mono_clock.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

PresentationSteps presentation_real_steps()
{
    PresentationSteps steps{};
    steps.demo_start = demo_start;
    steps.intro_do = intro_do;
    steps.music_init = music_init;
    steps.music_services = music_platform_services();
    steps.music_play = music_play;
    steps.music_get_position = music_get_position;
    steps.music_get_length = music_get_length;
    steps.music_song_over = music_song_over;
    steps.music_pause = music_pause;
    steps.music_resume = music_resume;
    steps.music_paused = music_paused;
    steps.music_seek = music_seek;
    steps.music_end = music_end;
    steps.message_box_ok = message_box_ok;
    return steps;
}

// The run between its steps: what the frame step needs from the start and
// keeps from one frame to the next.
static struct {
    const Options* options;
    PresentationSteps steps;
    FreeCamera camera;
    // What the previous frame drew, for the title.
    DemoFrame frame;
    // The sample position and the monotonic time of the previous frame, for
    // the frame rate in the title.
    uint32_t previous_position;
    uint64_t previous_ns;
    WindowState window;
    // The one memory of the keys: what is held carries from frame to frame.
    InputFrame input;
    // What the polls between the bands of a live program's draw gathered,
    // for the next frame to read (this frame's readers have read its keys).
    InputFrame early;
    bool early_begun;
    char title[100];
} run;

// Between the bands of a live program's draw: the events since the frame's
// poll, gathered for the next frame, so that the window answers; true once
// Esc or a close asks the run to end.
static bool end_asked_mid_draw()
{
    if (!run.early_begun) {
        run.early = run.input;
        input_frame_begin(run.early);
        run.early_begun = true;
    }
    run.window.display->poll(run.early);
    return run.early.close_requested || key_presses(run.early.keys, key_escape) > 0;
}

int presentation_start(const Options& options, const DisplayOps& display, const PresentationSteps& steps,
                       int& exit_code)
{
    exit_code = 0;
    run.options = &options;
    run.steps = steps;
    run.camera = FreeCamera{};
    run.frame = DemoFrame{};
    run.previous_position = 0;
    run.previous_ns = 0;
    run.window = WindowState{};
    run.window.windowed = options.mode == RunMode::window;
    run.input = InputFrame{};
    run.early_begun = false;

    std::string window_error;
    if (!window_init(run.window, display, window_error)) {
        std::fprintf(stderr, "intro: %s\n", window_error.c_str());
        window_end(run.window);
        steps.message_box_ok("window_init()!", "error");
        if (run.window.mode_refused)
            std::fprintf(stderr, "intro: hint: intro --window runs the presentation in a window without "
                                 "switching the display\n");
        return 0;
    }
    if (!steps.demo_start(run.camera)) {
        // Read while the context still exists; said after the box.
        std::string why = gl_failure_line();
        // The box comes after the display has been given back.
        window_end(run.window);
        steps.message_box_ok("intro_init()!", "error");
        if (!why.empty())
            std::fprintf(stderr, "%s\n", why.c_str());
        return 0;
    }
    if (options.has_pose)
        camera_set_pose(run.camera, {options.eye[0], options.eye[1], options.eye[2]},
                        {options.target[0], options.target[1], options.target[2]});
    std::string live_error;
    if (!options.live_dir.empty() && !live_start(options.live_dir, live_error)) {
        window_end(run.window);
        std::fprintf(stderr, "intro: %s\n", live_error.c_str());
        exit_code = 1;
        return 0;
    }
    if (!options.live_dir.empty())
        live_bound_draws(end_asked_mid_draw);
    std::string hint = gl_software_hint();
    if (!hint.empty())
        std::fprintf(stderr, "%s\n", hint.c_str());
    if (!render_scale_init(options.scale, screen_width, screen_height)) {
        window_end(run.window);
        exit_code = 1;
        return 0;
    }
    music_set_file(options.music_path.c_str());
    // The song missing where the run looks for it is the first thing a new user meets.
    const char* stand_in = song_stand_in_way();
    std::string missing_song_hint = "intro: hint: put " + options.music_path + " in the working directory" +
                                    (stand_in ? ", name the song with --music PATH, or start " + std::string(stand_in)
                                              : std::string(" or name the song with --music PATH"));
    mp3_report_set_hint(Mp3Check::open_file, missing_song_hint.c_str());
    // Its result is not acted on: the player reports its own failures.
    steps.music_init(steps.music_services);
    mp3_report_set_hint(Mp3Check::open_file, nullptr);
    if (options.start_seconds > 0.0) {
        // The title and the picture then both show the starting bar at once.
        double start = std::round(options.start_seconds * sample_rate);
        double length = static_cast<double>(steps.music_get_length());
        // A start at or past the end of a song that was read would end the
        // run before its first frame: refused as a capture's span past the
        // song is. (A song that could not be read was reported already, and
        // the run without it ends at its first frame.)
        if (length > 0.0 && start >= length) {
            live_end();
            window_end(run.window);
            std::fprintf(stderr, "intro: --start %g s lies at or past the end of the song (%.3f s)\n",
                         options.start_seconds, length / sample_rate);
            exit_code = 2;
            return 0;
        }
        uint32_t first = static_cast<uint32_t>(start < length ? start : length);
        music_set_start(first);
        // The first title shows the bar the presentation starts at, as later
        // titles show the bar of the frame before them.
        const TimeValues t = timeline_times(static_cast<int32_t>(first));
        run.frame = {t.bar, t.key_index};
    }
    steps.music_play();
    return 1;
}

int presentation_frame()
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
    int quit = run.input.close_requested || key_presses(keys, key_escape) > 0;

    uint32_t position = static_cast<uint32_t>(steps.music_get_position());
    // A position that stood still (paused, or a clock of coarse steps) says
    // nothing of the frame rate: the monotonic clock then does.
    const uint64_t now_ns = mono_now_ns();
    FrameClock clock;
    clock.position = position;
    clock.previous_position = run.previous_position;
    clock.paused = steps.music_paused() != 0;
    clock.frame_ns = run.previous_ns > 0 ? now_ns - run.previous_ns : 0;
    run.previous_ns = now_ns;
    // The title shows the previous frame's bar and key index.
    format_status_line(run.title, status_frame_rate(clock), run.frame);
    scale_auto_frame(*run.options, run.title, sizeof run.title);
    player_keys(steps, keys, run.title, sizeof run.title);
    live_frame(run.title, sizeof run.title);
    display.set_title(run.title);

    render_scale_begin();
    run.frame = steps.intro_do(static_cast<int32_t>(position), run.camera);
    render_scale_end();
    // Esc or a close seen while a live program drew ends the run after this frame.
    if (run.early_begun && (run.early.close_requested || key_presses(run.early.keys, key_escape) > 0))
        quit = 1;
    // After the frame's upload, so the camera's changes show from the next frame.
    if (camera_keys(run.camera, keys))
        live_pose_dump(run.camera, run.frame.key_index);
    if (steps.music_song_over(position))
        quit = 1;
    display.swap();
    display.sleep(1);
    run.previous_position = position;
    return !quit;
}

void presentation_end()
{
    // The audio device closes before the GL context and the window go.
    run.steps.music_end();
    live_end();
    window_end(run.window);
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
