// The video containers --capture exports to: one row each, read by the option
// check, the export's ffmpeg command and tools/export.sh (through
// `intro --containers`), so that a new container is one row.
#pragma once
#include <string>
#include <vector>

// ffmpeg arguments are words separated by single spaces; "" is none.
struct Container {
    const char* extension;    // lower case with its dot: ".mp4"
    const char* muxer;        // ffmpeg's -f value, for a file whose name does not say it
    const char* picture;      // the picture's codec
    const char* sound;        // the sound's codec for a whole export
    const char* chunk_sound;  // the sound's codec for a chunk joined later; "" = no chunks
    const char* join;         // the join's codecs, the parts read by the concat demuxer
    const char* lossless;     // the picture's codec with --lossless; "" = none
    const char* muxer_flags;  // for a whole export and the join, not for the chunks
    const char* chunk_flags;  // for a chunk: what lets its record of the options into the file
};

// The path's extension in lower case with its dot (".mp4"); "" when none.
// The extension of path's last name, its dot included ("" for none, and for
// a name whose only dot is its first character), taken from the UTF-8 bytes
// as they are: no conversion through a code page can change or refuse it.
std::string path_extension(const std::string& path);
std::string lower_extension(const std::string& path);

// Every row, in the order of the table.
const std::vector<Container>& container_table();

// The row for path's extension (any letter case), null when it names none.
const Container* find_container(const std::string& path);

// The muxer for path ("mp4", "matroska", "webm"), null when it names no container.
const char* container_muxer(const std::string& path);

// The extensions for a message: ".mp4, .mkv or .webm".
std::string container_names();

// The words of one argument field: "-c:a flac" -> {"-c:a", "flac"}.
std::vector<std::string> container_args(const char* field);

// The table for tools/export.sh: a comment line naming the columns, then one
// line a row, its fields separated by tabs (an empty field is an empty string).
std::string container_table_text();
