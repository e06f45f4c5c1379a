/*
 * Makes a video file by feeding raw frames to an ffmpeg child process. video_export_begin writes
 * the sound to a temporary WAV file, starts ffmpeg on it and marks the export active;
 * video_export_frame then pushes pictures down the pipe until video_export_end or
 * video_export_abort closes the run. They share one static state, so there is one export at a
 * time. A failed frame ends the export by itself: a later end reports that none is running, and a
 * later abort does nothing.
 */
#include "app/video_export.h"

#include "app/containers.h"
#include "app/options.h"
#include "demo/constants.h"
#include "platform/child_process.h"
#include "platform/platform_error.h"
#include "platform/wav_header.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

static struct {
    ChildProcessPipe ffmpeg;
    std::string output_path;
    // Empty while there is no temporary WAV file to remove.
    std::string audio_path;
    std::size_t frame_bytes = 0;
    bool active = false;
} state;

// The codecs and muxer flags of path's row in the container table; a chunk
// (exact_sound) takes the row's chunk sound and no muxer flags, since only
// the join's file is played.
static std::vector<std::string> codec_args(const std::string& path, const VideoFormat& format)
{
    const Container* row = find_container(path);
    // With no codec arguments ffmpeg picks its own from the output name.
    if (!row)
        return {};
    // A row without a lossless entry falls back to its ordinary picture codec, with no error.
    std::vector<std::string> args = container_args(format.lossless && *row->lossless ? row->lossless : row->picture);
    for (auto& a : container_args(format.exact_sound && *row->chunk_sound ? row->chunk_sound : row->sound))
        args.push_back(a);
    if (!format.exact_sound)
        for (auto& a : container_args(row->muxer_flags))
            args.push_back(a);
    return args;
}

static int write_wav(const std::string& path, const int16_t* pcm, std::size_t frames, std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write the sound track " + path + ": " + std::strerror(errno);
        return 0;
    }
    // A stereo frame is two 16-bit samples, 4 bytes: 48000 frames make 192000 bytes of data.
    const auto header = wav_header(static_cast<uint32_t>(frames * 4), sample_rate, 2);
    std::fwrite(header.data(), 1, header.size(), f);
    // Samples are little-endian on every machine this runs on.
    if (frames > 0 && std::fwrite(pcm, 4, frames, f) != frames) {
        std::fclose(f);
        error = "cannot write the sound track " + path + ": " + std::strerror(errno);
        return 0;
    }
    // Buffered samples may reach the disk only at the close, so a full disk can first show here.
    if (std::fclose(f) != 0) {
        error = "cannot write the sound track " + path + ": " + std::strerror(errno);
        return 0;
    }
    return 1;
}

static void remove_files(bool output_too)
{
    if (!state.audio_path.empty())
        std::remove(state.audio_path.c_str());
    state.audio_path.clear();
    // Only a partial file of ours goes: never a device, a pipe or what a link points at.
    struct stat info;
    if (output_too && !state.output_path.empty() && lstat(state.output_path.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode))
        std::remove(state.output_path.c_str());
}

int video_export_begin(const std::string& path, const VideoFormat& format, const int16_t* pcm,
                       std::size_t pcm_frames, std::string& error)
{
    // Asked before path is opened, so a missing ffmpeg leaves an existing file there untouched.
    if (child_find_program("ffmpeg").empty()) {
        error = "ffmpeg not found: video export needs it (Debian package ffmpeg)";
        return 0;
    }
    // This creates the file or empties the one already there.
    std::FILE* probe = std::fopen(path.c_str(), "wb");
    if (!probe) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return 0;
    }
    std::fclose(probe);
    // From here on each failure return goes through remove_files, which needs output_path set.
    state = {};
    state.output_path = path;

    std::string temp = std::filesystem::temp_directory_path().string() + "/intro_soundtrack_XXXXXX";
    // mkstemp fills in the X's in place and creates the file; write_wav reopens it by name.
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        remove_files(true);
        return 0;
    }
    close(fd);
    state.audio_path = temp;
    if (!write_wav(state.audio_path, pcm, pcm_frames, error)) {
        remove_files(true);
        return 0;
    }

    char size[32], rate[32];
    std::snprintf(size, sizeof size, "%dx%d", format.width, format.height);
    // 17 significant digits carry a double through text unchanged; 60.0 becomes "60".
    std::snprintf(rate, sizeof rate, "%.17g", format.fps);
    // "file:" keeps a path that starts with '-' or names a protocol from being
    // read as anything but a file.
    // -xerror: without it ffmpeg 5 exits with 0 after a failed write (a full disk).
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-xerror", "-y",
                                  "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size,
                                  "-framerate", rate, "-i", "pipe:0",
                                  "-i", "file:" + state.audio_path,
                                  "-map", "0:v:0", "-map", "1:a:0"};
    // ffmpeg applies options to the next file named, so these stand after both inputs and before
    // the output.
    for (const auto& a : codec_args(path, format))
        argv.push_back(a);
    argv.push_back("file:" + path);
    if (!child_start(argv, ChildPipe::to_stdin, false, state.ffmpeg)) {
        error = platform_error();
        remove_files(true);
        return 0;
    }
    // Widened before multiplying, so the product is not computed in int: 1280x720 gives 2764800
    // bytes.
    state.frame_bytes = static_cast<std::size_t>(format.width) * format.height * 3;
    state.active = true;
    return 1;
}

int video_export_frame(const unsigned char* rgb, std::string& error)
{
    if (!state.active) {
        error = "no video export is running";
        return 0;
    }
    if (child_write(state.ffmpeg, rgb, state.frame_bytes))
        return 1;
    child_finish(state.ffmpeg);
    error = std::string("ffmpeg stopped taking frames: it ") + platform_error();
    state.active = false;
    remove_files(true);
    return 0;
}

int video_export_end(std::string& error)
{
    if (!state.active) {
        error = "no video export is running";
        return 0;
    }
    state.active = false;
    int ok = child_finish(state.ffmpeg);
    if (!ok)
        error = "ffmpeg could not finish " + state.output_path + ": it " + platform_error();
    // Only after child_finish, since ffmpeg reads the WAV while it runs; on success the video
    // stays.
    remove_files(!ok);
    return ok;
}

int video_export_child_pid()
{
    return state.active ? static_cast<int>(state.ffmpeg.pid) : -1;
}

void video_export_abort()
{
    if (!state.active)
        return;
    state.active = false;
    // Killed first, so that child_finish does not wait for a whole encode. A pid of 0 or less
    // would make kill signal a group of processes.
    if (state.ffmpeg.pid > 0)
        kill(state.ffmpeg.pid, SIGKILL);
    child_finish(state.ffmpeg);
    remove_files(true);
}
