#pragma once
// The sound every backend plays and decodes to: 16-bit signed stereo at this
// rate. The platform owns it; the presentation's clock counts in its frames.
#include <cstdint>

constexpr int32_t sample_rate = 44100;  // the song's and the clock's sample frames per second
