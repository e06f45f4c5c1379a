// Start-up, frame loop and teardown of the presentation.
#pragma once

#include "app/options/options.h"
#include "audio/music.h"
#include "demo/intro.h"
#include "platform/display.h"

#include <cstdint>

struct FreeCamera;

// The steps of a run beyond the display (which a test hands in as a fake):
// the presentation's GL work, the music player and its services, and the
// report box. The entries pass presentation_real_steps(); tests pass fakes
// to follow the order of a run.
struct PresentationSteps {
    bool (*demo_start)(FreeCamera& camera);
    DemoFrame (*intro_do)(int32_t position, FreeCamera& camera);
    bool (*music_init)(const MusicServices& services);
    MusicServices music_services;  // what music_init is handed
    void (*music_play)();
    int64_t (*music_get_position)();
    int64_t (*music_get_length)();
    int (*music_song_over)(uint32_t position);
    void (*music_pause)();
    void (*music_resume)();
    int (*music_paused)();
    void (*music_seek)(int64_t sample);
    void (*music_end)();
    void (*message_box_ok)(const char* text, const char* caption);
};
// The demo, the music player on the platform's services, the message box.
PresentationSteps presentation_real_steps();

// RunMode::fullscreen: the display switches to 1280x720 (no arguments);
// RunMode::window: a 1280x720 window on the desktop as it is. Returns the
// process exit code. The native loop over the three steps below, on display.
int run_presentation(const Options& options, const DisplayOps& display, const PresentationSteps& steps);

// The window on display, GL, the demo and its camera, the music, and play,
// through steps (copied for the frames). 1 when the frames may begin; 0 when
// the run is over already, everything given back and its exit code in
// exit_code. options and display must outlive the run.
int presentation_start(const Options& options, const DisplayOps& display, const PresentationSteps& steps,
                       int& exit_code);
// One turn of the frame loop: the frame's input (close or Esc ends the run
// after this frame), the player keys, the title, the picture, the camera
// keys, the end test, the swap. 1 while the presentation goes on. A host that owns
// the loop (a browser's animation frame) calls it once a frame.
int presentation_frame();
// After the last frame: the music, then the window.
void presentation_end();
