// The song lies in the module's memory file system, where the page put the
// bytes it fetched or the visitor picked.
#include "platform/song_file.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

bool song_file_open(const char* path, SongFile& file)
{
    struct stat info {};
    // Only a regular file passes, as fopen alone may accept a directory. The SongFile is filled
    // only on success.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    file.handle = reinterpret_cast<intptr_t>(f);
    file.size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool song_file_read(SongFile& file, uint8_t* into, uint32_t size, uint32_t* got)
{
    auto* f = reinterpret_cast<std::FILE*>(file.handle);
    *got = 0;
    if (file.handle == -1 || !f)
        return false;
    size_t n = std::fread(into, 1, size, f);
    *got = static_cast<uint32_t>(n);
    // A short read at the end still succeeds: with 100 bytes left and 4096 asked for, *got is 100.
    return n == size || !std::ferror(f);
}

bool song_file_skip(SongFile& file, uint64_t bytes)
{
    auto* f = reinterpret_cast<std::FILE*>(file.handle);
    // fseek takes a signed long, so larger counts are refused before the cast. Seeking past the
    // end can succeed; the next read then gets 0 bytes.
    return file.handle != -1 && f && bytes <= static_cast<uint64_t>(LONG_MAX) &&
           std::fseek(f, static_cast<long>(bytes), SEEK_CUR) == 0;
}

void song_file_close(SongFile& file)
{
    if (file.handle != -1 && file.handle != 0)
        std::fclose(reinterpret_cast<std::FILE*>(file.handle));
    // With -1 here a second close does nothing, and later reads and skips fail.
    file.handle = -1;
}

uint8_t* song_pages_alloc(uint32_t bytes)
{
    // Zero-filled, and at least one byte, so null means a failed allocation.
    return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
}

void song_pages_free(uint8_t* pages, uint32_t)
{
    std::free(pages);
}

std::string program_path()
{
    return "intro (in the browser)";
}
