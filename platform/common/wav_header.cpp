/*
 * Builds the header front to back, each helper returning the position after what it wrote, with
 * numbers laid down byte by byte so the host's byte order does not matter.
 */
#include "platform/common/wav_header.h"

#include <cstring>

static uint8_t* put_le(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        *at++ = static_cast<uint8_t>(value >> (8 * i));
    return at;
}

static uint8_t* put_tag(uint8_t* at, const char* tag)
{
    std::memcpy(at, tag, 4);
    return at + 4;
}

std::array<uint8_t, 44> wav_header(uint32_t data_bytes, uint32_t rate, uint16_t channels)
{
    const uint32_t block = 2u * channels;
    std::array<uint8_t, 44> h{};
    uint8_t* at = put_tag(h.data(), "RIFF");
    // Counts what follows this field: the 44 header bytes less the first 8, plus the samples. 1000
    // data bytes give 1036.
    at = put_le(at, 36 + data_bytes, 4);
    at = put_tag(at, "WAVE");
    at = put_tag(at, "fmt ");
    at = put_le(at, 16, 4);
    at = put_le(at, 1, 2);  // PCM
    at = put_le(at, channels, 2);
    at = put_le(at, rate, 4);
    // Bytes a second: 44100 stereo frames of 4 bytes make 176400.
    at = put_le(at, rate * block, 4);
    at = put_le(at, block, 2);
    at = put_le(at, 16, 2);
    at = put_tag(at, "data");
    put_le(at, data_bytes, 4);
    return h;
}
