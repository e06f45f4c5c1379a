#include "platform/mpeg/mp3_frames.h"

#include <cstring>

static const uint16_t bitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG 1 layer 1
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG 1 layer 2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG 1 layer 3
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG 2/2.5 layer 1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},         // MPEG 2/2.5 layers 2, 3
};
static const uint32_t rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// The smallest frame there is: a 4-byte header and 9 bytes of side information.
static const uint32_t smallest_frame_bytes = 13;

int mp3_frame_header(const uint8_t* p, Mp3FrameHeader* h)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return 0;
    int version_bits = (p[1] >> 3) & 3;
    int layer_bits = (p[1] >> 1) & 3;
    int bitrate_index = p[2] >> 4;
    int rate_index = (p[2] >> 2) & 3;
    if (version_bits == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 ||
        (p[3] & 3) == 2)
        return 0;
    *h = Mp3FrameHeader{};
    h->version = version_bits == 3 ? 0 : version_bits == 2 ? 1 : 2;
    h->layer = 4 - layer_bits;
    h->rate = rates[h->version][rate_index];
    h->mono = (p[3] >> 6) == 3;
    h->crc = (p[1] & 1) == 0;
    int table = h->version == 0 ? h->layer - 1 : (h->layer == 1 ? 3 : 4);
    uint32_t bitrate = bitrates[table][bitrate_index] * 1000u;
    uint32_t padding = (p[2] >> 1) & 1;
    if (h->layer == 1)
        h->bytes = (12 * bitrate / h->rate + padding) * 4;
    else if (h->layer == 3 && h->version != 0)
        h->bytes = 72 * bitrate / h->rate + padding;
    else
        h->bytes = 144 * bitrate / h->rate + padding;
    h->samples = h->layer == 1 ? 384 : (h->layer == 3 && h->version != 0) ? 576 : 1152;
    if (h->layer == 3)
        h->side_bytes = h->version == 0 ? (h->mono ? 17 : 32) : (h->mono ? 9 : 17);
    return 1;
}

static uint32_t big_endian_32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int mp3_info_tag(const uint8_t* data, uint32_t size, Mp3InfoTag* tag)
{
    *tag = Mp3InfoTag{};
    Mp3FrameHeader h;
    if (size < 4 || !mp3_frame_header(data, &h) || h.layer != 3)
        return 0;
    // The tag stands where the frame's sound data would begin, behind side
    // information that is all zero: a frame with sound there is no tag.
    uint32_t at = 4 + (h.crc ? 2 : 0) + h.side_bytes;
    uint32_t end = h.bytes < size ? h.bytes : size;
    if (at + 8 > end)
        return 0;
    for (uint32_t i = 4 + (h.crc ? 2 : 0); i < at; ++i)
        if (data[i] != 0)
            return 0;
    if (std::memcmp(data + at, "Xing", 4) != 0 && std::memcmp(data + at, "Info", 4) != 0)
        return 0;
    tag->present = 1;
    uint32_t flags = big_endian_32(data + at + 4);
    uint32_t field = at + 8;
    // Each field is there only when its flag says so, and only as far as the frame reaches.
    if (flags & 1) {
        if (field + 4 > end)
            return 1;
        tag->has_frames = 1;
        tag->frames = big_endian_32(data + field);
        field += 4;
    }
    if (flags & 2)
        field += 4; // the stream's bytes
    if (flags & 4)
        field += 100; // the seek table
    if (flags & 8)
        field += 4; // the quality
    // The LAME extension: a 9-byte encoder string, then at 21 bytes on the
    // delay and the padding as two 12-bit numbers. A blank string (its first
    // byte zero) means no extension, as the decoders read it.
    if (field + 24 > end || data[field] == 0)
        return 1;
    tag->has_lame = 1;
    const uint8_t* p = data + field + 21;
    tag->delay = (uint32_t{p[0]} << 4) | (p[1] >> 4);
    tag->padding = ((uint32_t{p[1]} & 0x0F) << 8) | p[2];
    return 1;
}

static int same_stream(const Mp3FrameHeader& a, const Mp3FrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate;
}

// The next frame of the stream at or after pos: a header like first's that
// is followed by another one, or that ends the image exactly. size when none.
static uint32_t resync(const uint8_t* data, uint32_t size, uint32_t pos, const Mp3FrameHeader& first)
{
    for (; pos + 4 <= size; ++pos) {
        Mp3FrameHeader h;
        if (data[pos] != 0xFF || !mp3_frame_header(data + pos, &h) || !same_stream(first, h))
            continue;
        uint64_t next = static_cast<uint64_t>(pos) + h.bytes;
        Mp3FrameHeader after;
        if (next == size || (next + 4 <= size && mp3_frame_header(data + next, &after) && same_stream(first, after)))
            return pos;
    }
    return size;
}

int mp3_gapless_span(const uint8_t* data, uint32_t size, Mp3Gapless* span)
{
    *span = Mp3Gapless{};
    Mp3FrameHeader first;
    if (!data || size < 4 || !mp3_frame_header(data, &first))
        return 0;
    uint32_t pos = 0;
    if (mp3_info_tag(data, size, &span->tag)) {
        span->info_frame_bytes = first.bytes < size ? first.bytes : size;
        pos = span->info_frame_bytes;
        // No true tag counts more frames than the image could hold; a decoder
        // takes such a frame for the silent audio frame it also is.
        if (span->tag.has_frames && span->tag.frames > size / smallest_frame_bytes + 1) {
            span->lead_silence = first.samples;
            span->tag = Mp3InfoTag{};
            span->tag.present = 1;
        }
    }
    // Whole frames only: a frame cut off by the end of the image is not decoded.
    while (pos + 4 <= size) {
        Mp3FrameHeader h;
        if (mp3_frame_header(data + pos, &h) && same_stream(first, h)) {
            if (static_cast<uint64_t>(pos) + h.bytes > size)
                break;
            ++span->audio_frames;
            span->raw_samples += h.samples;
            pos += h.bytes;
            continue;
        }
        pos = resync(data, size, pos + 1, first);
    }
    span->raw_samples += span->lead_silence;
    const Mp3InfoTag& tag = span->tag;
    if (tag.has_frames && tag.frames > 0 && !span->lead_silence) {
        span->skip = uint64_t{tag.delay} + mp3_decoder_delay;
        uint64_t end = uint64_t{tag.frames} * first.samples + mp3_decoder_delay;
        // A padding that leaves no end, or a delay past the end: the tag
        // leaves less than nothing, and libmpg123 gives no length for it.
        if (end <= tag.padding) {
            span->has_length = 0;
            end = tag.padding;
        }
        end -= tag.padding;
        if (end > span->raw_samples)
            end = span->raw_samples;
        if (span->skip > end)
            span->has_length = 0;
        span->keep = end > span->skip && span->has_length ? end - span->skip : 0;
    } else {
        span->keep = span->raw_samples;
    }
    return 1;
}
