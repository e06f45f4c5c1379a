// Video export through an ffmpeg process: raw RGB frames on its standard
// input, the song's PCM for the same span as the sound track.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What goes into the file besides the container its extension names.
struct VideoFormat {
    int width = 0;
    int height = 0;
    double fps = 60.0;
    bool lossless = false;     // .mkv: FFV1, so that the frames decode to exactly the RGB given
    bool exact_sound = false;  // .mp4: ALAC in place of AAC, for parts joined later
};

// Codecs by container: .mp4 gets H.264 and AAC-LC at 256 kb/s, its priming cut
// by the edit list (ALAC with exact_sound); .mkv H.264 (FFV1 when lossless)
// and FLAC; .webm VP9 and Opus.
// Checks that path can be written, writes the sound track to a temporary WAV
// file and starts ffmpeg. pcm holds pcm_frames interleaved 16-bit stereo
// frames at sample_rate (may be null when pcm_frames is 0). 1 on success, 0
// with error filled (ffmpeg missing, path not writable).
int video_export_begin(const std::string& path, const VideoFormat& format, const int16_t* pcm,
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
