// Music files made at test time with sox, lame and ffmpeg, and the reference
// decode of the mpg123 command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Runs a shell command line; true when it exits with 0.
bool run_shell(const std::string& command);
// The whole file as bytes (empty when missing).
std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A test signal: two tones and a sweep, seconds long, as a WAV file.
bool make_wav(const std::string& path, double seconds, int rate, int channels);
// Encodes wav to mp3 with lame and these options.
bool lame_encode(const std::string& wav, const std::string& mp3, const std::string& options);
// An ID3v2.4 tag with a picture of picture_bytes, a footer, and the
// unsynchronisation flag with its 0xFF 0x00 escapes; padding adds zero bytes.
std::vector<uint8_t> id3v2_tag(size_t picture_bytes, size_t padding);
// An ID3v1 tag and an APEv2 tag with one item.
std::vector<uint8_t> id3v1_tag();
std::vector<uint8_t> ape_tag();
// What `mpg123` decodes the file to: 16-bit stereo at 44100 Hz, gapless.
std::vector<uint8_t> mpg123_reference(const std::string& mp3);
