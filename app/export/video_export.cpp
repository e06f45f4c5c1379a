#include "app/export/video_export.h"

#include "app/options/containers.h"
#include "app/export/part_record.h"
#include "app/options/options.h"
#include "demo/constants.h"
#include "platform/child_process.h"
#include "platform/exit_guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

// The longest temporary path the signal handler's copy holds.
constexpr std::size_t max_temp_path = 4096;

static struct {
    ChildProcessPipe ffmpeg;
    std::string output_path;
    std::string temp_path;  // ffmpeg's output until it is whole
    int temp_lock = -1;     // the temporary file, open and locked while it is ours
    std::size_t frame_bytes = 0;
    std::uint64_t frames_sent = 0;
    bool active = false;
    // The sound track, streamed by its own thread: ffmpeg reads its two
    // inputs in turn, so one thread writing both pipes could block on one
    // while ffmpeg waits on the other.
    const int16_t* pcm = nullptr;
    std::size_t pcm_frames = 0;
    std::uint64_t silence_frames = 0;
    std::thread sound;
    bool sound_whole = false;  // every sample went into the pipe (read after the join)
    std::string sound_error;   // why not (read after the join)
    // What a signal handler may see, set before it can: the temporary path
    // (written once, before temp_live) and ffmpeg's process id while it can
    // be signalled (cleared before it is reaped, so never another's).
    char temp_copy[max_temp_path] = {};
    std::atomic<int> temp_live{0};
    std::atomic<pid_t> ffmpeg_pid{-1};
} state;

// The codecs and muxer flags of path's row in the container table; a chunk
// (exact_sound) takes the row's chunk sound and no muxer flags, since only
// the join's file is played.
static std::vector<std::string> codec_args(const std::string& path, const VideoFormat& format)
{
    const Container* row = find_container(path);
    if (!row)
        return {};
    std::vector<std::string> args = container_args(format.lossless && *row->lossless ? row->lossless : row->picture);
    for (auto& a : container_args(format.exact_sound && *row->chunk_sound ? row->chunk_sound : row->sound))
        args.push_back(a);
    if (!format.exact_sound)
        for (auto& a : container_args(row->muxer_flags))
            args.push_back(a);
    if (!format.record.empty()) {
        for (auto& a : container_args(row->chunk_flags))
            args.push_back(a);
        args.push_back("-metadata");
        args.push_back(std::string(part_record_key) + "=" + format.record);
    }
    return args;
}

// Runs on every way out of the process, a signal handler included: only
// async-signal-safe calls.
static void remove_unfinished_video()
{
    const pid_t pid = state.ffmpeg_pid.exchange(-1);
    if (pid > 0)
        kill(pid, SIGKILL);
    if (state.temp_live.exchange(0))
        unlink(state.temp_copy);
}

static void remove_temp()
{
    if (state.temp_live.exchange(0))
        unlink(state.temp_path.c_str());
    if (state.temp_lock >= 0)
        close(state.temp_lock);
    state.temp_lock = -1;
    exit_guard_remove(remove_unfinished_video);
}

// A name of our own beside path: created here, exclusively, so that nothing
// that was there is written through; this is also the check that path's
// folder takes files.
static bool make_temp_beside(const std::string& path, std::string& error)
{
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<uint64_t>(getpid()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            name += letters[(seed >> 33) % 36];
        }
        name += ".partial";
        if (name.size() >= max_temp_path) {
            error = "cannot write " + path + ": the path is too long";
            return false;
        }
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held until the file is renamed or removed, and let go by the
            // system when the process is killed outright: a temporary file
            // that no one holds a lock on is one a killed export left, which
            // tools/export.sh removes. ffmpeg writes it by its name.
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                error = "cannot lock " + name + ": " + std::strerror(errno);
                close(fd);
                unlink(name.c_str());
                return false;
            }
            state.temp_lock = fd;
            state.temp_path = name;
            std::memcpy(state.temp_copy, name.c_str(), name.size() + 1);
            state.temp_live = 1;
            return true;
        }
        if (errno != EEXIST) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "cannot write " + path + ": no free temporary name beside it";
    return false;
}

static void feed_sound(int fd)
{
    // Samples are little-endian on every machine this runs on.
    static const char silence[16384] = {};
    const char* bytes = reinterpret_cast<const char*>(state.pcm);
    std::uint64_t left = static_cast<std::uint64_t>(state.pcm_frames) * 4;
    bool whole = true;
    while (whole && left > 0) {
        const std::size_t n = left < 65536 ? static_cast<std::size_t>(left) : 65536;
        whole = child_write_fd(fd, bytes, n, state.sound_error);
        bytes += n;
        left -= n;
    }
    left = state.silence_frames * 4;
    while (whole && left > 0) {
        const std::size_t n = left < sizeof silence ? static_cast<std::size_t>(left) : sizeof silence;
        whole = child_write_fd(fd, silence, n, state.sound_error);
        left -= n;
    }
    state.sound_whole = whole;
    child_close_fd(fd);  // ffmpeg reads the end of the sound
}

// Ends the picture, lets the sound thread finish (it fails at once when
// ffmpeg is gone) and reaps ffmpeg. True when ffmpeg exited with 0; false
// with how it ended in error otherwise.
static bool stop_ffmpeg(bool kill_first, std::string& error)
{
    const pid_t pid = state.ffmpeg.pid;
    if (kill_first && pid > 0)
        kill(pid, SIGKILL);
    child_close_fd(state.ffmpeg.fd);
    if (state.sound.joinable())
        state.sound.join();
    // Waited for, not reaped: the pid stays ffmpeg's until the handler can no
    // longer send it a signal.
    if (pid > 0) {
        siginfo_t info;
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
    }
    state.ffmpeg_pid = -1;
    return child_finish(state.ffmpeg, error);
}

// Runs argv, which writes into its descriptor child_pipe_fd; out gets the
// bytes when keep is true, count their number in any case.
static bool run_reading(const std::vector<std::string>& argv, bool keep, std::string& out, std::uint64_t& count,
                        std::string& error)
{
    ChildProcessPipe child;
    if (!child_start(argv, ChildPipe::from_child_fd, true, child, error))
        return false;
    count = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(child.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        count += static_cast<std::uint64_t>(n);
        if (keep && out.size() < 4096)
            out.append(buffer, static_cast<std::size_t>(n));
    }
    std::string why;
    if (!child_finish(child, why)) {
        error = argv[0] + " " + why;
        return false;
    }
    return true;
}

bool video_file_holds(const std::string& path, std::uint64_t& frames, std::uint64_t& samples, std::string& error)
{
    // The picture's packets as ffprobe counts them (no decoding), and the
    // sound decoded to 16-bit stereo at the song's rate, its bytes counted.
    std::string text;
    std::uint64_t bytes = 0;
    if (!run_reading({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                      "stream=nb_read_packets", "-of", "csv=p=0", "-o", "pipe:" + std::to_string(child_pipe_fd),
                      "file:" + path},
                     true, text, bytes, error))
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long counted = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0 || (*end != '\n' && *end != '\0' && *end != '\r')) {
        error = "ffprobe found no picture in it";
        return false;
    }
    frames = counted;
    text.clear();
    if (!run_reading({"ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + path, "-map", "0:a:0", "-f", "s16le",
                      "-ac", "2", "-ar", std::to_string(sample_rate), "pipe:" + std::to_string(child_pipe_fd)},
                     false, text, bytes, error))
        return false;
    samples = bytes / 4;
    return true;
}

// What ffmpeg wrote is a whole video when it holds every frame sent and at
// least every sample: a lossy sound track decodes to a little more, up to
// the end of its last codec frame (AAC and Opus frames are at most 2048
// samples long), never to less.
static bool check_whole(std::string& error)
{
    std::uint64_t frames = 0, samples = 0;
    std::string why;
    if (!video_file_holds(state.temp_path, frames, samples, why)) {
        error = "ffmpeg exited with 0, but what it wrote for " + state.output_path + " does not read: " + why;
        return false;
    }
    const std::uint64_t sent = static_cast<std::uint64_t>(state.pcm_frames) + state.silence_frames;
    constexpr std::uint64_t codec_frame_max = 2048;
    if (frames != state.frames_sent || samples < sent || samples > sent + codec_frame_max) {
        error = "ffmpeg exited with 0, but what it wrote for " + state.output_path + " holds " +
                std::to_string(frames) + " frames and " + std::to_string(samples) + " samples, not the " +
                std::to_string(state.frames_sent) + " frames and " + std::to_string(sent) + " samples it was given";
        return false;
    }
    return true;
}

bool video_export_begin(const std::string& path, const VideoFormat& format, const int16_t* pcm,
                       std::size_t pcm_frames, std::string& error)
{
    if (state.active)
        video_export_abort();
    if (child_find_program("ffmpeg").empty()) {
        error = "ffmpeg not found: video export needs it (Debian package ffmpeg)";
        return false;
    }
    const char* muxer = container_muxer(path);
    if (!muxer) {
        error = "cannot write " + path + ": a video is " + container_names();
        return false;
    }
    // Whatever is at path stays as it is until the new file replaces it,
    // and only a file is replaced: never a folder, a pipe, a device or a link.
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = "cannot write " + path + ": not a regular file";
        return false;
    }
    state.output_path = path;
    state.pcm = pcm;
    state.pcm_frames = pcm_frames;
    state.silence_frames = format.silence_frames;
    state.sound_whole = false;
    state.sound_error.clear();
    if (!make_temp_beside(path, error))
        return false;
    if (!exit_guard_add(remove_unfinished_video)) {
        error = "cannot write " + path + ": too many ends of the process to look after";
        remove_temp();
        return false;
    }

    char size[32], rate[32], samples[32];
    std::snprintf(size, sizeof size, "%dx%d", format.width, format.height);
    std::snprintf(rate, sizeof rate, "%.17g", format.fps);
    std::snprintf(samples, sizeof samples, "%d", sample_rate);
    // "file:" keeps a path that starts with '-' or names a protocol from being
    // read as anything but a file; -f names the container, which the
    // temporary name's extension does not.
    // -xerror: without it ffmpeg 5 exits with 0 after a failed write (a full disk).
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-xerror", "-y",
                                  "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size,
                                  "-framerate", rate, "-i", "pipe:0",
                                  "-f", "s16le", "-ar", samples, "-ac", "2",
                                  "-i", "pipe:" + std::to_string(child_pipe_fd),
                                  "-map", "0:v:0", "-map", "1:a:0"};
    for (const auto& a : codec_args(path, format))
        argv.push_back(a);
    argv.insert(argv.end(), {"-f", muxer, "file:" + state.temp_path});
    // The handler must know ffmpeg's pid before a stopping signal can come here.
    sigset_t stopping, previous;
    sigemptyset(&stopping);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopping, sig);
    pthread_sigmask(SIG_BLOCK, &stopping, &previous);
    const bool started = child_start(argv, ChildPipe::to_stdin_and_pipe_fd, false, state.ffmpeg, error);
    if (started)
        state.ffmpeg_pid = state.ffmpeg.pid;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
        remove_temp();
        return false;
    }
    const int sound_fd = state.ffmpeg.second_fd;
    state.ffmpeg.second_fd = -1;  // the sound thread's from now on
    try {
        state.sound = std::thread(feed_sound, sound_fd);
    } catch (const std::system_error& e) {
        int fd = sound_fd;
        child_close_fd(fd);
        std::string ignored;  // ffmpeg was killed: how it ended says nothing
        stop_ffmpeg(true, ignored);
        remove_temp();
        error = std::string("cannot start the sound thread: ") + e.what();
        return false;
    }
    state.frame_bytes = static_cast<std::size_t>(format.width) * format.height * 3;
    state.frames_sent = 0;
    state.active = true;
    return true;
}

bool video_export_frame(const unsigned char* rgb, std::string& error)
{
    if (!state.active) {
        error = "no video export is running";
        return false;
    }
    std::string why;
    if (child_write(state.ffmpeg, rgb, state.frame_bytes, why)) {
        ++state.frames_sent;
        return true;
    }
    state.active = false;
    stop_ffmpeg(false, why);
    error = "ffmpeg stopped taking frames: it " + why;
    remove_temp();
    return false;
}

bool video_export_end(std::string& error)
{
    if (!state.active) {
        error = "no video export is running";
        return false;
    }
    state.active = false;
    std::string why;
    bool ok = stop_ffmpeg(false, why);
    if (!ok) {
        error = "ffmpeg could not finish " + state.output_path + ": it " + why;
    } else if (!state.sound_whole) {
        error = "ffmpeg did not take the whole sound track of " + state.output_path + ": " + state.sound_error;
        ok = false;
    } else if (!check_whole(error)) {
        ok = false;
    } else if (std::rename(state.temp_path.c_str(), state.output_path.c_str()) != 0) {
        error = "cannot rename " + state.temp_path + " to " + state.output_path + ": " + std::strerror(errno);
        ok = false;
    } else {
        state.temp_live = 0;
    }
    remove_temp();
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
    std::string ignored;  // ffmpeg was killed: how it ended says nothing
    stop_ffmpeg(true, ignored);
    remove_temp();
}

bool video_export_available()
{
    return true;
}

const char* video_export_unavailable_reason()
{
    return "";
}
