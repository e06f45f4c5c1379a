/*
 * Answers questions about files and folders, and changes them, through direct POSIX calls, with a
 * few helpers for pausing, raw stderr output and holding back signals. Calls that take an error
 * string fill it just when they fail, and show the failure as false or null. Descriptors opened
 * here are closed before the call returns, except the one file_create_new hands over inside its
 * FILE. The functions share no state; only StoppingSignalsHeld keeps something, the signal mask,
 * between its constructor and destructor.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// The constructor and destructor at the end reach saved_ through a cast to sigset_t, which the
// compiler cannot check for size.
static_assert(sizeof(sigset_t) <= 128, "the saved mask fits");

bool file_readable(const std::string& path, uint64_t& size, std::string& error)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    // Asking the descriptor rather than the path ties the answer to the very file that was opened.
    const int regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular) {
        error = "not a regular file";
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Reads until end of file instead of trusting the reported size. text is replaced only on success
// and keeps its old content otherwise.
bool file_read_bounded(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        error = "not a regular file";
    else if (static_cast<uint64_t>(info.st_size) > max_bytes) {
        ok = false;
        error = "larger than " + std::to_string(max_bytes) + " bytes";
    }
    // Room for one byte more than the file holds, and never more than one
    // byte past the bound: a file that grew past it since the check is
    // refused, not cut.
    std::string all;
    // With a bound of 100 and a 10-byte file, the buffer starts at 11: one read takes 10, the next
    // has room left and returns 0, the end. If the file grows, the buffer goes to 22, 44, 88, then
    // 101; filling all 101 proves it is over the bound.
    if (ok)
        all.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    while (ok) {
        if (got == all.size()) {
            if (all.size() > max_bytes)
                break;
            all.resize(std::min(all.size() * 2, max_bytes + 1));
        }
        const ssize_t n = read(fd, &all[got], all.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            error = std::strerror(errno);
        } else if (n == 0) {
            break;
        } else {
            got += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    if (ok && got > max_bytes) {
        ok = false;
        error = "larger than " + std::to_string(max_bytes) + " bytes";
    }
    if (!ok)
        return false;
    // Drops the spare byte, and more if the file shrank after its size was taken.
    all.resize(got);
    text.swap(all);
    return true;
}

bool path_is_folder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat does not follow a final link, so a dangling link counts as present. Other failures, such
// as a denied search, also give false, since they don't prove absence.
bool path_absent(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Null means either a regular file or a path that stat cannot reach.
const char* path_other_kind(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return nullptr;
    return S_ISDIR(info.st_mode)    ? "a directory"
           : S_ISFIFO(info.st_mode) ? "a FIFO"
           : S_ISSOCK(info.st_mode) ? "a socket"
                                    : "a device";
}

bool folder_make(const std::string& path, std::string& error)
{
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool folder_prepare_for_writing(const std::string& path, std::string& error)
{
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create the capture directory " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    // EEXIST above says only that something has the name; this makes sure it is a directory, or a
    // link to one.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "the capture path " + path + " is not a directory";
        return false;
    }
    // A name of our own, made exclusively: nothing there is written through.
    std::string probe = path + "/.intro_capture_probe_XXXXXX";
    // mkostemp writes the chosen name over the X's in probe, so the unlink below removes exactly
    // that file.
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write into the capture directory " + path + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool folder_names(const std::string& path, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    DIR* d = opendir(path.c_str());
    if (!d) {
        error = std::strerror(errno);
        return false;
    }
    while (const dirent* entry = readdir(d))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(d);
    return true;
}

bool file_remove(const std::string& path, std::string& error)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

std::FILE* file_create_new(const std::string& path, std::string& error)
{
    // Whatever keeps the name after this makes O_EXCL fail the open.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        // Taken before close and unlink, which may change errno.
        error = std::strerror(errno);
        close(fd);
        unlink(path.c_str());
    }
    return f;
}

bool file_rename(const std::string& from, const std::string& to, std::string& error)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void file_remove_now(const char* path)
{
    unlink(path);
}

void pause_now(int milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns; tv_nsec must stay below one second.
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Bypasses stdio's buffer and carries on after partial writes; on any error but EINTR the rest is
// dropped.
void stderr_write_now(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool stderr_is_terminal()
{
    return isatty(STDERR_FILENO) != 0;
}

// Blocks the three signals for the calling thread only, so the object must be destroyed on the
// same thread.
StoppingSignalsHeld::StoppingSignalsHeld() : saved_{}
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

StoppingSignalsHeld::~StoppingSignalsHeld()
{
    // Restoring the whole old mask, rather than unblocking the three, keeps an outer holder's
    // block in force when these objects nest.
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}
