#include "audio/mp3_probe.h"

#include <cstring>

namespace {

struct FrameHeader {
    int version;  // 0: MPEG 1, 1: MPEG 2, 2: MPEG 2.5
    int layer;    // 1, 2, 3
    uint32_t rate;
    int mono;
    uint32_t bytes;
};

const uint16_t bitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG 1 layer 1
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG 1 layer 2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG 1 layer 3
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG 2/2.5 layer 1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},         // MPEG 2/2.5 layers 2, 3
};
const uint32_t rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Free-format frames (bitrate index 0) carry no length and are not accepted.
int parse_header(const uint8_t* p, FrameHeader* h)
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
    h->version = version_bits == 3 ? 0 : version_bits == 2 ? 1 : 2;
    h->layer = 4 - layer_bits;
    h->rate = rates[h->version][rate_index];
    h->mono = (p[3] >> 6) == 3;
    int table = h->version == 0 ? h->layer - 1 : (h->layer == 1 ? 3 : 4);
    uint32_t bitrate = bitrates[table][bitrate_index] * 1000u;
    uint32_t padding = (p[2] >> 1) & 1;
    if (h->layer == 1)
        h->bytes = (12 * bitrate / h->rate + padding) * 4;
    else if (h->layer == 3 && h->version != 0)
        h->bytes = 72 * bitrate / h->rate + padding;
    else
        h->bytes = 144 * bitrate / h->rate + padding;
    return 1;
}

int same_stream(const FrameHeader& a, const FrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate && a.mono == b.mono;
}

int tag_at(const uint8_t* data, uint32_t size, uint32_t pos)
{
    auto starts = [&](const char* magic) {
        size_t n = std::strlen(magic);
        return pos + n <= size && std::memcmp(data + pos, magic, n) == 0;
    };
    return starts("TAG") || starts("APETAGEX") || starts("ID3") || starts("3DI") || starts("LYRICSBEGIN");
}

// Frames needed in a row before a sync word is believed; fewer will do when
// the run ends cleanly at the end of the image or at a tag.
const int confirm_frames = 4;

int confirmed(const uint8_t* data, uint32_t size, uint32_t pos, FrameHeader* first)
{
    if (!parse_header(data + pos, first))
        return 0;
    FrameHeader h = *first;
    uint32_t at = pos;
    for (int n = 1;; ++n) {
        uint64_t next = static_cast<uint64_t>(at) + h.bytes;
        if (n >= confirm_frames)
            return 1;
        if (next >= size) // the run reaches the end, perhaps inside a truncated frame
            return n >= 2 || next == size;
        if (next + 4 > size || tag_at(data, size, static_cast<uint32_t>(next)))
            return n >= 2 || tag_at(data, size, static_cast<uint32_t>(next));
        FrameHeader following;
        if (!parse_header(data + next, &following) || !same_stream(*first, following))
            return 0;
        at = static_cast<uint32_t>(next);
        h = following;
    }
}

uint32_t skip_id3v2(const uint8_t* data, uint32_t size)
{
    uint32_t pos = 0;
    while (pos + 10 <= size && std::memcmp(data + pos, "ID3", 3) == 0 && data[pos + 3] != 0xFF &&
           data[pos + 4] != 0xFF && (data[pos + 6] | data[pos + 7] | data[pos + 8] | data[pos + 9]) < 0x80) {
        uint32_t body = (static_cast<uint32_t>(data[pos + 6]) << 21) | (static_cast<uint32_t>(data[pos + 7]) << 14) |
                        (static_cast<uint32_t>(data[pos + 8]) << 7) | data[pos + 9];
        uint64_t end = static_cast<uint64_t>(pos) + 10 + body + ((data[pos + 5] & 0x10) ? 10 : 0);
        if (end > size)
            return size;
        pos = static_cast<uint32_t>(end);
    }
    return pos;
}

} // namespace

int mp3_probe(const uint8_t* data, uint32_t size, Mp3Probe* probe)
{
    *probe = Mp3Probe{};
    if (!data || size < 4)
        return 0;
    for (uint32_t pos = skip_id3v2(data, size); pos + 4 <= size; ++pos) {
        if (data[pos] != 0xFF)
            continue;
        FrameHeader h;
        if (!confirmed(data, size, pos, &h))
            continue;
        probe->is_audio = 1;
        probe->format_tag = h.layer == 3 ? format_mpeg_layer3 : format_mpeg;
        probe->sample_rate = h.rate;
        probe->channels = h.mono ? 1 : 2;
        probe->first_frame = pos;
        return 1;
    }
    return 0;
}

uint64_t mp3_duration_units(uint64_t frames, uint32_t sample_rate)
{
    if (sample_rate == 0)
        return 0;
    // Rounded up: the truncations in the player then give the frames back.
    // Double rounding can still land a hair below, so step up until both hold.
    // Whole seconds and the rest apart, since 32-bit targets have no 128-bit
    // integer: the rest times 10^7 stays far below 2^64.
    const uint64_t whole = frames / sample_rate;
    const uint64_t rest = frames % sample_rate;
    uint64_t units = whole * 10000000u + (rest * 10000000u + sample_rate - 1) / sample_rate;
    for (int i = 0; i < 8; ++i) {
        double seconds = static_cast<double>(units) / 10000000.0;
        if (static_cast<uint64_t>(seconds * sample_rate) >= frames &&
            static_cast<uint64_t>(seconds * (4.0 * sample_rate)) >= 4 * frames)
            break;
        ++units;
    }
    return units;
}
