// The header of a canonical PCM WAV file, for the sound we hand to encoders.
#pragma once
#include <array>
#include <cstdint>

// The 44 bytes before data_bytes of 16-bit little-endian samples, interleaved
// over channels, at rate samples a second.
std::array<uint8_t, 44> wav_header(uint32_t data_bytes, uint32_t rate, uint16_t channels);
