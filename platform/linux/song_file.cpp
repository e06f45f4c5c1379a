#include "platform/song_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

bool song_file_open(const char* path, SongFile& file)
{
    file = SongFile{};
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
    // come, and no key or close of the window could end that wait.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // A directory, a FIFO or a device may open here, but none is a file to
    // read a song from.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    file.handle = fd;
    file.size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool song_file_read(SongFile& file, uint8_t* into, uint32_t size, uint32_t* got)
{
    *got = 0;
    for (;;) {
        ssize_t n = read(static_cast<int>(file.handle), into, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        *got = static_cast<uint32_t>(n);
        return true;
    }
}

bool song_file_skip(SongFile& file, uint64_t bytes)
{
    return bytes <= static_cast<uint64_t>(INT64_MAX) &&
           lseek(static_cast<int>(file.handle), static_cast<off_t>(bytes), SEEK_CUR) >= 0;
}

void song_file_close(SongFile& file)
{
    if (file.handle >= 0)
        close(static_cast<int>(file.handle));
    file.handle = -1;
}

// Straight from the system: faulting in 30 MB in 4 KB pages as the decoder
// writes costs as much as a third of the decode.
uint8_t* song_pages_alloc(uint32_t bytes)
{
    size_t length = bytes ? bytes : 1;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    // Large pages where the system offers them: a few dozen faults instead of thousands.
    madvise(p, length, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
}

void song_pages_free(uint8_t* pages, uint32_t bytes)
{
    if (pages)
        munmap(pages, bytes ? bytes : 1);
}

std::string program_path()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "<program name unknown>";
    return std::string(path, static_cast<size_t>(n));
}
