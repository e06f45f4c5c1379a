// What a chunk of a video export was made from, written into the part as
// container metadata and printed by --chunk-plan, so that tools/export.sh
// joins only parts that were made with the options it was given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Options;

// The metadata key the record goes under.
constexpr const char* part_record_key = "intro_part";

// The song as the sound is made from it: its decoded length in samples and a
// 64-bit FNV-1a hash of its decoded 16-bit stereo samples, "SAMPLES:HASH".
std::string song_identity(const std::uint8_t* pcm, std::size_t bytes, std::int64_t samples);

// The fragment program and the tracks of a --live folder, each as the FNV-1a
// hash of its file's bytes ("program=HASH tracks=HASH"); with no folder,
// "program=built-in tracks=built-in". False with error when a file cannot be
// read.
bool live_identity(const std::string& dir, std::string& identity, std::string& error);

// The record of chunk K of N: blank-separated KEY=VALUE words, no value
// holding a blank, in a fixed order: size, scale, fps, span (the resolved
// from and to in seconds), lossless, chunk, pose, song, program, tracks.
// Numbers are written so that they read back as the same value.
std::string part_record_text(const Options& options, double from_seconds, double to_seconds, int chunk,
                             const std::string& song, const std::string& live);
