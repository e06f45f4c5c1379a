// MPEG audio frames as bytes: the frame header, the Xing/Info frame that
// heads a stream with its LAME extension (encoder delay and padding), and the
// gapless span of a stream: which of a decoder's output frames are the song.
// Plain C++, shared by the player's probe and by the decoders that do not
// trim the song themselves.
#pragma once
#include <cstdint>

struct Mp3FrameHeader {
    int version = 0;           // 0: MPEG 1, 1: MPEG 2, 2: MPEG 2.5
    int layer = 0;             // 1, 2, 3
    uint32_t rate = 0;         // samples per second
    int mono = 0;
    int crc = 0;               // a 16-bit check follows the header
    uint32_t bytes = 0;        // the whole frame, header included
    uint32_t samples = 0;      // samples per channel the frame decodes to
    uint32_t side_bytes = 0;   // layer III side information after the header (and check)
};

// 1 when the 4 bytes at p are a frame header with a bit rate (free format is
// not taken), a sample rate and an emphasis that exist.
int mp3_frame_header(const uint8_t* p, Mp3FrameHeader* header);

// A decoder's filterbank delays its output by this many samples behind the
// encoder's input: the standard's synthesis filterbank, 528 samples, and one
// more as libmpg123 counts it. A LAME tag's delay comes on top of it.
constexpr uint32_t mp3_decoder_delay = 529;

struct Mp3InfoTag {
    int present = 0;          // the frame is a Xing or Info frame, which carries no sound
    int has_frames = 0;       // it counts the stream's frames
    uint32_t frames = 0;      // the frames after it, when it counts them
    int has_lame = 0;         // a LAME extension follows (its encoder string is not blank)
    uint32_t delay = 0;       // encoder delay, samples (0 without the extension)
    uint32_t padding = 0;     // encoder padding at the end, samples (0 without it)
};

// Reads the Xing/Info tag of the frame at data (size bytes from the frame's
// header on, at least the frame). 1 when the frame is such a frame; 0 when it
// is an ordinary frame or no frame at all (*tag then says not present).
int mp3_info_tag(const uint8_t* data, uint32_t size, Mp3InfoTag* tag);

// What a gapless decode of a stream keeps of a raw one. The raw decode is
// what a decoder gives for the stream's audio frames when it is not handed
// the Info frame: every frame's samples, the filterbank delay included, and
// no trim.
struct Mp3Gapless {
    Mp3InfoTag tag;
    uint32_t info_frame_bytes = 0;  // bytes of the Info frame at the start, not to be decoded (0: none)
    uint32_t lead_silence = 0;      // silent frames a forged Info frame stands for (decoded as audio)
    uint64_t audio_frames = 0;      // MPEG frames after the Info frame
    uint64_t raw_samples = 0;       // their samples, at the stream's own rate
    uint64_t skip = 0;              // samples of the raw decode (after the lead silence) dropped at the start
    uint64_t keep = 0;              // samples kept after them: the song's length
    int has_length = 1;             // 0: the tag's delay and padding leave less than nothing
};

// The gapless span of the stream whose first frame is at data[0] (after any
// ID3v2 tag and junk), as libmpg123's gapless decode gives it:
// - a LAME tag's delay and padding are trimmed, the delay together with the
//   decoder's filterbank delay, so the song starts at its first sample;
// - an Info frame that counts frames but has no LAME extension (or a blank
//   one) trims the filterbank delay alone;
// - without an Info frame, or one that does not count frames, nothing is trimmed;
// - an Info frame that claims more frames than the image could hold is forged
//   and decodes as the silent frame it also is, with no trim;
// - a frame count that reaches past the frames the image holds ends the
//   song where the frames end;
// - a padding that reaches before the start, or a delay past the end, leave
//   the song without a length (has_length 0), as libmpg123 counts it.
// 1 when data holds at least one frame.
int mp3_gapless_span(const uint8_t* data, uint32_t size, Mp3Gapless* span);
