// The music position turned into time values and the time-dependent part of
// the scene parameter block (the first half of intro_do).
#pragma once
#include <cstdint>

// Values of the most recent frame; 0 before the first. The frame loop reads
// bar and last_key_index for the window title.
extern float bar;
extern float beat_in_bar;
extern float beat_decay;
extern float sync_scale;
extern int32_t last_key_index;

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
// The first of the four keys an evaluation at the current bar reads; also
// stored in last_key_index.
int32_t track_key_index();
// The track's cubic at the current bar times sync_scale, in double precision;
// the caller rounds it to single precision where it stores it.
double track_value(SyncTrack track);
// The master fade at this bar: 0 before bar 3, up to 1 at bar 7, 1 up to
// bar 95, down to 0 at bar 98 and 0 from there on.
float fade_envelope(float at_bar);

// Time values and every write into the scene parameter block for one frame.
// The eye is written only while the free-flight camera is scripted.
void timeline_update(int32_t position, bool camera_scripted);
