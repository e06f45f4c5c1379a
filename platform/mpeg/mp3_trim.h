// Gapless playback over a decoder that does not trim: a decoder stream that
// plays every frame it is given, filterbank delay and encoder padding
// included (the system's MP3 decoder on Windows), gives the same samples as
// libmpg123's gapless decode once its input and output pass through here.
//
// Input: the player's blocks hold the whole file image. The bytes before the
// stream that was counted (an ID3v2 tag, junk) and the Info frame are not
// handed to the decoder, so whatever a decoder would make of them (wine's
// plays the Info frame as 1152 silent samples; another might skip it, or take
// a false sync in a tag for a frame) cannot shift the song.
// Output: of the raw decode, the encoder delay and the filterbank delay are
// dropped at the start and the encoder padding at the end (mp3_gapless_span).
//
// The one thing left to know about the decoder is its filterbank delay,
// 529 samples for a decoder of the standard's synthesis filterbank; the plan
// takes the decoder's own (mp3_delay.h measures it), and the cut moves with
// it, so a decoder with another delay gives the same samples.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Mp3TrimPlan {
    int known = 0;                    // a count was made; without one nothing is trimmed
    int has_length = 0;               // the count gives the song a length (mp3_gapless_span)
    std::vector<uint8_t> head;        // the counted stream's first bytes, to find it in the blocks
    uint32_t info_frame_bytes = 0;    // bytes from there on that are not decoded
    uint64_t lead_silence_bytes = 0;  // silence in front of the decoder's output
    uint64_t skip_bytes = 0;          // output dropped at the start
    uint64_t keep_bytes = 0;          // output kept after it: the song
};

// The plan for the stream whose first frame is at data[0], for a decoder
// whose output is 16-bit stereo at out_rate and whose filterbank delay is
// decoder_delay samples (at the stream's rate). *frames receives the song's
// length in output frames, as count_samples gives it. known is 0 (and
// *frames 0) when data holds no frame.
Mp3TrimPlan mp3_trim_plan(const uint8_t* data, uint32_t size, uint32_t out_rate, uint32_t decoder_delay,
                          uint64_t* frames);

// One decoder stream's trim, from its start to its end.
struct Mp3Trim {
    Mp3TrimPlan plan;
    std::vector<uint8_t> held;   // input that may still be the start of the stream
    int located = 0;             // the stream's start has been met
    uint32_t info_left = 0;      // Info frame bytes still to leave out
    uint64_t seen = 0;           // raw output bytes so far, the lead silence included
    std::vector<uint8_t> ready;  // trimmed output not yet taken
    size_t ready_from = 0;
};

void mp3_trim_start(Mp3Trim* trim, const Mp3TrimPlan& plan);
// The bytes of a block that the decoder is to be given, appended to *decode.
void mp3_trim_input(Mp3Trim* trim, const uint8_t* block, uint32_t bytes, std::vector<uint8_t>* decode);
// The decoder's output for what it was given.
void mp3_trim_output(Mp3Trim* trim, const uint8_t* pcm, uint32_t bytes);
// Moves at most capacity bytes of the trimmed output to out; the rest waits.
uint32_t mp3_trim_take(Mp3Trim* trim, uint8_t* out, uint32_t capacity);

// One block through the trim: its bytes for the decoder go to decode, which
// hands them to the decoder and passes all the output to mp3_trim_output
// (false, with a reason in error, when the decoder fails); then at most
// capacity trimmed bytes go to out (*used of them), whether decode failed or
// not. Returns what decode returned (true when it was not needed).
using Mp3RawDecode = bool (*)(void* decoder, Mp3Trim* trim, const uint8_t* bytes, uint32_t count,
                              std::string& error);
bool mp3_trim_convert(Mp3Trim* trim, const uint8_t* block, uint32_t bytes, uint8_t* out, uint32_t capacity,
                      uint32_t* used, Mp3RawDecode decode, void* decoder, std::string& error);
