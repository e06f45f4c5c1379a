// The stand-in soundtrack: a generated 144 BPM piece on the presentation's
// grid, played when the real song is not in the working directory.
#pragma once
#include "demo/constants.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int soundtrack_sample_rate = sample_rate;
constexpr int64_t soundtrack_samples_per_beat = int64_t{sample_rate} * 60 / beats_per_minute;  // 18375, exact
constexpr int soundtrack_beats_per_bar = 4;
constexpr int64_t soundtrack_samples_per_bar = soundtrack_samples_per_beat * soundtrack_beats_per_bar;
constexpr int soundtrack_bars_per_phrase = 4;
constexpr int soundtrack_default_bars = 100;
constexpr int soundtrack_max_bars = 1000;   // keeps the PCM well inside a WAV's 4 GB
constexpr int soundtrack_switch_bar = 65;   // hats, lead and a crash come in here
constexpr int soundtrack_fade_start_bar = 95;
constexpr int soundtrack_fade_end_bar = 98; // after this only a quiet kick is left

// Synthesises `bars` bars (1 to soundtrack_max_bars) as interleaved 16-bit
// stereo, left first; bars * 73500 frames. The same bars give the same samples.
std::vector<int16_t> soundtrack_render(int bars);

// Text of the ID3 tags, so that the file says what it is.
struct SoundtrackTags {
    std::string title;
    std::string artist;
    std::string comment;
};

// Encodes interleaved 16-bit stereo at 44100 Hz to out_path as 192 kbps CBR
// MP3 with the LAME tag (encoder delay and padding), through the `lame`
// command. Writes a temporary file beside out_path and renames it, so that
// out_path only ever holds a complete file. Returns 1, or 0 with a one-line
// message in error.
int soundtrack_encode(const std::vector<int16_t>& pcm, const std::string& out_path, const SoundtrackTags& tags,
                      std::string& error);
