// Measuring a decoder's filterbank delay, for a decoder whose delay is not
// known beforehand (the system's MP3 decoder on Windows): it decodes a short
// clip, a click at a known frame with no Info frame, and the click's place
// in its output tells the delay.
#pragma once
#include <cstdint>

// The clip: MPEG 1 layer III at 44100 Hz in stereo, 128 kbit/s
// (tools/make-delay-clip.sh makes it).
extern const uint8_t mp3_delay_clip[];
extern const uint32_t mp3_delay_clip_bytes;
// The frame at which the click peaks in a decode of the clip by a decoder
// whose filterbank delay is mp3_decoder_delay: the click at frame 500, LAME's
// encoder delay of 576 and the 529.
constexpr uint32_t mp3_delay_clip_peak = 500 + 576 + 529;

// The filterbank delay of the decoder whose output for the whole clip, as
// 16-bit stereo at 44100 Hz, is pcm. 1 with *delay when the click stands
// out clearly (no other sample more than 16 frames away reaches half its
// height) within reach of the clip; 0 otherwise.
int mp3_measure_delay(const uint8_t* pcm, uint32_t bytes, uint32_t* delay);
