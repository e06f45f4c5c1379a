// Video export through an ffmpeg process: raw RGB frames on its standard
// input, the song's PCM for the same span as the sound track.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Checks that path can be written, writes the sound track to a temporary WAV
// file and starts ffmpeg. pcm holds pcm_frames interleaved 16-bit stereo
// frames at sample_rate (may be null when pcm_frames is 0). 1 on success, 0
// with error filled (ffmpeg missing, path not writable).
int video_export_begin(const std::string& path, int width, int height, double fps, const int16_t* pcm,
                       std::size_t pcm_frames, std::string& error);
// One frame, width * height * 3 bytes, RGB, top row first. 0 with error
// filled when ffmpeg stopped taking frames.
int video_export_frame(const unsigned char* rgb, std::string& error);
// Waits for ffmpeg to finish the file. 0 with error filled when it failed;
// the partial file is removed then, so no short video is left behind.
int video_export_end(std::string& error);
// Stops ffmpeg and removes the partial file (after an error elsewhere).
void video_export_abort();

// The running ffmpeg's process id, -1 when none runs (for tests).
int video_export_child_pid();
