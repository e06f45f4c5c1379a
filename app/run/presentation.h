// Start-up, frame loop and teardown of the presentation.
#pragma once

#include "app/options/options.h"
#include "audio/mp3player.h"
#include "demo/intro.h"
#include "platform/display.h"

#include <cstdint>

// The run's seam beyond the display (which a test hands in as a fake): the
// demo, the music player with the services it is started on, and the report
// box, each passed whole. The entries pass presentation_real_steps(); tests
// pass fakes to follow the order of a run.
struct PresentationSteps {
    DemoOps demo;
    MusicPlayerOps player;
    MusicServices music_services;  // what the player's init is handed
    void (*message_box_ok)(const char* text, const char* caption);
};
// The demo, the music player on the platform's services, the message box.
PresentationSteps presentation_real_steps();

// RunMode::fullscreen: the display switches to 1280x720 (no arguments);
// RunMode::window: a 1280x720 window on the desktop as it is. Returns the
// process exit code. The native loop over the three steps below, on display.
int run_presentation(const Options& options, const DisplayOps& display, const PresentationSteps& steps);

// The window on display, GL, the scene (the demo and its camera, the live
// folder, the pose, the render scale), the music, and play, through steps
// (copied for the frames). Each run starts from nothing a previous one kept.
// True when the frames may begin; false when the run is over already: whatever the
// start had set up is given back by the one teardown presentation_end also
// runs, and the exit code is in exit_code. options and display must outlive
// the run.
bool presentation_start(const Options& options, const DisplayOps& display, const PresentationSteps& steps,
                       int& exit_code);
// One turn of the frame loop: the frame's input (close or Esc ends the run
// after this frame), the player keys, the title, the picture, the camera
// keys, the end test, the swap. True while the presentation goes on. A host that owns
// the loop (a browser's animation frame) calls it once a frame.
bool presentation_frame();
// After the last frame, the run's one teardown: the music, the live folder,
// then the window; each only if the start set it up.
void presentation_end();
