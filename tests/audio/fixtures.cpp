/*
 * Makes the audio tests' input and their expected output. Sound comes from command-line tools run
 * through the shell: sox synthesises a WAV file, lame encodes it, and mpg123 decodes an MP3 file
 * to raw samples for comparison. The ID3 and APE tags are instead built byte by byte in memory and
 * returned as vectors, which a caller can join to the bytes of a file. Failure of a tool shows as
 * false, or as an empty vector from the reference decode.
 */
#include "tests/audio/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

bool run_shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping whitespace. A file that cannot be
    // opened yields the end iterator at once, hence an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool make_wav(const std::string& path, double seconds, int rate, int channels)
{
    char cmd[512];
    // The length goes in twice because each synth effect takes its own: the first makes the tones,
    // the second mixes in the sweep. The path stands in single quotes and must fit into cmd with
    // the rest of the command.
    std::snprintf(cmd, sizeof cmd,
                  "sox -q -n -r %d -c %d -b 16 '%s' synth %.3f sine 440 sine 663 synth %.3f sine mix 200-3000 "
                  "gain -4 2>/dev/null",
                  rate, channels, path.c_str(), seconds, seconds);
    return run_shell(cmd);
}

bool lame_encode(const std::string& wav, const std::string& mp3, const std::string& options)
{
    // The options are left unquoted so that the shell splits them into separate arguments.
    return run_shell("lame -S --quiet " + options + " '" + wav + "' '" + mp3 + "' 2>/dev/null");
}

// Writes 28 bits as four bytes of seven, high part first, so that no size byte has its top bit
// set. 300 becomes 0, 0, 2, 44, since 2 * 128 + 44 = 300.
static void syncsafe(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>((v >> 21) & 0x7F));
    out.push_back(static_cast<uint8_t>((v >> 14) & 0x7F));
    out.push_back(static_cast<uint8_t>((v >> 7) & 0x7F));
    out.push_back(static_cast<uint8_t>(v & 0x7F));
}

std::vector<uint8_t> id3v2_tag(size_t picture_bytes, size_t padding)
{
    // The picture is noise full of 0xFF bytes followed by sync-like bytes,
    // which is what unsynchronisation escapes.
    std::mt19937 random(7);
    std::vector<uint8_t> picture(picture_bytes);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = (i % 5 == 0) ? 0xFF : (i % 5 == 1) ? 0xFB : static_cast<uint8_t>(random());
    // The picture frame's fields: text encoding 0, the MIME type, picture type 3, and the
    // description "c", with a zero after each string.
    std::vector<uint8_t> payload = {0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 3, 'c', 0};
    payload.insert(payload.end(), picture.begin(), picture.end());
    std::vector<uint8_t> unsynced;
    for (size_t i = 0; i < payload.size(); ++i) {
        unsynced.push_back(payload[i]);
        // FF FB becomes FF 00 FB, while FF 41 stays as it is. A real FF 00 is escaped too, or a
        // reader would drop its zero; so is an FF at the very end.
        if (payload[i] == 0xFF && (i + 1 == payload.size() || payload[i + 1] >= 0xE0 || payload[i + 1] == 0))
            unsynced.push_back(0);
    }
    std::vector<uint8_t> frame = {'A', 'P', 'I', 'C'};
    syncsafe(frame, static_cast<uint32_t>(unsynced.size()));
    frame.push_back(0);
    frame.push_back(0x02); // this frame is unsynchronised
    frame.insert(frame.end(), unsynced.begin(), unsynced.end());
    // A footer excludes padding, so the padding goes before it as a second
    // tag's worth of zeros is not allowed; use a TXXX frame of zeros instead.
    if (padding) {
        std::vector<uint8_t> filler = {'T', 'X', 'X', 'X'};
        // The filler's own ten-byte header counts towards the padding: 100 gives a body of 90. For
        // 10 or less the body is one byte, so the frame takes 11.
        size_t body = padding > 10 ? padding - 10 : 1;
        syncsafe(filler, static_cast<uint32_t>(body));
        filler.push_back(0);
        filler.push_back(0);
        filler.insert(filler.end(), body, 0);
        frame.insert(frame.end(), filler.begin(), filler.end());
    }
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0x80 | 0x10};
    // The size leaves out the ten-byte header and the ten-byte footer; the footer repeats it.
    syncsafe(tag, static_cast<uint32_t>(frame.size()));
    tag.insert(tag.end(), frame.begin(), frame.end());
    std::vector<uint8_t> footer = {'3', 'D', 'I', 4, 0, 0x80 | 0x10};
    syncsafe(footer, static_cast<uint32_t>(frame.size()));
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

std::vector<uint8_t> id3v1_tag()
{
    std::vector<uint8_t> tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    const char title[] = "A test song";
    for (size_t i = 0; i + 1 < sizeof title; ++i)
        tag[3 + i] = static_cast<uint8_t>(title[i]);
    tag[127] = 255;
    return tag;
}

static void le32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first: 2000 is written as D0 07 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> ape_tag()
{
    std::vector<uint8_t> item;
    const char value[] = "A test song";
    le32(item, sizeof value - 1);
    le32(item, 0);
    for (const char* k = "Title"; *k; ++k)
        item.push_back(static_cast<uint8_t>(*k));
    item.push_back(0);
    item.insert(item.end(), value, value + sizeof value - 1);
    // Header and footer are the same 32 bytes except for the flags. The stored size counts the
    // item and the footer but not the header: 25 + 32 = 57.
    auto block = [&](uint32_t flags) {
        std::vector<uint8_t> b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        le32(b, 2000);
        le32(b, static_cast<uint32_t>(item.size() + 32));
        le32(b, 1);
        le32(b, flags);
        b.insert(b.end(), 8, 0);
        return b;
    };
    std::vector<uint8_t> tag = block(0xA0000000u); // header present, this is the header
    tag.insert(tag.end(), item.begin(), item.end());
    std::vector<uint8_t> footer = block(0x80000000u);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

std::vector<uint8_t> mpg123_reference(const std::string& mp3)
{
    std::string raw = mp3 + ".ref.raw";
    // The samples go to standard output and from there into a file next to the MP3.
    if (!run_shell("mpg123 -q -r 44100 --stereo -e s16 -s '" + mp3 + "' > '" + raw + "' 2>/dev/null"))
        return {};
    return read_bytes(raw);
}
