// Files and folders as the system keeps them, for the capture and the live
// folder: a song checked before it is read, a folder made and proved
// writable, and files made exclusively, written whole under a temporary name
// and then renamed. Every call that can fail returns 1 on success and 0 with
// a one-line reason.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// 1 when path is a regular file we may open for reading (opening it never
// waits, as a FIFO would), its size in size; 0 with why ("No such file or
// directory", "not a regular file").
int file_readable(const std::string& path, uint64_t& size, std::string& why);
// What is at path when it is neither absent nor a regular file: "a
// directory", "a FIFO", "a socket" or "a device"; null otherwise. Follows links.
const char* path_other_kind(const std::string& path);
// Makes the folder when it is missing (one level); 1 also when it exists. 0 with why.
int folder_make(const std::string& path, std::string& why);
// Makes the folder (one level may be missing) and proves it writable with a
// file of our own, made and removed. 1, or 0 with error the whole message.
int folder_prepare_for_writing(const std::string& path, std::string& error);
// The names in a folder, "." and ".." left out. 0 with why.
int folder_names(const std::string& path, std::vector<std::string>& names, std::string& why);
// Removes a file; 1 also when there was none. 0 with why.
int file_remove(const std::string& path, std::string& why);
// Makes path anew for writing: whatever was there (a file, a link) is removed
// first, never written through, and the new one is made exclusively. Null
// with why.
std::FILE* file_create_new(const std::string& path, std::string& why);
// Renames from to to, replacing to. 0 with why.
int file_rename(const std::string& from, const std::string& to, std::string& why);
// For the last moments of the process (a signal handler, a fault): removes
// path and waits milliseconds with calls safe there.
void file_remove_now(const char* path);
void pause_now(int milliseconds);
// 1 when standard error is a terminal (progress is rewritten in place).
int stderr_is_terminal();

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
