#include "demo/timeline.h"

#include "demo/scene_params.h"

// Minimal body until the sync tracks land: time values and the constants.
float bar;
float beat_in_bar;
float beat_decay;
float sync_scale;
int32_t last_key_index;

void timeline_update(int32_t position)
{
    float seconds = static_cast<float>(position / 44100.0);
    bar = static_cast<float>(static_cast<double>(seconds) * 144.0 / 240.0);
    beat_in_bar = static_cast<float>((bar - static_cast<double>(static_cast<int>(bar))) * 4.0);
    beat_decay = static_cast<float>(1.0 - (beat_in_bar - static_cast<double>(static_cast<int>(beat_in_bar))));
    scene_params.v[0] = {70.0f, 4.0f, 24.0f, scene_params.v[0].w};
    scene_params.v[3].y = -3.0f;
    scene_params.v[3].w = seconds;
    scene_params.v[4] = {80.0f, 200.0f, 400.0f, 0.0f};
    scene_params.v[5] = {0.9f, 1.2f, 1.1f, 1.5f};
    scene_params.v[6] = {0.05f, 0.05f, 0.2f, 0.0f};
    scene_params.v[7] = {0.2f, 0.2f, 0.1f, beat_decay};
    scene_params.v[9].x = bar < 3.0f ? 0.0f : 1.0f;
}
