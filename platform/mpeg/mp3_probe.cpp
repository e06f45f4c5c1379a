#include "platform/mpeg/mp3_probe.h"

#include "platform/mpeg/mp3_frames.h"

#include <cstring>

uint64_t id3v2_tag_bytes(const uint8_t* header)
{
    const uint8_t* h = header;
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF || (h[6] | h[7] | h[8] | h[9]) >= 0x80)
        return 0;
    const uint32_t body = (static_cast<uint32_t>(h[6]) << 21) | (static_cast<uint32_t>(h[7]) << 14) |
                          (static_cast<uint32_t>(h[8]) << 7) | h[9];
    return id3v2_header_bytes + static_cast<uint64_t>(body) + ((h[5] & 0x10) ? 10 : 0);
}

namespace {

int same_stream(const Mp3FrameHeader& a, const Mp3FrameHeader& b)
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

int confirmed(const uint8_t* data, uint32_t size, uint32_t pos, Mp3FrameHeader* first)
{
    if (!mp3_frame_header(data + pos, first))
        return 0;
    Mp3FrameHeader h = *first;
    uint32_t at = pos;
    for (int n = 1;; ++n) {
        uint64_t next = static_cast<uint64_t>(at) + h.bytes;
        if (n >= confirm_frames)
            return 1;
        if (next >= size) // the run reaches the end, perhaps inside a truncated frame
            return n >= 2 || next == size;
        if (next + 4 > size || tag_at(data, size, static_cast<uint32_t>(next)))
            return n >= 2 || tag_at(data, size, static_cast<uint32_t>(next));
        Mp3FrameHeader following;
        if (!mp3_frame_header(data + next, &following) || !same_stream(*first, following))
            return 0;
        at = static_cast<uint32_t>(next);
        h = following;
    }
}

uint32_t skip_id3v2(const uint8_t* data, uint32_t size)
{
    uint32_t pos = 0;
    while (pos + id3v2_header_bytes <= size) {
        const uint64_t tag = id3v2_tag_bytes(data + pos);
        if (tag == 0)
            break;
        if (pos + tag > size)
            return size;
        pos = static_cast<uint32_t>(pos + tag);
    }
    return pos;
}

// The encoder delay and padding, as far as a decoder takes them: those of a
// forged Info frame, or a delay and padding that leave less than nothing of
// the song, are reported as none.
void read_gapless(const uint8_t* data, uint32_t size, Mp3Probe* probe)
{
    Mp3Gapless span;
    if (!mp3_gapless_span(data, size, &span))
        return;
    probe->info_frame = span.tag.present;
    probe->lame_tag = span.tag.has_lame;
    if (span.tag.has_frames && span.tag.frames > 0 && span.has_length) {
        probe->encoder_delay = span.tag.delay;
        probe->encoder_padding = span.tag.padding;
    }
    probe->song_samples = span.keep;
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
        Mp3FrameHeader h;
        if (!confirmed(data, size, pos, &h))
            continue;
        probe->is_audio = 1;
        probe->format_tag = h.layer == 3 ? format_mpeg_layer3 : format_mpeg;
        probe->sample_rate = h.rate;
        probe->channels = h.mono ? 1 : 2;
        probe->first_frame = pos;
        read_gapless(data + pos, size - pos, probe);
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
