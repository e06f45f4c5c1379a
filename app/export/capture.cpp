#include "app/export/capture.h"

#include "app/export/capture_writer.h"
#include "app/export/part_record.h"
#include "app/export/video_export.h"
#include "app/scene/scene_start.h"
#include "app/workbench/live.h"
#include "audio/mp3_report.h"
#include "audio/mp3player.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "platform/exit_guard.h"
#include "platform/files.h"
#include "platform/offscreen_gl.h"
#include "platform/png_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exit codes of a capture: a usage error (the song) is 2 as for the options.
constexpr int capture_ok = 0;
constexpr int capture_failed = 1;
constexpr int capture_usage = 2;

// What the capture has set up, so that one teardown undoes exactly that.
struct CaptureState {
    bool music = false;  // music_init ran
    bool gl = false;     // the offscreen context exists
    SceneState scene;    // what the scene start set up
    FreeCamera camera;   // the pose the frames are drawn from
    bool video = false;  // ffmpeg runs
    std::string song;    // the song's path, for the report answer
};
CaptureState state;

// The PNG frame being written, as a signal handler sees it, so that an
// interrupted capture leaves no part of a frame behind. stage is busy while
// the writer creates or renames the file (the name is in flux), written
// while the file exists under path. The writer thread never takes the
// stopping signals, so the handler can wait out a busy stage on another.
enum PartialStage { partial_none, partial_busy, partial_written };
struct PartialFrame {
    char path[4096] = {};
    std::atomic<int> stage{partial_none};
    std::atomic<int> ending{0};  // the handler runs: the writer starts no new file
};
PartialFrame partial;
// Room in path for "/frame_NNNNNNNNNN.png.partial" after the folder.
constexpr std::size_t frame_name_room = 32;

// Runs on every way out of the process, a signal handler included: only
// async-signal-safe calls. open() and rename() are short; a writer stuck in
// one (a hung network folder) is not waited for long.
void remove_partial_frame()
{
    partial.ending = 1;
    for (int i = 0; i < 2000 && partial.stage.load() == partial_busy; ++i)
        pause_now(1);
    if (partial.stage.load() == partial_written)
        file_remove_now(partial.path);
}

// What a capture ended by a signal says, as its last words: the undos of
// the unfinished file have run by then. Made before any signal can come.
struct StopWords {
    const char* before = "intro: stopped by ";
    char after[4200] = {};  // ": OUT is not written, ..." and the line's end
} stop_words;

const char* signal_name(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
#ifdef SIGHUP
    case SIGHUP: return "SIGHUP";
#endif
#ifdef SIGQUIT
    case SIGQUIT: return "SIGQUIT";
#endif
#ifdef SIGBUS
    case SIGBUS: return "SIGBUS";
#endif
    default: return "a signal";
    }
}

// Runs on every way out of the process; says something only when a signal
// ends it, with calls safe in a signal handler.
void say_stopped()
{
    const int sig = exit_guard_ending_signal();
    if (sig == 0)
        return;
    stderr_write_now(stop_words.before);
    stderr_write_now(signal_name(sig));
    stderr_write_now(stop_words.after);
}

void prepare_stop_words(const Options& options, const std::string& output)
{
    // On a terminal the progress line is ended first.
    stop_words.before = stderr_is_terminal() ? "\nintro: stopped by " : "intro: stopped by ";
    const std::string after = options.capture_kind == CaptureKind::video
                                  ? ": " + output + " is not written, its unfinished file is removed"
                                  : ": the frames written so far are in " + output +
                                        ", the one being written is removed";
    const std::size_t n = std::min(after.size(), sizeof stop_words.after - 2);
    std::memcpy(stop_words.after, after.data(), n);
    stop_words.after[n] = '\n';
    stop_words.after[n + 1] = '\0';
}

void capture_end(bool failed)
{
    // The writer may be inside the ffmpeg pipe: it ends before ffmpeg does.
    capture_writer_end();
    exit_guard_remove(remove_partial_frame);
    exit_guard_remove(say_stopped);
    if (state.video && failed)
        video_export_abort();
    scene_end(state.scene);
    if (state.gl)
        offscreen_gl_end();
    if (state.music)
        music_end();
    mp3_report_set_ask(nullptr);
    state = CaptureState{};
}

// The ways to a song; tools/run.sh only where the source tree is at hand.
std::string song_ways_out()
{
    const char* stand_in = song_stand_in_way();
    if (!stand_in)
        return "put the song there or name one with --music PATH";
    return std::string("put the song there, name one with --music PATH, or run ") + stand_in;
}

// A song that can be opened is read; one that then fails a check of the
// decoder is not a song we can use. Capture is no place for the player's
// report box: the answer is one line and the usage exit code. Nothing but the
// song has been set up when it is read, so ending here leaves nothing behind.
ReportAnswer song_report(const char* text, const char*)
{
    std::string line = "a check of the decoder failed";
    if (const char* expr = std::strstr(text, "Expression: ")) {
        expr += std::strlen("Expression: ");
        line += ": " + std::string(expr, std::strcspn(expr, "\n"));
    }
    std::fprintf(stderr, "intro: cannot read the song %s: %s; %s\n", state.song.c_str(), line.c_str(),
                 song_ways_out().c_str());
    std::fflush(nullptr);
    std::_Exit(capture_usage);
}

// True when path is a regular file we may read and small enough to be a
// song the player can hold; false with why filled.
bool song_can_be_opened(const std::string& path, std::string& why)
{
    uint64_t size = 0;
    if (!file_readable(path, size, why))
        return false;
    if (size > mp3_largest_file) {
        char text[160];
        std::snprintf(text, sizeof text, "%.2f GB, too large to be a song (the player holds one of at most %.2f GB)",
                      static_cast<double>(size) / 1e9, static_cast<double>(mp3_largest_file) / 1e9);
        why = text;
        return false;
    }
    return true;
}

// A video's OUT must be a regular file or absent. Anything else (a FIFO, a
// device, a directory) is refused before it is opened: a FIFO would hold the
// export in open() until a reader came. It is looked at without opening.
bool output_is_usable(const std::string& path, std::string& error)
{
    const char* kind = path_other_kind(path);
    if (!kind)
        return true;
    error = "the output " + path + " is " + kind + "; a video goes to a regular file or a new name";
    return false;
}

// The one level of DIR that may be missing is made; anything else that keeps
// us from writing there is an error before any GL work.
bool prepare_directory(const std::string& path, std::string& error)
{
    if (path.size() + frame_name_room > sizeof partial.path) {
        if (!folder_prepare_for_writing(path, error))
            return false;
        error = "the capture path " + path + " is too long";
        return false;
    }
    return folder_prepare_for_writing(path, error);
}

// The number of a frame file's name, "frame_NNNNNN.png" or the same with
// ".partial"; -1 for any other name.
long frame_file_number(const char* name)
{
    if (std::strncmp(name, "frame_", 6) != 0)
        return -1;
    const char* p = name + 6;
    long number = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == 10)
            return -1;
        number = number * 10 + (*p - '0');
    }
    if (digits < 6 || (std::strcmp(p, ".png") != 0 && std::strcmp(p, ".png.partial") != 0))
        return -1;
    return number;
}

// Frames numbered from the span's count on are an earlier, longer capture's:
// left there, they would play on after this capture's last frame. Every chunk
// of a capture has the same span, so each may remove them while the others
// write their own frames. False with error filled.
bool remove_earlier_frames(const std::string& dir, int frames, std::string& error)
{
    std::vector<std::string> names;
    std::string why;
    if (!folder_names(dir, names, why)) {
        error = "cannot read the capture directory " + dir + ": " + why;
        return false;
    }
    std::vector<std::string> stale;
    for (const auto& name : names)
        if (frame_file_number(name.c_str()) >= frames)
            stale.push_back(name);
    std::sort(stale.begin(), stale.end());
    for (const auto& name : stale) {
        const std::string path = dir + "/" + name;
        if (!file_remove(path, why)) {
            error = "cannot remove " + path + ", left by an earlier, longer capture: " + why;
            return false;
        }
    }
    if (!stale.empty())
        std::fprintf(stderr, "intro: removed %zu frame file%s numbered %d and above from %s, left by an earlier, "
                     "longer capture\n",
                     stale.size(), stale.size() == 1 ? "" : "s", frames, dir.c_str());
    return true;
}

// The span to capture, in seconds, and the frames of it this run renders:
// first to end - 1 of the span's frames (all of them unless --chunk).
struct Span {
    double from = 0.0;
    double to = 0.0;
    double song = -1.0;  // the song's length in seconds once read; below 0 when not read
    std::string note;    // said once the span is known to be one
    int frames = 0;      // of the whole span
    int first = 0;
    int end = 0;
    std::string song_id;  // a video's song as its sound is made from it (song_identity)
    std::string live_id;  // a video's program and tracks (live_identity)
};

double fade_end_seconds()
{
    return static_cast<double>(fade_end_samples) / sample_rate;
}

// Reads the song when the capture needs it: a video takes its samples, and a
// capture without --to ends where the song ends. A PNG capture without a song
// renders without music, up to the end of the fade when --to is not given; a
// video without one cannot be made. Returns an exit code, capture_ok to go on.
int read_song(const Options& options, Span& span)
{
    const bool video = options.capture_kind == CaptureKind::video;
    const double fade_end = fade_end_seconds();
    span.from = options.from_seconds;
    span.to = options.has_to ? options.to_seconds : fade_end;
    state.song = options.music_path;
    std::string why;
    if (!song_can_be_opened(options.music_path, why)) {
        if (video) {
            std::fprintf(stderr, "intro: cannot read the song %s: %s; %s\n", options.music_path.c_str(),
                         why.c_str(), song_ways_out().c_str());
            return capture_usage;
        }
        span.note = "no song at " + options.music_path + " (" + why + "): rendering the frames without music" +
                    (options.has_to ? "" : ", up to the end of the fade");
        return capture_ok;
    }
    // PNG frames need the song only to find where the span may end: past the
    // fade, that is the song's end.
    if (options.has_to && !video && options.to_seconds <= fade_end)
        return capture_ok;
    mp3_report_set_ask(song_report);
    state.music = true;
    if (!music_init(music_platform_services(), options.music_path.c_str(), nullptr, why)) {
        std::fprintf(stderr, "intro: cannot read the song %s: %s; %s\n", options.music_path.c_str(), why.c_str(),
                     song_ways_out().c_str());
        return capture_usage;
    }
    span.song = static_cast<double>(music_get_length()) / sample_rate;
    if (video) {
        const std::size_t decoded = static_cast<std::size_t>(music_get_length()) * 4u;
        span.song_id = song_identity(mp3_pcm_buffer(), std::min<std::size_t>(decoded, mp3_pcm_buffer_size()),
                                     music_get_length());
    }
    if (!options.has_to && music_get_length() > 0)
        span.to = span.song;
    return capture_ok;
}

// The span lies within the song, or within the fade when the song is shorter
// or was not read. With the bounds of the frame rate that keeps every number
// that follows from the span small; the asserts below say how small.
// False with the one-line reason when the span is no span to capture.
bool check_span(const Options& options, Span& span, std::string& error)
{
    const bool song_known = span.song >= 0.0;
    const bool song_is_last = song_known && span.song >= fade_end_seconds();
    const double last = song_is_last ? span.song : fade_end_seconds();
    char line[200];
    if (span.from > last || span.to > last) {
        std::snprintf(line, sizeof line, "--%s %g s lies beyond the last position to capture (%.3f s, the end of the %s)",
                      span.from > last ? "from" : "to", span.from > last ? span.from : span.to, last,
                      song_is_last ? "song" : "fade");
        error = line;
        return false;
    }
    if (span.to < span.from) {
        std::snprintf(line, sizeof line, "--from %g s lies beyond the end of the song (%.3f s)", span.from, span.to);
        error = line;
        return false;
    }
    span.frames = capture_frame_count(span.from, span.to, options.fps);
    return true;
}

// The largest counts a span can give: every frame of the longest song at the
// highest rate, and the end of one frame at the lowest rate begun at its end,
// in samples. Both are ints: frame numbers and 32-bit sample positions.
static_assert(static_cast<double>(mp3_longest_song_seconds) * highest_frame_rate + 1.0 < INT32_MAX);
static_assert((static_cast<double>(mp3_longest_song_seconds) + 1.0 / lowest_frame_rate) * sample_rate < INT32_MAX);

// What the capture goes without, said once it is known to run: no song, or
// no song past its end.
void say_what_is_missing(const Options& options, const Span& span)
{
    if (!span.note.empty())
        std::fprintf(stderr, "intro: %s\n", span.note.c_str());
    if (span.song < 0.0 || span.to <= span.song)
        return;
    std::fprintf(stderr, "intro: the span runs past the end of the song at %.3f s%s\n", span.song,
                 options.capture_kind == CaptureKind::video ? ": the sound track is silent from there" : "");
}

// Chunk K of N holds frames floor(F (K-1) / N) up to floor(F K / N) of the
// span's F, so the chunks follow each other without a gap. False with the
// one-line reason when a chunk would be empty.
bool choose_frames(const Options& options, Span& span, std::string& error)
{
    const int frames = span.frames;
    if (options.chunks > frames) {
        char line[160];
        std::snprintf(line, sizeof line, "--chunk %d/%d: the span has only %d frame%s, fewer than the chunks",
                      options.chunk, options.chunks, frames, frames == 1 ? "" : "s");
        error = line;
        return false;
    }
    span.first = static_cast<int>(int64_t{frames} * (options.chunk - 1) / options.chunks);
    span.end = static_cast<int>(int64_t{frames} * options.chunk / options.chunks);
    return true;
}

std::string output_path(const Options& options)
{
    if (options.chunked && options.capture_kind == CaptureKind::video)
        return chunk_path(options.capture_path, options.chunk);
    return options.capture_path;
}

// The offscreen context, the scene (the demo, from the live folder with
// --live, the pose and the scale) and, for a video, ffmpeg. Returns an exit code, capture_ok to go on:
// a live file that does not read or build is the user's to fix, as a bad
// option is, and never rendered as the built-in one.
int start_rendering(const Options& options, const Span& span)
{
    std::string error;
    if (!offscreen_gl_init(options.width, options.height, OffscreenFormat::rgba8, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return capture_failed;
    }
    state.gl = true;
    if (!scene_start(state.scene, options, demo_ops(), LiveUse::read_once, state.camera, options.width,
                     options.height, error)) {
        if (state.scene.failed == SceneStep::live) {
            std::fprintf(stderr, "intro: --live: %s; nothing is captured\n", error.c_str());
            return capture_usage;
        }
        std::fprintf(stderr, "%sintro: %s\n", state.scene.failed == SceneStep::demo ? "intro: intro_init()!\n" : "",
                     error.c_str());
        return capture_failed;
    }
    if (!options.live_dir.empty()) {
        // A part's record names the files as they were rendered: read
        // before and after they were taken, they must not have changed.
        std::string taken;
        error.clear();
        if (options.capture_kind == CaptureKind::video &&
            (!live_identity(options.live_dir, taken, error) || taken != span.live_id)) {
            std::fprintf(stderr, "intro: --live: %s; nothing is captured\n",
                         error.empty() ? "the files changed while they were read" : error.c_str());
            return capture_usage;
        }
        std::fprintf(stderr, "intro: rendering the program and the tracks of %s\n", options.live_dir.c_str());
    }
    if (options.capture_kind == CaptureKind::video) {
        // The chunks' sound tracks meet where their frames do, so joined they
        // are the single export's to the sample. The samples go straight from
        // the decoded song, silence past its end.
        const int32_t first = capture_frame_position(span.from, options.fps, span.first);
        const int32_t end = capture_frame_position(span.from, options.fps, span.end);
        const uint8_t* song = mp3_pcm_buffer();
        const std::size_t song_frames = song ? mp3_pcm_buffer_size() / 4u : 0;
        const std::size_t count = end > first ? static_cast<std::size_t>(end - first) : 0;
        std::size_t take = 0;
        if (first >= 0 && static_cast<std::size_t>(first) < song_frames)
            take = std::min(song_frames - static_cast<std::size_t>(first), count);
        VideoFormat format;
        format.width = options.width;
        format.height = options.height;
        format.fps = options.fps;
        format.lossless = options.lossless;
        format.exact_sound = options.chunked;
        format.silence_frames = count - take;
        if (options.chunked)
            format.record = part_record_text(options, span.from, span.to, options.chunk, span.song_id, span.live_id);
        const int16_t* pcm = take > 0 ? reinterpret_cast<const int16_t*>(song + static_cast<std::size_t>(first) * 4)
                                      : nullptr;
        if (!video_export_begin(output_path(options), format, pcm, take, error)) {
            std::fprintf(stderr, "intro: %s\n", error.c_str());
            return capture_failed;
        }
        state.video = true;
    }
    return capture_ok;
}

// Progress on standard error: rewritten in place on a terminal, a whole line
// every few seconds in a log or a pipe.
struct Progress {
    using clock = std::chrono::steady_clock;
    clock::time_point start = clock::now();
    clock::time_point last = start;
    bool terminal = stderr_is_terminal() != 0;
};

void report_progress(Progress& p, int done, int frames)
{
    const auto now = Progress::clock::now();
    const auto every = p.terminal ? std::chrono::milliseconds(500) : std::chrono::milliseconds(5000);
    if (now - p.last < every && done != frames)
        return;
    p.last = now;
    const double elapsed = std::chrono::duration<double>(now - p.start).count();
    const double rate = done / elapsed;
    const double left = (frames - done) / rate;
    std::fprintf(stderr, "%sframe %d of %d, %.2f fps, %.0f s left%s", p.terminal ? "\r" : "", done, frames, rate,
                 left, p.terminal ? "   " : "\n");
}

// A message after progress: on a terminal the progress line is ended first.
void progress_message(const Progress& p, const std::string& text)
{
    std::fprintf(stderr, "%sintro: %s\n", p.terminal ? "\n" : "", text.c_str());
}

// A frame goes to a temporary name and is renamed once whole, so that a
// frame file is never a part of a frame: not after a full disk, not after a
// kill. The temporary file is made anew, exclusively: a file or link found at
// its name (a killed run's) is removed, never written through.
bool write_frame(const Options& options, int k, const unsigned char* rgb, std::string& error)
{
    char name[40];
    std::snprintf(name, sizeof name, "/frame_%06d.png", k);
    const std::string path = options.capture_path + name;
    const std::string temp = path + ".partial";
    const std::string failed = "frame " + std::to_string(k) + " not written: ";
    partial.stage = partial_busy;
    if (partial.ending) {
        partial.stage = partial_none;
        error = failed + "the capture is ending";
        return false;
    }
    std::memcpy(partial.path, temp.c_str(), temp.size() + 1);
    std::string why;
    std::FILE* f = file_create_new(temp, why);
    if (!f) {
        partial.stage = partial_none;
        error = failed + "cannot create " + temp + ": " + why;
        return false;
    }
    partial.stage = partial_written;
    const bool written = png_write_rgb_file(f, temp.c_str(), options.width, options.height, rgb, why);
    partial.stage = partial_busy;
    if (!written) {
        std::string ignored;  // the write's reason is the one to tell
        file_remove(temp, ignored);
        partial.stage = partial_none;
        error = failed + why;
        return false;
    }
    if (!file_rename(temp, path, why)) {
        error = failed + "cannot rename " + temp + ": " + why;
        file_remove(temp, why);
        partial.stage = partial_none;
        return false;
    }
    partial.stage = partial_none;
    return true;
}

bool render_frames(const Options& options, const Span& span)
{
    const bool video = options.capture_kind == CaptureKind::video;
    const int frames = span.end - span.first;
    const double first_seconds = static_cast<double>(capture_frame_position(span.from, options.fps, span.first)) /
                                 sample_rate;
    std::fprintf(stderr, "intro: capturing %d frame%s from %.3f s at %g fps, %dx%d (%s)\n", frames,
                 frames == 1 ? "" : "s", first_seconds, options.fps, options.width, options.height,
                 offscreen_gl_backend());
    // The driver compiles the program on its first draw: one unsaved draw of
    // a single pixel keeps that start-up cost out of the frame times.
    offscreen_gl_viewport(1, 1);
    intro_do(capture_frame_position(span.from, options.fps, span.first), state.camera);
    offscreen_gl_finish();
    offscreen_gl_viewport(options.width, options.height);

    // Two read-back buffers: one frame renders while the writer turns the
    // other into a file or into ffmpeg's input.
    std::string error;
    int handed = 0;  // frames the sink took whole: the writer's, read once it has ended
    FrameSink sink = [&options, video, &handed](int k, const unsigned char* rgb, std::string& why) {
        const bool ok = video ? video_export_frame(rgb, why) : write_frame(options, k, rgb, why);
        handed += ok ? 1 : 0;
        return ok;
    };
    if (!video && !exit_guard_add(remove_partial_frame)) {
        std::fprintf(stderr, "intro: too many ends of the process to look after\n");
        return false;
    }
    // The writer thread never runs the stopping signals' handler, which may
    // wait for it (remove_partial_frame).
    bool writer = false;
    {
        StoppingSignalsHeld held;
        writer = capture_writer_begin(options.width, options.height, 2, sink, error);
    }
    if (!writer) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return false;
    }
    Progress progress;
    for (int k = span.first; k < span.end && !capture_writer_failed(); ++k) {
        render_scale_begin();
        intro_do(capture_frame_position(span.from, options.fps, k), state.camera);
        render_scale_end();
        unsigned char* rgba = capture_writer_buffer();
        if (!rgba)
            break;
        offscreen_gl_read_rgba(rgba);
        capture_writer_submit(k);
        const int written = capture_writer_written();
        if (written > 0 && written < frames)
            report_progress(progress, written, frames);
    }
    if (!capture_writer_finish(error)) {
        progress_message(progress, error);
        return false;
    }
    // A video takes its name only with every frame in it.
    if (handed != frames) {
        progress_message(progress, std::to_string(handed) + " of " + std::to_string(frames) + " frames written");
        return false;
    }
    report_progress(progress, frames, frames);
    if (video) {
        state.video = false;
        if (!video_export_end(error)) {
            progress_message(progress, error);
            return false;
        }
    }
    const double seconds = std::chrono::duration<double>(Progress::clock::now() - progress.start).count();
    std::fprintf(stderr, "%scaptured %d frame%s in %.2f s (%.1f ms/frame)\n", progress.terminal ? "\n" : "", frames,
                 frames == 1 ? "" : "s", seconds, seconds * 1000.0 / frames);
    return true;
}

// Every chunk's frame count, sample count and record, one line each,
// "K\tframes\tsamples\trecord": what tools/export.sh checks each part
// against before it joins them.
int print_chunk_plan(const Options& options, Span span)
{
    Options one = options;
    std::string error;
    for (int k = 1; k <= options.chunks; ++k) {
        one.chunk = k;
        if (!choose_frames(one, span, error)) {
            std::fprintf(stderr, "intro: %s\n", error.c_str());
            return capture_usage;
        }
        const int32_t samples = capture_frame_position(span.from, options.fps, span.end) -
                                capture_frame_position(span.from, options.fps, span.first);
        std::printf("%d\t%d\t%ld\t%s\n", k, span.end - span.first, static_cast<long>(samples),
                    part_record_text(options, span.from, span.to, k, span.song_id, span.live_id).c_str());
    }
    return std::fflush(stdout) == 0 ? capture_ok : capture_failed;
}

int capture(const Options& options)
{
    std::string error;
    if (options.capture_kind == CaptureKind::video && !output_is_usable(output_path(options), error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return capture_usage;
    }
    Span span;
    int status = read_song(options, span);
    if (status != capture_ok)
        return status;
    if (!check_span(options, span, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return capture_usage;
    }
    if (options.capture_kind == CaptureKind::video && !live_identity(options.live_dir, span.live_id, error)) {
        std::fprintf(stderr, "intro: --live: %s; nothing is captured\n", error.c_str());
        return capture_usage;
    }
    if (options.chunk_plan)
        return print_chunk_plan(options, span);
    if (!choose_frames(options, span, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return capture_usage;
    }
    say_what_is_missing(options, span);
    // First of the undos, so the last to run: it speaks once the others are done.
    prepare_stop_words(options, output_path(options));
    if (!exit_guard_add(say_stopped)) {
        std::fprintf(stderr, "intro: too many ends of the process to look after\n");
        return capture_failed;
    }
    // The directory is made only for a capture that can run.
    if (options.capture_kind == CaptureKind::png_frames) {
        if (!prepare_directory(options.capture_path, error) ||
            !remove_earlier_frames(options.capture_path, span.frames, error)) {
            std::fprintf(stderr, "intro: %s\n", error.c_str());
            return capture_failed;
        }
    }
    status = start_rendering(options, span);
    if (status != capture_ok)
        return status;
    return render_frames(options, span) ? capture_ok : capture_failed;
}

}  // namespace

int capture_frame_count(double from_seconds, double to_seconds, double fps)
{
    double n = std::round((to_seconds - from_seconds) * fps);
    return n < 1.0 ? 1 : static_cast<int>(n);
}

int32_t capture_frame_position(double from_seconds, double fps, int k)
{
    return static_cast<int32_t>(std::llround((from_seconds + k / fps) * sample_rate));
}

int run_capture(const Options& options)
{
    // SIGINT and SIGTERM end a capture as SIGHUP and faults do: ffmpeg is
    // ended and the unfinished video, or the frame being written, removed
    // (the undos of video_export and remove_partial_frame).
    ExitGuardInterrupts interrupts(capture_failed);
    const int status = capture(options);
    capture_end(status != capture_ok);
    return status;
}
