/*
 * Builds the text by which two chunks can be compared: equal inputs give equal words. The results
 * of song_identity and live_identity are passed to part_record_text, which joins them with the
 * options and the span. Files and samples enter as hashes, numbers in a form that reads back
 * exactly.
 */
#include "app/export/part_record.h"

#include "app/options/options.h"
#include "platform/files.h"

#include <cstdio>

namespace {

constexpr std::uint64_t fnv_offset = 14695981039346656037u;
constexpr std::uint64_t fnv_prime = 1099511628211u;

// Passing an earlier result as hash continues it over more bytes; size 0 returns hash unchanged.
std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t size, std::uint64_t hash = fnv_offset)
{
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= fnv_prime;
    }
    return hash;
}

std::string hex(std::uint64_t value)
{
    char text[20];
    // Zero-padded to a fixed 16 digits: 255 becomes 00000000000000ff.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The shortest of %.15g and %.17g that reads back as the same double, so
// that 0.5 stays "0.5" and every value compares exactly.
std::string number(double value)
{
    char text[40];
    // For 0.1 + 0.2, 15 digits give 0.3, which reads back as another double, so 17 give
    // 0.30000000000000004.
    for (int digits : {15, 17}) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        double back = 0.0;
        if (std::sscanf(text, "%lf", &back) == 1 && back == value)
            break;
    }
    return text;
}

std::string point(const float p[3])
{
    char text[64];
    // Nine significant digits are enough for any finite float to read back the same.
    std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g", static_cast<double>(p[0]), static_cast<double>(p[1]),
                  static_cast<double>(p[2]));
    return text;
}

// Larger than live_read_once takes of either file: what it takes reads whole.
constexpr std::size_t live_file_max = 1024 * 1024;

}  // namespace

std::string song_identity(const std::uint8_t* pcm, std::size_t bytes, std::int64_t samples)
{
    // Null pcm gives the hash of no bytes, still prefixed with the samples passed in.
    return std::to_string(samples) + ":" + hex(pcm ? fnv1a(pcm, bytes) : fnv_offset);
}

bool live_identity(const std::string& dir, std::string& identity, std::string& error)
{
    if (dir.empty()) {
        identity = "program=built-in tracks=built-in";
        return true;
    }
    identity.clear();
    for (const char* name : {"scene.frag", "tracks.txt"}) {
        const std::string path = dir + "/" + name;
        std::string text, why;
        if (!file_read_bounded(path, live_file_max, text, why)) {
            error = "cannot read " + path + ": " + why;
            return false;
        }
        // An empty identity marks the first file, hence the clear above. If the second file fails,
        // identity keeps the program word alone.
        identity += identity.empty() ? "program=" : " tracks=";
        identity += hex(fnv1a(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    return true;
}

std::string part_record_text(const Options& options, double from_seconds, double to_seconds, int chunk,
                             const std::string& song, const std::string& live)
{
    std::string text = "size=" + std::to_string(options.width) + "x" + std::to_string(options.height);
    text += " scale=" + number(options.scale);
    text += " fps=" + number(options.fps);
    text += " span=" + number(from_seconds) + "-" + number(to_seconds);
    text += std::string(" lossless=") + (options.lossless ? "yes" : "no");
    text += " chunk=" + std::to_string(chunk) + "/" + std::to_string(options.chunks);
    text += " pose=" + (options.has_pose ? point(options.eye) + ":" + point(options.target) : std::string("scripted"));
    text += " song=" + song;
    // live brings its own program= and tracks= keys, so only a blank is added.
    text += " " + live;
    return text;
}
