// The audio clock: frames played, estimated from what the device has pulled
// and when, smoothed into a monotonic line that ends exactly at the song's end.
#pragma once
#include <cstdint>

struct AudioClock {
    uint64_t total_frames = 0;   // the song's frame count; the clock holds there
    uint32_t latency_frames = 0; // frames between a pull and the speaker
    int started = 0;             // a pull has happened
    uint64_t pulled_frames = 0;  // frames handed to the device, song frames only
    uint64_t last_pull_ns = 0;
    int have_reading = 0;
    double position = 0.0;       // the smoothed clock, frames
    uint64_t position_ns = 0;
    double last_estimate = 0.0;
    double mean_error = 0.0;     // the estimate's recent error against the clock, frames
};

// Starts a clock for a song of total_frames, before the device has pulled.
void audio_clock_reset(AudioClock* clock, uint64_t total_frames, uint32_t latency_frames);
// A pull at now_ns has handed song frames, bringing the total to pulled_frames.
void audio_clock_pulled(AudioClock* clock, uint64_t now_ns, uint64_t pulled_frames);
// The estimate of frames played at now_ns, from the last pull alone (not smoothed).
double audio_clock_estimate(const AudioClock* clock, uint64_t now_ns);
// The clock at now_ns in whole frames: 0 before the first pull, never going
// back, at most total_frames, and exactly total_frames once the song has played.
uint64_t audio_clock_read(AudioClock* clock, uint64_t now_ns);
// The clock of a device that counts what it played: that count of
// played_frames, at most total_frames, never going back.
uint64_t audio_clock_counted(AudioClock* clock, uint64_t played_frames);
