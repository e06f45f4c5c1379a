#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static struct {
    int fd = -1;
} watch;

bool file_watch_start(const char* dir, std::string& error)
{
    file_watch_end();
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0) {
        error = std::string("cannot watch files: ") + std::strerror(errno);
        return false;
    }
    // A file is looked at once it is whole: closed after writing, or renamed
    // into place. Its creation alone would show an empty or half-written file.
    if (inotify_add_watch(watch.fd, dir, IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        const int why = errno;
        file_watch_end();
        error = std::string("cannot watch ") + dir + ": " + std::strerror(why);
        return false;
    }
    return true;
}

bool file_watch_changed()
{
    if (watch.fd < 0)
        return false;
    bool changed = false;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = read(watch.fd, events, sizeof events);
        if (got <= 0)
            break;
        changed = true;
    }
    return changed;
}

void file_watch_end()
{
    if (watch.fd >= 0)
        close(watch.fd);
    watch.fd = -1;
}
