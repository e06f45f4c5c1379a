// MPEG audio decoding: a feed decoder whose output is fixed to 16-bit signed
// stereo at 44100 Hz with the encoder delay and padding trimmed, and a sample
// counter over a whole file image with the same output.
#pragma once
#include <cstdint>

struct Mp3Feed; // one decoder stream

struct Mp3DecoderOps {
    // 0 when the decoding library is usable.
    int (*library_ready)();
    // Opens a decoder stream. 0, or 11 (bad parameters), 512 (no decoder for
    // MPEG audio) or another nonzero code.
    int (*open)(Mp3Feed** feed);
    // The largest output, in bytes, that feeding block_bytes can give. 0 on success.
    int (*output_size)(Mp3Feed* feed, uint32_t block_bytes, uint32_t* out_bytes);
    // Readies the stream for converting. 0 on success.
    int (*prepare)(Mp3Feed* feed);
    // Feeds one block and writes at most capacity decoded bytes to out; what
    // does not fit stays queued for the next call. 0 on success.
    int (*convert)(Mp3Feed* feed, const uint8_t* block, uint32_t block_bytes, uint8_t* out, uint32_t capacity,
                   uint32_t* used);
    // Undoes prepare. 0 on success.
    int (*unprepare)(Mp3Feed* feed);
    // Frees the stream. 0 on success.
    int (*close)(Mp3Feed* feed);
    // The number of sample frames the whole image decodes to, at its own rate
    // when that rate is 44100 Hz (the output rate). An Info frame that claims
    // more frames than the image can hold is passed over, here and in the
    // decoder stream opened next. 0 on success.
    int (*count_samples)(const uint8_t* data, uint32_t size, uint64_t* frames);
};

// The decoder of the platform the build is for, which the default music
// services decode with.
const Mp3DecoderOps& platform_mp3_decoder();
// Windows only: the system decoder's filterbank delay in samples, measured
// on its first use in the run, by which that decoder's trim cuts the song;
// 529 when it cannot be measured. *measured (when given) says whether it was.
uint32_t acm_decoder_delay(int* measured = nullptr);
