#include "demo/timeline.h"

#include "demo/constants.h"
#include "demo/scene_params.h"

#include <algorithm>

// Arithmetic runs in double precision; every named value is kept as a float
// and later steps use the float, so the results match to the last digit.
float bar;
float beat_in_bar;
float beat_decay;
float sync_scale;
int32_t last_key_index;

// clang-format off
const int8_t sync_keys[sync_track_count * sync_track_keys] = {
    // eye_x_track
    3, 35, 5, 25, 3, 25, -25, 35, 32, 16, 0, 16, 0, 0, 0, 16, 16, 16, 0, 16, 16, 16, 0, 0, 0, 0, 0, 0,
    // eye_y_track
    5, 2, 33, 2, 12, 1, 23, 3, 16, 16, 16, 8, 8, 10, 10, 10, 4, 4, 4, 4, 10, 10, 2, 0, 0, 0, 0, 0,
    // eye_z_track
    -12, 12, -12, 12, -123, -12, -12, -15, -111, -4, -30, -10, 113, 20, 20, 30, 30, 40, 20, 20, 20, 30,
    20, 40, 20, 0, 0, 0,
    // light_r_track
    0, 9, 0, 9, 9, 9, 19, 9, 10, 10, 6, 2, 6, 4, 4, 14, 4, 4, 8, 10, 10, 30, 0, 0, 0, 0, 0, 0,
    // light_g_track
    2, 12, 2, 12, 9, 19, 9, 9, 8, 4, 12, 4, 4, 4, 14, 6, 6, 6, 10, 10, 10, 10, 0, 0, 0, 0, 0, 0,
    // light_b_track
    1, 11, 21, 11, 6, 2, 6, 9, 10, 4, 2, 4, 10, 10, 10, 10, 8, 18, 10, 10, 10, 10, 0, 0, 0, 0, 0, 0,
};
// clang-format on

// The keys in use; a flag rather than a static copy of sync_keys, so that
// nothing depends on the order in which the two tables are initialised.
static int8_t keys_set[sync_key_total];
static bool keys_are_set;

void timeline_set_keys(const int8_t* keys)
{
    std::copy(keys, keys + sync_key_total, keys_set);
    keys_are_set = true;
}

const int8_t* timeline_keys()
{
    return keys_are_set ? keys_set : sync_keys;
}

static double truncated(double value)
{
    return static_cast<double>(static_cast<int32_t>(value));
}

int sync_key(SyncTrack track, int i)
{
    // From bar 68 on the phrase index outruns a track's 28 keys; reading the
    // tracks as one table keeps every value finite and the eye moving until
    // the end of the fade, and the light dies down to 0 past the last track.
    const long flat = static_cast<long>(track) * sync_track_keys + i;
    if (flat < 0 || flat >= static_cast<long>(sync_track_count) * sync_track_keys)
        return 0;
    return timeline_keys()[flat];
}

int32_t track_key_index()
{
    const int32_t q = static_cast<int32_t>(bar) / 4;
    const int32_t index = q + (q + 1) / 2;
    last_key_index = index;
    return index;
}

double track_value(SyncTrack track)
{
    const int index = track_key_index();
    const float x = static_cast<float>(static_cast<double>(bar) / 4.0);
    const float t = static_cast<float>(static_cast<double>(x) - truncated(x));
    const float t2 = static_cast<float>(static_cast<double>(t) * t);
    const int y0 = sync_key(track, index);
    const int y1 = sync_key(track, index + 1);
    const int y2 = sync_key(track, index + 2);
    const int y3 = sync_key(track, index + 3);
    const float a0 = static_cast<float>(y3 - y2 - y0 + y1);
    const float a1 = static_cast<float>((y0 - y1) - static_cast<double>(a0));
    const float a2 = static_cast<float>(y2 - y0);
    const double td = t;
    const double t2d = t2;
    return ((a0 * td) * t2d + a1 * t2d + a2 * td + y1) * static_cast<double>(sync_scale);
}

float fade_envelope(float at_bar)
{
    if (at_bar < 3.0f)
        return 0.0f;
    if (at_bar < 7.0f)
        return static_cast<float>((static_cast<double>(at_bar) - 3.0) / 4.0);
    if (at_bar > 95.0f) {
        const float f = static_cast<float>(1.0 - (static_cast<double>(at_bar) - 95.0) / 3.0);
        return f < 0.0f ? 0.0f : f;
    }
    return 1.0f;
}

void timeline_update(int32_t position, bool camera_scripted)
{
    const float seconds = static_cast<float>(position / static_cast<double>(sample_rate));
    bar = static_cast<float>(static_cast<double>(seconds) * beats_per_minute / (60.0 * beats_per_bar));
    beat_in_bar = static_cast<float>((static_cast<double>(bar) - truncated(bar)) * 4.0);
    beat_decay = static_cast<float>(1.0 - (static_cast<double>(beat_in_bar) - truncated(beat_in_bar)));

    SceneVec4* v = scene_params.v;
    sync_scale = 2.0f;
    if (camera_scripted) {
        v[0].x = static_cast<float>(track_value(eye_x_track));
        v[0].y = static_cast<float>(track_value(eye_y_track));
        v[0].z = static_cast<float>(track_value(eye_z_track));
    }
    v[1].w = bar > 65.0f ? 1.0f : 0.0f;
    v[3].y = -3.0f;
    v[3].w = seconds;
    v[4].x = 80.0f;
    v[4].y = 200.0f;
    v[4].z = 400.0f;
    sync_scale = 0.1f;
    v[5].x = static_cast<float>(track_value(light_r_track));
    v[5].y = static_cast<float>(track_value(light_g_track));
    v[5].z = static_cast<float>(track_value(light_b_track));
    v[5].w = 1.5f;
    v[6].x = 0.05f;
    v[6].y = 0.05f;
    v[6].z = 0.2f;
    v[7].x = 0.2f;
    v[7].y = 0.2f;
    v[7].z = 0.1f;
    v[7].w = beat_decay;
    v[9].x = fade_envelope(bar);
    v[9].w = bar > 65.0f ? 10.0f : 0.0f;
}
