/*
 * Carries out file, folder and standard error work through Win32, turning UTF-8 paths into wide
 * text before the system sees them. Functions with an error parameter return false or null on
 * failure and put the reason there, while the plain questions give only their answer. Before a
 * file is read, its attributes rule out a folder and its open handle must be of disk type, which
 * refuses pipes and devices. No state is kept between calls: a handle is closed before return or
 * passes to the returned stream.
 */
#include "platform/files.h"

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

#include <cstring>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace {

DWORD attributes_of(const std::string& path)
{
    return GetFileAttributesW(wide_from_utf8(path).c_str());
}

// INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it is ruled out first;
// otherwise a missing path would count as a folder.
bool is_folder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Proves readability by really opening the file for reading. The size is written only on success.
bool file_readable(const std::string& path, uint64_t& size, std::string& error)
{
    // CreateFileW without backup semantics refuses a folder with an access error, so asking first
    // gives the clearer reason.
    if (is_folder(attributes_of(path))) {
        error = "not a regular file";
        return false;
    }
    HANDLE file = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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

// Reads the whole file, or fails if it holds more than max_bytes. The text is swapped in at the
// very end, so a failure leaves the caller's string as it was.
bool file_read_bounded(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error)
{
    if (is_folder(attributes_of(path))) {
        error = "not a regular file";
        return false;
    }
    HANDLE file = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = win32_last_error();
        return false;
    }
    LARGE_INTEGER bytes;
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &bytes) && bytes.QuadPart >= 0;
    if (!ok)
        error = "not a regular file";
    else if (static_cast<uint64_t>(bytes.QuadPart) > max_bytes) {
        ok = false;
        error = "larger than " + std::to_string(max_bytes) + " bytes";
    }
    // One byte more than the bound is asked for: a file that grew past it
    // since the check is refused, not cut.
    std::string all;
    // The spare byte lets an unchanged file reach its end without growing the buffer: 10 bytes get
    // 11, the first read can bring 10 and the next brings 0. It also gives an empty file a byte to
    // read into.
    if (ok)
        all.resize(static_cast<std::size_t>(bytes.QuadPart) + 1);
    std::size_t got = 0;
    while (ok) {
        // A full buffer means the file grew. With a bound of 100 and a file first seen at 60
        // bytes, the buffer is 61, then 101 because 122 is capped; once 101 bytes are in, the loop
        // stops and the check below refuses the file.
        if (got == all.size()) {
            if (all.size() > max_bytes)
                break;
            all.resize(all.size() * 2 < max_bytes + 1 ? all.size() * 2 : max_bytes + 1);
        }
        // A read may bring less than was asked, so got moves on by the true count and only a read
        // of zero bytes means the end.
        const std::size_t room = all.size() - got;
        DWORD n = 0;
        if (!ReadFile(file, &all[got], room < 65536 ? static_cast<DWORD>(room) : 65536, &n, nullptr)) {
            ok = false;
            error = win32_last_error();
        } else if (n == 0) {
            break;
        } else {
            got += n;
        }
    }
    CloseHandle(file);
    if (ok && got > max_bytes) {
        ok = false;
        error = "larger than " + std::to_string(max_bytes) + " bytes";
    }
    if (!ok)
        return false;
    all.resize(got);
    text.swap(all);
    return true;
}

bool path_is_folder(const std::string& path)
{
    return is_folder(attributes_of(path));
}

// True only when the system says that the file or a folder on the way to it is missing. Any other
// failure, such as denied access, gives false, so false does not prove that the path exists.
bool path_absent(const std::string& path)
{
    if (GetFileAttributesW(wide_from_utf8(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Names the kind for a message. Null covers a disk file as well as a path that is missing or
// cannot be opened, so it does not mean that the path is a regular file.
const char* path_other_kind(const std::string& path)
{
    const DWORD attributes = attributes_of(path);
    if (is_folder(attributes))
        return "a directory";
    // Opened for no access at all: a pipe or a device is asked its type
    // without a byte read or written.
    HANDLE file = CreateFileW(wide_from_utf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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

// A name already in use counts as success, even when it belongs to a file, so a caller that needs
// a folder must check, as folder_prepare_for_writing does.
bool folder_make(const std::string& path, std::string& error)
{
    if (!CreateDirectoryW(wide_from_utf8(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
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
    const std::wstring folder = wide_from_utf8(path);
    wchar_t probe[MAX_PATH + 16];
    // With 0 as its number, GetTempFileNameW creates the file, which is the actual test of write
    // access. It takes folder paths of at most MAX_PATH - 14 characters, and the name it makes is
    // left in probe for the deletion.
    if (folder.size() >= MAX_PATH - 14 || GetTempFileNameW(folder.c_str(), L"icp", 0, probe) == 0) {
        error = "cannot write into the capture directory " + path + ": " + win32_last_error();
        return false;
    }
    DeleteFileW(probe);
    return true;
}

// Lists files and subfolders alike, by bare name and in the order the system gives them.
bool folder_names(const std::string& path, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(wide_from_utf8(path + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        // No match at all is an empty list and a success; a missing folder gives
        // ERROR_PATH_NOT_FOUND instead and fails.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        error = win32_last_error();
        return false;
    }
    do {
        const std::string name = utf8_from_wide(std::wstring(entry.cFileName));
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return true;
}

// A file that is already gone counts as removed.
bool file_remove(const std::string& path, std::string& error)
{
    if (!DeleteFileW(wide_from_utf8(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        error = win32_last_error();
        return false;
    }
    return true;
}

// Returns a binary write stream on a file that did not exist before; the caller closes it.
std::FILE* file_create_new(const std::string& path, std::string& error)
{
    const std::wstring name = wide_from_utf8(path);
    // The result is not needed: if the old file is still there, CREATE_NEW fails and reports it.
    // Removing the name first means an existing file or link is replaced and not written through.
    DeleteFileW(name.c_str());
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = win32_last_error();
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    std::FILE* f = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!f) {
        error = "cannot open a stream on the new file";
        // Ownership moves from the handle to the descriptor and then to the stream. Once a
        // descriptor exists, closing it closes the handle too, so exactly one of the two is closed
        // here.
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        DeleteFileW(name.c_str());
    }
    return f;
}

// Replaces an existing target. Copying is not allowed for, so a move to another volume fails.
bool file_rename(const std::string& from, const std::string& to, std::string& error)
{
    if (!MoveFileExW(wide_from_utf8(from).c_str(), wide_from_utf8(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = win32_last_error();
        return false;
    }
    return true;
}

void file_remove_now(const char* path)
{
    // No allocation here, a fault may have hit the heap: the name is
    // converted into a buffer on the stack.
    wchar_t name[4096];
    // The length -1 converts the terminating null as well. A name that does not fit gives 0, and
    // then nothing is deleted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, name, 4096);
    if (n > 0)
        DeleteFileW(name);
}

void pause_now(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

// Writes straight to the handle, past the C stream and its buffer.
void stderr_write_now(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

bool stderr_is_terminal()
{
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so output sent to a file or a pipe gives
    // false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) ? 1 : 0;
}

// Console events arrive on a thread of their own and interrupt none: there
// is no mask to hold.
StoppingSignalsHeld::StoppingSignalsHeld() : saved_{} {}

StoppingSignalsHeld::~StoppingSignalsHeld() {}
