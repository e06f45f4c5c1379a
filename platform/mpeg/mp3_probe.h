// What the player needs to know about a file image before decoding it: is it
// an MPEG audio stream, which layer, rate and channel count, and how long.
#pragma once
#include <cstdint>

constexpr uint16_t format_mpeg_layer3 = 0x0055; // layer 3
constexpr uint16_t format_mpeg = 0x0050;        // layers 1 and 2

struct Mp3Probe {
    int is_audio = 0;          // the stream found is an audio stream
    uint16_t format_tag = 0;   // format_mpeg_layer3 or format_mpeg
    uint32_t sample_rate = 0;  // of the first frame
    uint16_t channels = 0;     // 1 or 2
    uint32_t first_frame = 0;  // byte offset of the first frame
    // From the Xing/Info frame that heads a stream and its LAME extension.
    int info_frame = 0;            // such a frame heads the stream (it holds no sound)
    int lame_tag = 0;              // it has a LAME extension
    uint32_t encoder_delay = 0;    // samples the encoder put before the song
    uint32_t encoder_padding = 0;  // samples it put after the song
    uint64_t song_samples = 0;     // the song's length at its own rate, trimmed of both
};

// An ID3v2 tag's header; the tag's whole length (header, body and footer)
// from it, or 0 when the bytes are no such header. A tag of any size is
// passed over by this length without its body being read.
constexpr uint32_t id3v2_header_bytes = 10;
uint64_t id3v2_tag_bytes(const uint8_t* header);

// Finds the first MPEG audio frame behind ID3v2 tags and junk, confirmed by
// the frames that follow it, and reads the encoder delay and padding of its
// Info frame. The delay and padding are 0 without a LAME extension, when the
// Info frame does not count the frames or counts more than the image can
// hold (forged), and when they leave less than nothing of the song (its
// length is then 0). 1 on success; 0
// when the image holds no MPEG audio stream.
int mp3_probe(const uint8_t* data, uint32_t size, Mp3Probe* probe);
// The duration in 100-ns units for frames sample frames at sample_rate, rounded
// up so that truncating duration / 1e7 * sample_rate gives frames back, and
// truncating 4 * sample_rate * duration / 1e7 gives 4 * frames.
uint64_t mp3_duration_units(uint64_t frames, uint32_t sample_rate);
