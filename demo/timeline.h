// The music position turned into time values and the time-dependent part of
// the scene parameter block (the first half of intro_do).
#pragma once
#include <cstdint>

struct SceneParams;

// The time values of one position. Arithmetic runs in double precision;
// every value is kept as a float and later steps use the float, so the
// results match to the last digit.
struct TimeValues {
    float seconds;
    float bar;
    float beat_in_bar;  // 0 up to 4
    float beat_decay;   // 1 at a beat, falling towards 0 before the next
    int32_t key_index;  // the first of the four keys the tracks read at this bar
};

// The six sync tracks, in the order intro_do evaluates them. Their keys lie
// one after the other in sync_keys, track by track.
enum SyncTrack : int {
    eye_x_track = 0,
    eye_y_track,
    eye_z_track,
    light_r_track,
    light_g_track,
    light_b_track,
    sync_track_count
};
constexpr int sync_track_keys = 28;
constexpr int sync_key_total = sync_track_count * sync_track_keys;
// The built-in tracks.
extern const int8_t sync_keys[sync_key_total];
// The tracks the timeline reads: the built-in ones until others are set
// (copied in whole, so the caller's table need not outlive the call).
void timeline_set_keys(const int8_t* keys);
const int8_t* timeline_keys();

// Key i of a track. A window that runs past key 27 reads on into the next
// track's keys; beyond the last track (or before the first) a key is 0.
int sync_key(SyncTrack track, int i);
// The first of the four keys an evaluation at this bar reads.
int32_t track_key_index(float at_bar);
// The track's cubic at this bar times scale, in double precision; the caller
// rounds it to single precision where it stores it.
double track_value(SyncTrack track, float at_bar, float scale);
// The scales the tracks are evaluated with: the eye's and the light's.
constexpr float eye_track_scale = 2.0f;
constexpr float light_track_scale = 0.1f;
// The master fade at this bar: 0 before bar 3, up to 1 at bar 7, 1 up to
// bar 95, down to 0 at bar 98 and 0 from there on.
float fade_envelope(float at_bar);

// The time values of this position.
TimeValues timeline_times(int32_t position);
// The time values and every write into the scene parameter block for one
// frame. The eye is written only while the free-flight camera is scripted.
TimeValues timeline_update(int32_t position, SceneParams& block, bool camera_scripted);
