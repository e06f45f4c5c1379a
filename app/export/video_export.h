// Video export through an ffmpeg process: raw RGB frames on its standard
// input, the song's PCM for the same span through a second pipe, both handed
// over as ffmpeg takes them. The file appears under its name only when whole.
#pragma once
#include "app/options/video_capability.h"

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
    // Stereo frames of silence after the samples given: the part of a span
    // past the song's end, made as it is sent rather than held.
    std::uint64_t silence_frames = 0;
    // A chunk's record of what made it (part_record.h), kept in the file as
    // a metadata tag for the join to check; "" for none.
    std::string record;
};

// Codecs by container: .mp4 gets H.264 and AAC-LC at 256 kb/s, its priming cut
// by the edit list (ALAC with exact_sound); .mkv H.264 (FFV1 when lossless)
// and FLAC; .webm VP9 and Opus.
// path must be a regular file or absent. ffmpeg writes a temporary file
// beside it, "path.XXXXXX.partial"; path itself is not touched before
// video_export_end succeeds. pcm holds pcm_frames interleaved 16-bit stereo
// frames at sample_rate (may be null when pcm_frames is 0) and must stay valid
// until the export ends: a thread streams it, then the silence, to ffmpeg.
// Until the end, SIGINT, SIGTERM, SIGHUP and every other way out of the
// process (see exit_guard.h) end ffmpeg and remove the temporary file.
// False with error filled when it cannot start (ffmpeg missing, path not
// writable).
bool video_export_begin(const std::string& path, const VideoFormat& format, const int16_t* pcm,
                       std::size_t pcm_frames, std::string& error);
// One frame, width * height * 3 bytes, RGB, top row first. False with error
// filled when ffmpeg stopped taking frames; the temporary file is gone then.
bool video_export_frame(const unsigned char* rgb, std::string& error);
// Ends the picture, waits for the rest of the sound to go and for ffmpeg to
// finish, and renames the file to its name when ffmpeg exited with 0, took
// every frame and sample, and wrote a file that holds them all (counted with
// video_file_holds: an exit code alone is not proof of a whole video). False with error filled otherwise; the temporary
// file is removed then and an earlier file at path stays as it was.
bool video_export_end(std::string& error);
// The picture frames (packets of the first video stream, as ffprobe counts
// them) and the stereo sample frames its first sound stream decodes to at
// the song's rate. False with error when either cannot be read.
bool video_file_holds(const std::string& path, std::uint64_t& frames, std::uint64_t& samples, std::string& error);
// Stops ffmpeg and removes the temporary file (after an error elsewhere).
void video_export_abort();


// The running ffmpeg's process id, -1 when none runs (for tests).
int video_export_child_pid();
