// What the player needs of the system to hold a song: the file read whole,
// the zero-filled memory it decodes the song into, and the program's own path
// for its reports.
#pragma once
#include <cstdint>
#include <string>

struct SongFile {
    intptr_t handle = -1;  // the backend's; -1 while none is open
    uint64_t size = 0;     // bytes, once open
};

// Opens path for reading without waiting on it (a FIFO with no writer is not
// waited on). True when it is a regular file, its size in file.size; false
// otherwise, with nothing left open. No reason is given: the player's report
// says which step failed in its own words.
bool song_file_open(const char* path, SongFile& file);
// Reads up to size bytes from where the last read ended. True with *got bytes
// (0 at the end of the file); false on a read error.
bool song_file_read(SongFile& file, uint8_t* into, uint32_t size, uint32_t* got);
// Moves the read position bytes further on without reading them (a large
// tag the player has no use for). False when the system cannot.
bool song_file_skip(SongFile& file, uint64_t bytes);
// Closes the file; safe on one that is not open.
void song_file_close(SongFile& file);

// bytes (at least 1) of zero-filled memory straight from the system, in large
// pages where it offers them; null when it cannot.
uint8_t* song_pages_alloc(uint32_t bytes);
// Gives back what song_pages_alloc gave for bytes; safe on null.
void song_pages_free(uint8_t* pages, uint32_t bytes);

// The running program's path, as a report names it; "<program name unknown>"
// when the system does not say.
std::string program_path();
