// Test support: what ffmpeg decodes from an exported file, and the MP4 edit
// list that says how much of the sound plays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The first audio stream decoded to 16-bit stereo at 44100 Hz, interleaved.
// Empty when ffmpeg fails.
std::vector<int16_t> decode_sound(const std::string& path);
// ffmpeg's framemd5 of the first video stream decoded to RGB: one line a
// frame, the checksum last; empty when ffmpeg fails.
std::vector<std::string> frame_md5s(const std::string& path);
// The same for a folder of PNG frames (frame_000000.png, ...).
std::vector<std::string> png_frame_md5s(const std::string& dir);
// The same for a file of raw RGB frames of this size.
std::vector<std::string> raw_frame_md5s(const std::string& path, int width, int height);
// The number of video frames ffprobe counts; -1 when it fails.
int count_video_frames(const std::string& path);

// The edit of an MP4's sound track: the samples skipped at its start (the
// encoder's priming) and the samples that play, in the track's time scale.
struct SoundEdit {
    int64_t media_time = -1;
    int64_t duration = -1;   // converted from the movie's time scale
    int64_t movie_timescale = 0;
    int64_t track_timescale = 0;
};
// Reads the first edit of the sound track; media_time -1 when there is none.
SoundEdit mp4_sound_edit(const std::string& path);

// The types of an MP4's top-level boxes in file order ("ftyp", "moov", ...).
std::vector<std::string> mp4_top_level_boxes(const std::string& path);

// Signal-to-noise ratio in dB of got against want over their common length
// (both interleaved); +inf when they are equal.
double snr_db(const std::vector<int16_t>& want, const std::vector<int16_t>& got);
