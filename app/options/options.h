// The command line. With no arguments the presentation runs fullscreen at
// 1280x720 with a display-mode change.
#pragma once
#include "demo/constants.h"

#include <string>

// The frame rates --fps and --target-fps take. They keep every count that
// follows from a span small: at the lowest rate one frame lasts 100 s.
constexpr double lowest_frame_rate = 0.01;
constexpr double highest_frame_rate = 1000.0;

enum class RunMode { fullscreen, window, capture, help, containers };

enum class CaptureKind { png_frames, video };

struct Options {
    RunMode mode = RunMode::fullscreen;
    std::string capture_path;  // --capture: a directory for PNG frames, or a video file
    CaptureKind capture_kind = CaptureKind::png_frames;  // video for .mp4, .mkv, .webm
    std::string music_path = "Kalvatorppa_05.mp3";  // --music
    bool music_given = false;
    double start_seconds = 0.0; // --start, for the window and fullscreen runs
    double scale = 1.0;         // --scale: render resolution factor, (0, 1]
    bool scale_auto = false;    // --scale auto: the factor follows the frame rate
    double target_fps = 30.0;   // --target-fps, the rate --scale auto holds
    double from_seconds = 0.0; // --from
    double to_seconds = 0.0;   // --to, meaningful when has_to
    bool has_to = false;
    double fps = 60.0;         // --fps
    int width = screen_width;  // --size WxH: the capture's picture
    int height = screen_height;
    bool lossless = false;     // --lossless: FFV1 and FLAC in .mkv
    int chunk = 1;             // --chunk K/N: the K-th of N consecutive frame ranges
    int chunks = 1;
    bool chunked = false;      // --chunk given: the output is OUT.partK
    bool chunk_plan = false;   // --chunk-plan N: print every chunk's frames and samples, render nothing
    bool has_pose = false;     // --eye and --target: start in free flight at this pose
    float eye[3] = {};
    float target[3] = {};
    std::string live_dir;      // --live DIR: the fragment program and the tracks from files, reloaded on change
};

// Fills options from argv. Returns true on success; false with a one-line
// message in error (no trailing newline) for an unknown option, a missing or
// bad value.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);

// True when the path names a video container that --capture exports to
// (.mp4, .mkv or .webm, any letter case).
bool is_video_path(const std::string& path);

// A time value: seconds ("65", "12.5") or bars ("b39", 144 BPM, 4 beats a
// bar). Returns true and the seconds, or false when the text is not a finite
// value >= 0.
bool parse_time_value(const char* text, double& seconds);

// OUT with ".partK" before its extension: out.mp4 -> out.part3.mp4.
std::string chunk_path(const std::string& path, int k);

// The way to a stand-in song where the source tree is at hand ("tools/run.sh,
// which makes a stand-in"); null for a build handed out alone (the Windows
// zip holds only the program and its README.txt).
const char* song_stand_in_way();

// The --help text, made from the option table: with_video false leaves out
// what only a video export takes, for a build that makes none.
std::string usage_text(bool with_video);
