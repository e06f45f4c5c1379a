#include "platform/files.h"

#include "platform/windows/win32_error.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace {

DWORD attributes_of(const std::string& path)
{
    return GetFileAttributesA(path.c_str());
}

bool is_folder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool file_readable(const std::string& path, uint64_t& size, std::string& error)
{
    if (is_folder(attributes_of(path))) {
        error = "not a regular file";
        return false;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = win32_last_error();
        return false;
    }
    LARGE_INTEGER bytes;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &bytes);
    CloseHandle(file);
    if (!regular) {
        error = "not a regular file";
        return false;
    }
    size = static_cast<uint64_t>(bytes.QuadPart);
    return true;
}

const char* path_other_kind(const std::string& path)
{
    const DWORD attributes = attributes_of(path);
    if (is_folder(attributes))
        return "a directory";
    // Opened for no access at all: a pipe or a device is asked its type
    // without a byte read or written.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (type == FILE_TYPE_PIPE)
        return "a FIFO";
    if (type == FILE_TYPE_CHAR)
        return "a device";
    return nullptr;
}

bool folder_make(const std::string& path, std::string& error)
{
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = win32_last_error();
        return false;
    }
    return true;
}

bool folder_prepare_for_writing(const std::string& path, std::string& error)
{
    std::string reason;
    if (!folder_make(path, reason)) {
        error = "cannot create the capture directory " + path + ": " + reason;
        return false;
    }
    if (!is_folder(attributes_of(path))) {
        error = "the capture path " + path + " is not a directory";
        return false;
    }
    // The system makes a file of a new name there: nothing is written through.
    char probe[MAX_PATH + 16];
    if (path.size() >= MAX_PATH - 14 || GetTempFileNameA(path.c_str(), "icp", 0, probe) == 0) {
        error = "cannot write into the capture directory " + path + ": " + win32_last_error();
        return false;
    }
    DeleteFileA(probe);
    return true;
}

bool folder_names(const std::string& path, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        error = win32_last_error();
        return false;
    }
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return true;
}

bool file_remove(const std::string& path, std::string& error)
{
    if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        error = win32_last_error();
        return false;
    }
    return true;
}

std::FILE* file_create_new(const std::string& path, std::string& error)
{
    DeleteFileA(path.c_str());
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = win32_last_error();
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    std::FILE* f = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!f) {
        error = "cannot open a stream on the new file";
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        DeleteFileA(path.c_str());
    }
    return f;
}

bool file_rename(const std::string& from, const std::string& to, std::string& error)
{
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = win32_last_error();
        return false;
    }
    return true;
}

void file_remove_now(const char* path)
{
    DeleteFileA(path);
}

void pause_now(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

bool stderr_is_terminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) ? 1 : 0;
}

// Console events arrive on a thread of their own and interrupt none: there
// is no mask to hold.
StoppingSignalsHeld::StoppingSignalsHeld() : saved_{} {}

StoppingSignalsHeld::~StoppingSignalsHeld() {}
