// Start-up, frame loop and teardown of the presentation.
#pragma once

#include "app/options.h"
#include "audio/music.h"
#include "platform/display.h"

#include <cstdint>

// RunMode::fullscreen: the display switches to 1280x720 (no arguments);
// RunMode::window: a 1280x720 window on the desktop as it is. Returns the
// process exit code. The native loop over the three steps below, on display.
int run_presentation(const Options& options, const DisplayOps& display);

// The window on display, GL, the demo and its camera, the music, and play.
// 1 when the frames may begin; 0 when the run is over already, everything
// given back and its exit code in exit_code. options and display must
// outlive the run.
int presentation_start(const Options& options, const DisplayOps& display, int& exit_code);
// One turn of the frame loop: the frame's input (close or Esc ends the run
// after this frame), the player keys, the title, the picture, the camera
// keys, the end test, the swap. 1 while the presentation goes on. A host that owns
// the loop (a browser's animation frame) calls it once a frame.
int presentation_frame();
// After the last frame: the music, then the window.
void presentation_end();

// The steps of a run beyond the display (which a test hands in as a fake):
// the presentation's GL work, the music player and the report box. The real
// ones at load; tests put fakes in place to follow the order of a run.
struct PresentationSteps {
    int (*demo_start)();
    void (*intro_do)(int32_t position);
    hresult (*music_init)();
    void (*music_play)();
    int64_t (*music_get_position)();
    int (*music_song_over)(uint32_t position);
    void (*music_end)();
    void (*message_box_ok)(const char* text, const char* caption);
};
extern PresentationSteps presentation_steps;
