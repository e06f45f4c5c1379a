#include "platform/mpeg/mp3_delay.h"

#include "platform/mpeg/mp3_frames.h"

#include <cstdlib>

const uint8_t mp3_delay_clip[] = {
#include "platform/mpeg/mp3_delay_clip.inc"
};
const uint32_t mp3_delay_clip_bytes = sizeof mp3_delay_clip;

int mp3_measure_delay(const uint8_t* pcm, uint32_t bytes, uint32_t* delay)
{
    *delay = 0;
    uint32_t frames = bytes / 4;
    auto left = [&](uint32_t f) { return std::abs(static_cast<int16_t>(pcm[4 * f] | (pcm[4 * f + 1] << 8))); };
    uint32_t peak = 0;
    int height = 0;
    for (uint32_t f = 0; f < frames; ++f)
        if (left(f) > height) {
            height = left(f);
            peak = f;
        }
    // A click of 20000 comes out at about 14000; a decode that lost it does not count.
    if (height < 4000)
        return 0;
    for (uint32_t f = 0; f < frames; ++f)
        if ((f + 16 < peak || f > peak + 16) && 2 * left(f) >= height)
            return 0;
    // The click lands the decoder's delay behind where the 529 would put it;
    // a delay below 0 or past the clip's own length is no decoder's.
    int64_t measured = int64_t{mp3_decoder_delay} + int64_t{peak} - int64_t{mp3_delay_clip_peak};
    if (measured < 0 || measured > 2 * 1152)
        return 0;
    *delay = static_cast<uint32_t>(measured);
    return 1;
}
