// MPEG audio decoding: a feed decoder whose output is fixed to 16-bit signed
// stereo at 44100 Hz with the encoder delay and padding trimmed, and a sample
// counter over a whole file image with the same output.
#pragma once
#include <cstdint>
#include <string>

struct Mp3Feed; // one decoder stream

// Why a decoder stream did not open: the player reports each kind as a
// check of its own.
enum class Mp3OpenFailure {
    bad_parameters, // the stream's formats or flags were refused
    no_decoder,     // nothing on the system decodes MPEG audio
    other,
};

// Every operation returns true on success; on false it has put a one-line
// reason into error.
struct Mp3DecoderOps {
    // Whether the decoding library is usable.
    bool (*library_ready)(std::string& error);
    // Opens a decoder stream into *feed; on failure *feed is null and failure
    // says which kind it was.
    bool (*open)(Mp3Feed** feed, Mp3OpenFailure& failure, std::string& error);
    // The largest output, in bytes, that feeding block_bytes can give.
    bool (*output_size)(Mp3Feed* feed, uint32_t block_bytes, uint32_t* out_bytes, std::string& error);
    // Readies the stream for converting.
    bool (*prepare)(Mp3Feed* feed, std::string& error);
    // Feeds one block and writes at most capacity decoded bytes to out (*used
    // of them, also on failure); what does not fit stays queued for the next call.
    bool (*convert)(Mp3Feed* feed, const uint8_t* block, uint32_t block_bytes, uint8_t* out, uint32_t capacity,
                    uint32_t* used, std::string& error);
    // Undoes prepare.
    bool (*unprepare)(Mp3Feed* feed, std::string& error);
    // Frees the stream.
    bool (*close)(Mp3Feed* feed, std::string& error);
    // The number of sample frames the whole image decodes to, at its own rate
    // when that rate is 44100 Hz (the output rate). An Info frame that claims
    // more frames than the image can hold is passed over, here and in the
    // decoder stream opened next.
    bool (*count_samples)(const uint8_t* data, uint32_t size, uint64_t* frames, std::string& error);
};

// The decoder of the platform the build is for, which the default music
// services decode with.
const Mp3DecoderOps& platform_mp3_decoder();
// Windows only: the system decoder's filterbank delay in samples, measured
// on its first use in the run, by which that decoder's trim cuts the song;
// 529 when it cannot be measured. *measured (when given) says whether it was.
uint32_t acm_decoder_delay(int* measured = nullptr);
