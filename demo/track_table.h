// The six sync tracks as a plain text table, one row a track: its name and
// its 28 keys, blank-separated. Lines that start with # and blank lines are
// left out when read.
#pragma once
#include "demo/timeline.h"

#include <cstdint>
#include <string>

// The row name of a track ("eye_x", ..., "light_b").
const char* sync_track_name(SyncTrack track);
// The table of these keys (sync_key_total of them, track by track), with a
// comment line at the top that says the format.
std::string track_table_format(const int8_t* keys);
// Reads a table into keys (sync_key_total). Each track's row once, in any
// order, each with exactly 28 whole keys from -128 to 127. True on success;
// false with one line in error ("line N: ...") and keys untouched.
bool track_table_parse(const std::string& text, int8_t* keys, std::string& error);
