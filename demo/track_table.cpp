/*
 * Turns the sync keys into an editable text table and back. Both directions go through track_names
 * and the same layout, track by track with 28 keys each, so what track_table_format writes
 * track_table_parse reads. The parser checks each row as it comes, using parse_key for the numbers
 * and shown for words quoted in messages. It hands over the keys only when the whole table has
 * passed.
 */
#include "demo/track_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

// Indexed by SyncTrack, so the order must follow that enum; a name's place here also decides where
// its parsed keys go.
static const char* const track_names[sync_track_count] = {"eye_x", "eye_y", "eye_z", "light_r", "light_g", "light_b"};

const char* sync_track_name(SyncTrack track)
{
    return track_names[track];
}

std::string track_table_format(const int8_t* keys)
{
    std::string text = "# sync tracks: one row a track, its name and its 28 keys (-128 to 127);\n"
                       "# eye keys are half the eye's coordinate, light keys ten times its level\n";
    for (int t = 0; t < sync_track_count; ++t) {
        std::string row = track_names[t];
        // The longest names have 7 letters, so a width of 8 lines up the columns.
        row.resize(8, ' ');
        for (int i = 0; i < sync_track_keys; ++i) {
            std::string key = std::to_string(keys[t * sync_track_keys + i]);
            // Right-aligns keys in 5 characters: "7" gets four blanks, "-128" gets one.
            row += std::string(key.size() < 4 ? 5 - key.size() : 1, ' ') + key;
        }
        text += row + "\n";
    }
    return text;
}

// A whole number from -128 to 127, written plainly.
static bool parse_key(const std::string& word, int8_t& key)
{
    const std::size_t digits = word[0] == '-' ? 1 : 0;
    // Refuses a lone "-", a plus sign and fractions. At most three digits pass, so strtol cannot
    // overflow; 128 to 999 are left to the range check.
    if (word.size() == digits || word.size() > digits + 3 ||
        !std::all_of(word.begin() + static_cast<long>(digits), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long value = std::strtol(word.c_str(), nullptr, 10);
    if (value < -128 || value > 127)
        return false;
    key = static_cast<int8_t>(value);
    return true;
}

// A word from the file as a message shows it: a byte no terminal shows (a
// control character, a NUL that would end the message) as \xNN.
static std::string shown(const std::string& word)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : word) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not count as control characters and pass
        // unchanged. An escape byte comes out as \x1b.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool track_table_parse(const std::string& text, int8_t* keys, std::string& error)
{
    // Rows collect here first, which is what leaves the caller's keys untouched on an error.
    int8_t read[sync_key_total] = {};
    bool seen[sync_track_count] = {};
    // A byte order mark, which some editors put at the start of a UTF-8
    // file, is no part of the table.
    const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::istringstream lines(bom ? text.substr(3) : text);
    std::string line;
    // Skipped lines count too, so the number in a message is the line's place in the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string name;
        // Extraction drops all white space, including the carriage return of a Windows line end. A
        // # is special only at the start of the first word; later in a row it is read as a key.
        if (!(words >> name) || name[0] == '#')
            continue;
        const auto at = std::find_if(std::begin(track_names), std::end(track_names),
                                     [&name](const char* n) { return name == n; });
        const std::string where = "line " + std::to_string(number) + ": ";
        if (at == std::end(track_names)) {
            error = where + "no track is called \"" + shown(name) + "\" (eye_x, eye_y, eye_z, light_r, light_g, light_b)";
            return false;
        }
        const int track = static_cast<int>(at - std::begin(track_names));
        if (seen[track]) {
            error = where + "the track " + name + " has a second row";
            return false;
        }
        seen[track] = true;
        int count = 0;
        for (std::string word; words >> word; ++count) {
            // Must come before the key is stored: a 29th key would land in the next track's row
            // or, for the last track, past the end of the array.
            if (count == sync_track_keys) {
                error = where + "the track " + name + " has more than 28 keys";
                return false;
            }
            // Key 3 of eye_y, track 1, goes to 1 * 28 + 3 = 31.
            if (!parse_key(word, read[track * sync_track_keys + count])) {
                error = where + "key " + std::to_string(count) + " of " + name + ", \"" + shown(word) +
                        "\", is no whole number from -128 to 127";
                return false;
            }
        }
        if (count != sync_track_keys) {
            error = where + "the track " + name + " has " + std::to_string(count) + " keys, not 28";
            return false;
        }
    }
    for (int t = 0; t < sync_track_count; ++t)
        if (!seen[t]) {
            error = std::string("the track ") + track_names[t] + " has no row";
            return false;
        }
    std::copy(read, read + sync_key_total, keys);
    return true;
}
