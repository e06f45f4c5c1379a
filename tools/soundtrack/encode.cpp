// MP3 encoding through the `lame` command. The WAV goes in through a pipe;
// the MP3 goes to a file of lame's own, because lame writes the LAME tag
// (encoder delay and padding, which our gapless decode relies on) by seeking
// back to the file's start when it is done, which it cannot do on a pipe.
#include "tools/soundtrack/soundtrack.h"

#include "platform/child_process.h"
#include "platform/common/wav_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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
    const auto header = wav_header(static_cast<uint32_t>(pcm.size() * 2), soundtrack_sample_rate, 2);
    if (!write_all(fd, header.data(), header.size()))
        return 0;
    std::vector<uint8_t> chunk;
    const size_t chunk_samples = 65536;
    for (size_t at = 0; at < pcm.size(); at += chunk_samples) {
        size_t end = std::min(pcm.size(), at + chunk_samples);
        chunk.clear();
        for (size_t i = at; i < end; ++i) {
            const auto v = static_cast<uint16_t>(pcm[i]);
            chunk.push_back(static_cast<uint8_t>(v & 0xff));
            chunk.push_back(static_cast<uint8_t>(v >> 8));
        }
        if (!write_all(fd, chunk.data(), chunk.size()))
            return 0;
    }
    return 1;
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

    // --silent keeps lame's fatal errors on standard error and nothing else;
    // -T insists on the LAME tag. The tags are plain ASCII, so Latin-1 serves.
    std::vector<std::string> args = {"lame",      "--silent",       "-b",       "192",       "--cbr",
                                     "-T",        "--add-id3v2",    "--id3v2-latin1",        "--tt",
                                     tags.title,  "--ta",           tags.artist, "--tc",     tags.comment,
                                     "-",         temp_path};
    // The stopping signals stay blocked until the handler knows lame's pid.
    ChildProcessPipe lame;
    sigprocmask(SIG_BLOCK, &stopping, nullptr);
    std::string why;
    const bool spawned = child_start(args, ChildPipe::to_stdin, false, lame, why);
    if (spawned)
        state.encoder_pid = lame.pid;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!spawned) {
        unlink(temp_path.c_str());
        error = "cannot run the MP3 encoder 'lame': " + why +
                " (it comes with the Debian package lame)";
        return 0;
    }

    int written = write_wav(lame.fd, pcm);
    const bool exited_well = child_finish(lame, why);
    state.encoder_pid = 0;
    if (!exited_well || !written) {
        unlink(temp_path.c_str());
        error = "the MP3 encoder 'lame' " +
                (exited_well ? std::string("stopped reading its input") : why) +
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
