#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(sigset_t) <= 128, "the saved mask fits");

int file_readable(const std::string& path, uint64_t& size, std::string& why)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return 0;
    }
    struct stat info;
    const int regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular) {
        why = "not a regular file";
        return 0;
    }
    size = static_cast<uint64_t>(info.st_size);
    return 1;
}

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

int folder_make(const std::string& path, std::string& why)
{
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return 0;
    }
    return 1;
}

int folder_prepare_for_writing(const std::string& path, std::string& error)
{
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create the capture directory " + path + ": " + std::strerror(errno);
        return 0;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "the capture path " + path + " is not a directory";
        return 0;
    }
    // A name of our own, made exclusively: nothing there is written through.
    std::string probe = path + "/.intro_capture_probe_XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write into the capture directory " + path + ": " + std::strerror(errno);
        return 0;
    }
    close(fd);
    unlink(probe.c_str());
    return 1;
}

int folder_names(const std::string& path, std::vector<std::string>& names, std::string& why)
{
    names.clear();
    DIR* d = opendir(path.c_str());
    if (!d) {
        why = std::strerror(errno);
        return 0;
    }
    while (const dirent* entry = readdir(d))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(d);
    return 1;
}

int file_remove(const std::string& path, std::string& why)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        why = std::strerror(errno);
        return 0;
    }
    return 1;
}

std::FILE* file_create_new(const std::string& path, std::string& why)
{
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        why = std::strerror(errno);
        close(fd);
        unlink(path.c_str());
    }
    return f;
}

int file_rename(const std::string& from, const std::string& to, std::string& why)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        why = std::strerror(errno);
        return 0;
    }
    return 1;
}

void file_remove_now(const char* path)
{
    unlink(path);
}

void pause_now(int milliseconds)
{
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

int stderr_is_terminal()
{
    return isatty(STDERR_FILENO) != 0;
}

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
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}
