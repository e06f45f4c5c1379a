#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static struct {
    int fd = -1;
    int wd = -1;  // the folder's watch; -1 while the folder is gone
    std::string dir;
} watch;

// A file is looked at once it is whole: closed after writing, or renamed
// into place. Its creation alone would show an empty or half-written file.
// The folder itself removed or moved away ends the watch on it.
constexpr uint32_t watch_mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

bool file_watch_start(const char* dir, std::string& error)
{
    file_watch_end();
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0) {
        error = std::string("cannot watch files: ") + std::strerror(errno);
        return false;
    }
    watch.wd = inotify_add_watch(watch.fd, dir, watch_mask);
    if (watch.wd < 0) {
        const int why = errno;
        file_watch_end();
        error = std::string("cannot watch ") + dir + ": " + std::strerror(why);
        return false;
    }
    watch.dir = dir;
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
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events of a watch given up (the folder moved away) are old news.
            if (event->wd != watch.wd)
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // A folder moved away is still watched where it went: the
                // watch is on its path, so it is given up.
                inotify_rm_watch(watch.fd, watch.wd);
                watch.wd = -1;
            } else {
                changed = true;
            }
        }
    }
    // A folder made again at the path is watched again, and what it holds
    // is looked at.
    if (watch.wd < 0) {
        watch.wd = inotify_add_watch(watch.fd, watch.dir.c_str(), watch_mask | IN_ONLYDIR);
        changed = changed || watch.wd >= 0;
    }
    return changed;
}

bool file_watch_lost()
{
    return watch.fd >= 0 && watch.wd < 0;
}

void file_watch_end()
{
    if (watch.fd >= 0)
        close(watch.fd);
    watch.fd = -1;
    watch.wd = -1;
    watch.dir.clear();
}
