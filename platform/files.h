// Files and folders as the system keeps them, for the capture and the live
// folder: a song checked before it is read, a folder made and proved
// writable, and files made exclusively, written whole under a temporary name
// and then renamed. Every call that can fail returns true on success and
// false with a one-line reason in error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// True when path is a regular file we may open for reading (opening it never
// waits, as a FIFO would), its size in size; false with error ("No such file
// or directory", "not a regular file").
bool file_readable(const std::string& path, uint64_t& size, std::string& error);
// What is at path when it is neither absent nor a regular file: "a
// directory", "a FIFO", "a socket" or "a device"; null otherwise. Follows links.
const char* path_other_kind(const std::string& path);
// The whole of a regular file of at most max_bytes into text. Never waits:
// a FIFO, a device or a folder (or a link to one) is refused without a byte
// read ("not a regular file"), and so is a file larger than max_bytes ("larger
// than N bytes"), also one that grows past it while it is read.
bool file_read_bounded(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error);
// True when path is a folder (or a link to one).
bool path_is_folder(const std::string& path);
// True when nothing at all is at path, not even a link that leads nowhere.
bool path_absent(const std::string& path);
// Makes the folder when it is missing (one level); true also when it exists.
bool folder_make(const std::string& path, std::string& error);
// Makes the folder (one level may be missing) and proves it writable with a
// file of our own, made and removed. On false, error is the whole message.
bool folder_prepare_for_writing(const std::string& path, std::string& error);
// The names in a folder, "." and ".." left out.
bool folder_names(const std::string& path, std::vector<std::string>& names, std::string& error);
// Removes a file; true also when there was none.
bool file_remove(const std::string& path, std::string& error);
// Makes path anew for writing: whatever was there (a file, a link) is removed
// first, never written through, and the new one is made exclusively. Null
// with error.
std::FILE* file_create_new(const std::string& path, std::string& error);
// Renames from to to, replacing to.
bool file_rename(const std::string& from, const std::string& to, std::string& error);
// For the last moments of the process (a signal handler, a fault): removes
// path and waits milliseconds with calls safe there.
void file_remove_now(const char* path);
void pause_now(int milliseconds);
// Writes text to standard error with a call safe there, nothing buffered.
void stderr_write_now(const char* text);
// True when standard error is a terminal (progress is rewritten in place).
bool stderr_is_terminal();

// While one lives, the calling thread takes none of the signals that stop a
// process, and neither does a thread started meanwhile (it inherits the
// mask): their handlers may wait for such a thread.
class StoppingSignalsHeld {
public:
    StoppingSignalsHeld();
    ~StoppingSignalsHeld();
    StoppingSignalsHeld(const StoppingSignalsHeld&) = delete;
    StoppingSignalsHeld& operator=(const StoppingSignalsHeld&) = delete;

private:
    alignas(16) unsigned char saved_[128];  // the previous mask, where the system keeps one
};
