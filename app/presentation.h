// Start-up, frame loop and teardown of the presentation.
#pragma once

#include "app/options.h"
#include "audio/music.h"

#include <cstdint>

// RunMode::fullscreen: the display switches to 1280x720 (no arguments);
// RunMode::window: a 1280x720 window on the desktop as it is. Returns the
// process exit code.
int run_presentation(const Options& options);

// The steps of a run beyond the window services (which window_api fakes):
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
