/*
 * Renders a span of the presentation offscreen and writes it as numbered PNG files or as a video
 * with the song as its sound track. run_capture settles the span first, then brings up the GL
 * context, the intro and the render scale in that order, and loops over the frames. Each frame's
 * time comes from its index and not from the wall clock, so slow rendering changes how long the
 * capture takes but not what it shows. A failure gives exit code 1.
 */
#include "app/capture.h"

#include "app/video_export.h"
#include "audio/mp3player.h"
#include "audio/music.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "platform/offscreen_gl.h"
#include "platform/platform_error.h"
#include "platform/png_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const int capture_width = screen_width;
static const int capture_height = screen_height;
static const double samples_per_second = sample_rate;

// The one level of DIR that may be missing is made; anything else that keeps
// us from writing there is an error before any GL work.
static int prepare_directory(const std::string& path, std::string& error)
{
    // EEXIST also comes back when the path names a plain file, so it proves nothing on its own and
    // the stat check below has to follow.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create the capture directory " + path + ": " + std::strerror(errno);
        return 0;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "the capture path " + path + " is not a directory";
        return 0;
    }
    // Permission bits do not tell the whole story (a read-only mount, for instance), so a file is
    // really created and removed again.
    std::string probe = path + "/.intro_capture_probe";
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
        error = "cannot write into the capture directory " + path + ": " + std::strerror(errno);
        return 0;
    }
    std::fclose(f);
    std::remove(probe.c_str());
    return 1;
}

// Needs music_set_file to have run. The music is left initialised, so run_capture pairs this call
// with music_end on its way out.
static double song_end_seconds()
{
    // The timeline's own end, the end of the fade at bar 98, stands in for a
    // song that cannot be read.
    const double timeline_end = static_cast<double>(fade_end_samples) / samples_per_second;
    if (music_init() != result_ok) {
        std::fprintf(stderr, "intro: the music could not be read; capturing up to the end of the fade (%.3f s)\n",
                     timeline_end);
        return timeline_end;
    }
    int64_t length = music_get_length();
    if (length <= 0)
        return timeline_end;
    return static_cast<double>(length) / samples_per_second;
}

int capture_frame_count(double from_seconds, double to_seconds, double fps)
{
    // Rounded because truncation can lose a frame: 0.29 s at 100 fps comes out in doubles just
    // under 29. The end itself is not a frame, so 1 s to 3 s at 60 fps gives 120 frames, the last
    // at about 2.983 s.
    double n = std::round((to_seconds - from_seconds) * fps);
    // An empty span still yields one frame, so equal --from and --to capture a still.
    return n < 1.0 ? 1 : static_cast<int>(n);
}

int32_t capture_frame_position(double from_seconds, double fps, int k)
{
    // Computed afresh from k, so rounding errors do not add up over a long capture. At 44100
    // samples a second and 60 fps, frame 1 lies 735 samples after frame 0. The cast relies on
    // run_capture having refused spans past the 32-bit limit.
    return static_cast<int32_t>(std::llround((from_seconds + k / fps) * samples_per_second));
}

// The song's samples for the frames' span, silence past its end.
static std::vector<int16_t> sound_track(int32_t first_sample, int frames, double fps)
{
    // The length follows the frame count and not the requested end, so sound and picture stop
    // together after rounding. At 44100 samples a second, 90 frames at 60 fps need 66150 stereo
    // samples.
    const std::size_t count = static_cast<std::size_t>(std::llround(frames * samples_per_second / fps));
    std::vector<int16_t> pcm(count * 2, 0);
    const uint8_t* song = mp3_pcm_buffer();
    // A stereo sample takes 4 bytes, two channels of 16 bits. A null buffer counts as an empty
    // song and gives a silent track.
    const std::size_t song_frames = song ? mp3_pcm_buffer_size() / 4u : 0;
    const std::size_t first = static_cast<std::size_t>(first_sample);
    // The sizes are unsigned, so without this test a start past the song's end would make the
    // subtraction below wrap to a huge count.
    if (first < song_frames) {
        std::size_t take = song_frames - first < count ? song_frames - first : count;
        std::memcpy(pcm.data(), song + first * 4, take * 4);
    }
    return pcm;
}

int run_capture(const Options& options)
{
    std::string error;
    const bool video = options.capture_kind == CaptureKind::video;
    if (!video && !prepare_directory(options.capture_path, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return 1;
    }
    music_set_file(options.music_path.c_str());
    // A video takes the song's samples as its sound track, so the song is
    // read even when --to says where to stop.
    const bool read_music = !options.has_to || video;
    // The 0.0 is never used: the music goes unread only when --to is given, and then to_seconds
    // comes from the option.
    const double song_end = read_music ? song_end_seconds() : 0.0;
    const double to_seconds = options.has_to ? options.to_seconds : song_end;
    // parse_options already refuses --to before --from, so with parsed options this catches a
    // start beyond the default end.
    if (to_seconds < options.from_seconds) {
        std::fprintf(stderr, "intro: --from %.3f s lies beyond the end of the song (%.3f s)\n", options.from_seconds,
                     to_seconds);
        if (read_music)
            music_end();
        return 1;
    }
    // Positions are 32-bit sample counts: about 13.5 hours.
    const double last_seconds = 2147483647.0 / samples_per_second;
    if (to_seconds > last_seconds) {
        std::fprintf(stderr, "intro: --to %.3f s lies beyond the last position the clock can hold (%.3f s)\n",
                     to_seconds, last_seconds);
        if (read_music)
            music_end();
        return 1;
    }
    const int frames = capture_frame_count(options.from_seconds, to_seconds, options.fps);

    if (!offscreen_gl_init(capture_width, capture_height, OffscreenFormat::rgba8)) {
        std::fprintf(stderr, "intro: %s\n", platform_error());
        if (read_music)
            music_end();
        return 1;
    }
    if (!intro_init()) {
        std::fprintf(stderr, "intro: intro_init()!\n");
        offscreen_gl_end();
        if (read_music)
            music_end();
        return 1;
    }
    if (!render_scale_init(options.scale, capture_width, capture_height)) {
        offscreen_gl_end();
        if (read_music)
            music_end();
        return 1;
    }
    camera_init();
    camera_bind();

    std::vector<unsigned char> rgb(static_cast<std::size_t>(capture_width) * capture_height * 3);
    if (video) {
        // The sound starts at the position of frame 0, rounded by the same function, so the two
        // begin on the same sample.
        const int32_t first = capture_frame_position(options.from_seconds, options.fps, 0);
        std::vector<int16_t> pcm = sound_track(first, frames, options.fps);
        if (!video_export_begin(options.capture_path, capture_width, capture_height, options.fps, pcm.data(),
                                pcm.size() / 2, error)) {
            std::fprintf(stderr, "intro: %s\n", error.c_str());
            offscreen_gl_end();
            if (read_music)
                music_end();
            return 1;
        }
    }
    std::fprintf(stderr, "intro: capturing %d frame%s from %.3f s at %g fps (%s)\n", frames, frames == 1 ? "" : "s",
                 options.from_seconds, options.fps, offscreen_gl_backend());

    // The driver compiles the program on its first draw: one unsaved draw of
    // a single pixel keeps that start-up cost out of the frame times.
    offscreen_gl_viewport(1, 1);
    intro_do(capture_frame_position(options.from_seconds, options.fps, 0));
    offscreen_gl_finish();
    offscreen_gl_viewport(capture_width, capture_height);

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto last_report = start;
    int status = 0;
    for (int k = 0; k < frames; ++k) {
        render_scale_begin();
        intro_do(capture_frame_position(options.from_seconds, options.fps, k));
        render_scale_end();
        // Read back after render_scale_end, since the buffer is sized for the full capture
        // whatever the scale.
        offscreen_gl_read_rgb(rgb.data());
        if (video) {
            if (!video_export_frame(rgb.data(), error)) {
                // The leading newline leaves the progress line, which is redrawn in place with a
                // carriage return.
                std::fprintf(stderr, "\nintro: %s\n", error.c_str());
                status = 1;
                break;
            }
        } else {
            char name[32];
            // Zero padding keeps the names in frame order when sorted as text, up to frame 999999.
            std::snprintf(name, sizeof name, "/frame_%06d.png", k);
            if (!png_write_rgb((options.capture_path + name).c_str(), capture_width, capture_height, rgb.data())) {
                std::fprintf(stderr, "\nintro: %s\n", platform_error());
                status = 1;
                break;
            }
        }
        const auto now = clock::now();
        // The last frame reports regardless of the interval, so a full run ends on its final
        // count.
        if (now - last_report >= std::chrono::milliseconds(500) || k + 1 == frames) {
            last_report = now;
            double elapsed = std::chrono::duration<double>(now - start).count();
            double rate = (k + 1) / elapsed;
            // With 120 of 300 frames done in 60 s, the rate is 2 fps and 90 s are left.
            double left = (frames - k - 1) / rate;
            std::fprintf(stderr, "\rframe %d of %d, %.2f fps, %.0f s left   ", k + 1, frames, rate, left);
        }
    }
    // A failure to finish the file sets status as well, so the abort below covers it like a failed
    // frame.
    if (video && status == 0 && !video_export_end(error)) {
        std::fprintf(stderr, "\nintro: %s\n", error.c_str());
        status = 1;
    }
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    if (status == 0) {
        std::fprintf(stderr, "\ncaptured %d frames in %.2f s (%.1f ms/frame)\n", frames, seconds,
                     seconds * 1000.0 / frames);
    }
    if (video && status != 0)
        video_export_abort();
    offscreen_gl_end();
    if (read_music)
        music_end();
    return status;
}
