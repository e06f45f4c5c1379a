// MP3 encoding through the `lame` command. The WAV goes in through a pipe;
// the MP3 goes to a file of lame's own, because lame writes the LAME tag
// (encoder delay and padding, which our gapless decode relies on) by seeking
// back to the file's start when it is done, which it cannot do on a pipe.
#include "tools/soundtrack/soundtrack.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

// The temporary file while it exists and the encoder while it runs, so that
// Ctrl+C or a kill removes the file rather than leaving a half-written MP3
// beside the output. lame opens its output file by name only after it has
// started, so it must be gone before the file is removed, or it would create
// the file again.
struct EncodeState {
    char temp_path[4096];
    volatile sig_atomic_t encoder_pid;
};
EncodeState state;

void remove_temp_and_die(int sig)
{
    pid_t encoder = static_cast<pid_t>(state.encoder_pid);
    if (encoder > 0) {
        kill(encoder, SIGKILL);
        waitpid(encoder, nullptr, 0);
    }
    if (state.temp_path[0])
        unlink(state.temp_path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void watch_temp(const std::string& path)
{
    if (path.size() >= sizeof state.temp_path)
        return;
    std::memcpy(state.temp_path, path.c_str(), path.size() + 1);
    std::signal(SIGINT, remove_temp_and_die);
    std::signal(SIGTERM, remove_temp_and_die);
    std::signal(SIGHUP, remove_temp_and_die);
}

void unwatch_temp()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    state.temp_path[0] = '\0';
}

void put_u16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    put_u16(out, v & 0xffff);
    put_u16(out, v >> 16);
}

void put_tag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// A 44-byte canonical WAV header for 16-bit stereo at 44100 Hz.
std::vector<uint8_t> wav_header(uint32_t data_bytes)
{
    std::vector<uint8_t> h;
    put_tag(h, "RIFF");
    put_u32(h, 36 + data_bytes);
    put_tag(h, "WAVE");
    put_tag(h, "fmt ");
    put_u32(h, 16);
    put_u16(h, 1); // PCM
    put_u16(h, 2);
    put_u32(h, soundtrack_sample_rate);
    put_u32(h, soundtrack_sample_rate * 4);
    put_u16(h, 4);
    put_u16(h, 16);
    put_tag(h, "data");
    put_u32(h, data_bytes);
    return h;
}

int write_all(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

// Streams header and samples (little-endian) into fd; 0 when the reader went away.
int write_wav(int fd, const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> header = wav_header(static_cast<uint32_t>(pcm.size() * 2));
    if (!write_all(fd, header.data(), header.size()))
        return 0;
    std::vector<uint8_t> chunk;
    const size_t chunk_samples = 65536;
    for (size_t at = 0; at < pcm.size(); at += chunk_samples) {
        size_t end = std::min(pcm.size(), at + chunk_samples);
        chunk.clear();
        for (size_t i = at; i < end; ++i)
            put_u16(chunk, static_cast<uint16_t>(pcm[i]));
        if (!write_all(fd, chunk.data(), chunk.size()))
            return 0;
    }
    return 1;
}

std::string describe_status(int status)
{
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "failed with exit code " + std::to_string(WEXITSTATUS(status));
}

int encode_through_temp(const std::vector<int16_t>& pcm, const std::string& out_path, const SoundtrackTags& tags,
                        std::string& error)
{
    struct stat st {};
    if (stat(out_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write " + out_path + ": it is a directory";
        return 0;
    }
    // Creating the temporary file first tells an unwritable place before lame runs.
    // No signal may come between the file's creation and its being watched.
    sigset_t stopping;
    sigset_t previous;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopping, &previous);
    std::string temp_path = out_path + ".partial-XXXXXX";
    int temp_fd = mkstemp(temp_path.data());
    int temp_errno = errno;
    if (temp_fd >= 0)
        watch_temp(temp_path);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (temp_fd < 0) {
        error = "cannot write " + out_path + ": " + std::strerror(temp_errno);
        return 0;
    }
    // mkstemp makes the file private; the finished MP3 gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(temp_fd, 0666 & ~mask);
    close(temp_fd);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        unlink(temp_path.c_str());
        return 0;
    }
    fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);

    // --silent keeps lame's fatal errors on standard error and nothing else;
    // -T insists on the LAME tag. The tags are plain ASCII, so Latin-1 serves.
    std::vector<std::string> args = {"lame",      "--silent",       "-b",       "192",       "--cbr",
                                     "-T",        "--add-id3v2",    "--id3v2-latin1",        "--tt",
                                     tags.title,  "--ta",           tags.artist, "--tc",     tags.comment,
                                     "-",         temp_path};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    // lame gets the default SIGPIPE back, which this process ignores, and the
    // signal mask from before: the stopping signals stay blocked here until
    // its pid is known to the handler.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &previous);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    sigprocmask(SIG_BLOCK, &stopping, nullptr);
    int spawned = posix_spawnp(&pid, "lame", &actions, &attributes, argv.data(), environ);
    if (spawned == 0)
        state.encoder_pid = pid;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    if (spawned != 0) {
        close(pipe_fds[1]);
        unlink(temp_path.c_str());
        error = std::string("cannot run the MP3 encoder 'lame': ") + std::strerror(spawned) +
                " (it comes with the Debian package lame)";
        return 0;
    }

    int written = write_wav(pipe_fds[1], pcm);
    close(pipe_fds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    state.encoder_pid = 0;
    bool exited_well = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exited_well || !written) {
        unlink(temp_path.c_str());
        error = "the MP3 encoder 'lame' " +
                (exited_well ? std::string("stopped reading its input") : describe_status(status)) +
                "; nothing was written to " + out_path;
        return 0;
    }
    if (rename(temp_path.c_str(), out_path.c_str()) != 0) {
        error = "cannot write " + out_path + ": " + std::strerror(errno);
        unlink(temp_path.c_str());
        return 0;
    }
    return 1;
}

} // namespace

int soundtrack_encode(const std::vector<int16_t>& pcm, const std::string& out_path, const SoundtrackTags& tags,
                      std::string& error)
{
    int ok = encode_through_temp(pcm, out_path, tags, error);
    unwatch_temp();
    return ok;
}
