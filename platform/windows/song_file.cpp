/*
 * Reads a song front to back through a Windows file handle, which SongFile carries as an integer,
 * and supplies zeroed pages of memory and the program's own path. A successful open must come
 * first; reads and skips then move the same file position, and close ends the use of the handle.
 */
#include "platform/song_file.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cstdint>

bool song_file_open(const char* path, SongFile& file)
{
    file = SongFile{};
    HANDLE handle = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // A directory does not open here, but a pipe or a device would: neither
    // is a file to read a song from.
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
        CloseHandle(handle);
        return false;
    }
    file.handle = reinterpret_cast<intptr_t>(handle);
    file.size = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool song_file_read(SongFile& file, uint8_t* into, uint32_t size, uint32_t* got)
{
    DWORD n = 0;
    *got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so true with *got at 0 means the end,
    // and false means an error.
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), into, size, &n, nullptr))
        return false;
    *got = n;
    return true;
}

bool song_file_skip(SongFile& file, uint64_t bytes)
{
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(bytes);
    // The range test comes first because a larger count would turn negative and move backwards. A
    // skip beyond the end still succeeds; the next read then gets 0 bytes.
    return bytes <= static_cast<uint64_t>(INT64_MAX) &&
           SetFilePointerEx(reinterpret_cast<HANDLE>(file.handle), distance, nullptr, FILE_CURRENT);
}

void song_file_close(SongFile& file)
{
    if (file.handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    file.handle = -1;
}

// Committed pages come zero-filled from the system.
uint8_t* song_pages_alloc(uint32_t bytes)
{
    // VirtualAlloc refuses a size of 0, so an empty request still gets one page and a null result
    // means failure alone.
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void song_pages_free(uint8_t* pages, uint32_t)
{
    if (pages)
        VirtualFree(pages, 0, MEM_RELEASE);
}

std::string program_path()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    // A path that does not fit is cut and reported as the full buffer size, so n equal to that
    // size is no usable name.
    if (n == 0 || n >= MAX_PATH * 4)
        return "<program name unknown>";
    return utf8_from_wide(path, n);
}
