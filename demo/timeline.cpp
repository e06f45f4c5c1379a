/*
 * Turns a playing position in sample frames into seconds, bars and beats, and from those into the
 * values the scene needs for one frame. timeline_update is the frame's entry: it calls
 * timeline_times, evaluates the tracks with track_value and writes the results into the caller's
 * block. Each track is a row of keys, read four at a time through sync_key and blended by a cubic
 * over a phrase of four bars. The only state kept between calls is the set of keys in use, so any
 * position can be asked for in any order.
 */
#include "demo/timeline.h"

#include "demo/constants.h"
#include "demo/scene_params.h"

#include <algorithm>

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
    // The pointer timeline_keys returns after this leads to keys_set itself, so a later call
    // changes what its holder reads. Passing sync_keys brings the built-in values back.
    std::copy(keys, keys + sync_key_total, keys_set);
    keys_are_set = true;
}

const int8_t* timeline_keys()
{
    return keys_are_set ? keys_set : sync_keys;
}

static double truncated(double value)
{
    // Cuts towards zero, 2.75 to 2 and -2.75 to -2; the value has to fit in 32 bits.
    return static_cast<double>(static_cast<int32_t>(value));
}

int sync_key(SyncTrack track, int i)
{
    // From bar 68 on the phrase index outruns a track's 28 keys; reading the
    // tracks as one table keeps every value finite and the eye moving until
    // the end of the fade, and the light dies down to 0 past the last track.
    const long flat = static_cast<long>(track) * sync_track_keys + i;
    // Key 30 of eye_x_track is entry 30, which is key 2 of eye_y_track, 33 in the built-in table.
    // Key 28 of light_b_track would be entry 168, one past the end, and reads as 0.
    if (flat < 0 || flat >= static_cast<long>(sync_track_count) * sync_track_keys)
        return 0;
    return timeline_keys()[flat];
}

int32_t track_key_index(float at_bar)
{
    // Phrases 0, 1, 2, 3, 4 start at keys 0, 2, 3, 5, 6. After a step of one key the curve carries
    // on where it ended; after a step of two it jumps to a new key, a cut at every other phrase.
    const int32_t q = static_cast<int32_t>(at_bar) / 4;
    return q + (q + 1) / 2;
}

double track_value(SyncTrack track, float at_bar, float scale)
{
    const int index = track_key_index(at_bar);
    const float x = static_cast<float>(static_cast<double>(at_bar) / 4.0);
    const float t = static_cast<float>(static_cast<double>(x) - truncated(x));
    const float t2 = static_cast<float>(static_cast<double>(t) * t);
    const int y0 = sync_key(track, index);
    const int y1 = sync_key(track, index + 1);
    const int y2 = sync_key(track, index + 2);
    const int y3 = sync_key(track, index + 3);
    // The curve runs from y1 at t = 0 to y2 at t = 1, with y0 and y3 only bending it. For eye_x at
    // bar 2 the keys are 3, 35, 5, 25 and t is 0.5, so a0 = 52, a1 = -84, a2 = 2 and the sum is
    // 6.5 - 21 + 1 + 35 = 21.5, or 43 at scale 2.
    const float a0 = static_cast<float>(y3 - y2 - y0 + y1);
    const float a1 = static_cast<float>((y0 - y1) - static_cast<double>(a0));
    const float a2 = static_cast<float>(y2 - y0);
    const double td = t;
    const double t2d = t2;
    return ((a0 * td) * t2d + a1 * t2d + a2 * td + y1) * static_cast<double>(scale);
}

float fade_envelope(float at_bar)
{
    // Bar 5 gives 0.5 on the way up and bar 96.5 gives 0.5 on the way down.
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

TimeValues timeline_times(int32_t position)
{
    TimeValues t{};
    t.seconds = static_cast<float>(position / static_cast<double>(sample_rate));
    t.bar = static_cast<float>(static_cast<double>(t.seconds) * beats_per_minute / (60.0 * beats_per_bar));
    // The fraction of the bar spread over four beats: bar 10.625 gives beat 2.5, and the decay
    // below is then 0.5.
    t.beat_in_bar = static_cast<float>((static_cast<double>(t.bar) - truncated(t.bar)) * 4.0);
    t.beat_decay = static_cast<float>(1.0 - (static_cast<double>(t.beat_in_bar) - truncated(t.beat_in_bar)));
    t.key_index = track_key_index(t.bar);
    return t;
}

TimeValues timeline_update(int32_t position, SceneParams& block, bool camera_scripted)
{
    namespace slot = scene_slot;
    const TimeValues t = timeline_times(position);
    const auto track = [&t](SyncTrack which, float scale) {
        return static_cast<float>(track_value(which, t.bar, scale));
    };
    // Without the script the eye slots keep whatever the block already holds, so another camera's
    // position survives this call.
    if (camera_scripted)
        scene_set3(block, slot::eye, track(eye_x_track, eye_track_scale), track(eye_y_track, eye_track_scale),
                   track(eye_z_track, eye_track_scale));
    // One switch drives both the ripple and the finale slot, so the two change in the same frame,
    // just after bar 65.
    const bool finale = t.bar > 65.0f;
    scene_set(block, slot::glow_ripple, finale ? 1.0f : 0.0f);
    scene_set(block, slot::floor_height, -3.0f);
    scene_set(block, slot::time, t.seconds);
    scene_set3(block, slot::light_position, 80.0f, 200.0f, 400.0f);
    scene_set3(block, slot::light_colour, track(light_r_track, light_track_scale),
               track(light_g_track, light_track_scale), track(light_b_track, light_track_scale));
    scene_set(block, slot::ambient, 1.5f);
    scene_set3(block, slot::ambient_share, 0.05f, 0.05f, 0.2f);
    scene_set3(block, slot::fog_colour, 0.2f, 0.2f, 0.1f);
    scene_set(block, slot::beat_pulse, t.beat_decay);
    scene_set(block, slot::fade, fade_envelope(t.bar));
    scene_set(block, slot::finale, finale ? 10.0f : 0.0f);
    return t;
}
