#include "app/options/containers.h"

#include "demo/constants.h"

#include <cctype>

static_assert(sample_rate == 44100, "the .mp4 rows give the movie time scale as the sample rate");

// .mp4 is for sharing: AAC plays in every browser and phone, the edit list
// cuts the encoder's priming, a movie time scale of the sample rate lets it
// say the sound's length to the sample, and the index goes first so that a
// player starts before the file has fully arrived. Its chunks carry ALAC so
// that the AAC is encoded once, at the join, where the sound is numbered
// afresh by its samples (the concat demuxer steps each part on by its
// container's duration, which need not be the sound's to the sample).
// .mkv keeps the decoded samples bit for bit in FLAC, and with --lossless
// the frames too (FFV1 in the renderer's own byte order). WebM only takes
// lossy sound, and Opus cannot be joined without a seam: no chunks.
// A chunk carries the record of the options it was made with as a metadata
// tag of its own, which MP4 keeps only with use_metadata_tags.
static const std::vector<Container> rows = {
    {".mp4", "mp4", "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p",
     "-c:a aac -b:a 256k -movie_timescale 44100", "-c:a alac",
     "-c:v copy -af asetpts=N/SR/TB -c:a aac -b:a 256k -movie_timescale 44100", "", "-movflags +faststart",
     "-movflags +use_metadata_tags"},
    {".mkv", "matroska", "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p", "-c:a flac", "-c:a flac",
     "-c copy", "-c:v ffv1 -level 3 -pix_fmt bgr0", "", ""},
    {".webm", "webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 0 -crf 30 -pix_fmt yuv420p",
     "-c:a libopus -b:a 192k", "", "", "", "", ""},
};

const std::vector<Container>& container_table()
{
    return rows;
}

std::string path_extension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..")
        return "";
    return name.substr(dot);
}

std::string lower_extension(const std::string& path)
{
    std::string ext = path_extension(path);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

const Container* find_container(const std::string& path)
{
    const std::string ext = lower_extension(path);
    for (const auto& row : rows)
        if (ext == row.extension)
            return &row;
    return nullptr;
}

const char* container_muxer(const std::string& path)
{
    const Container* row = find_container(path);
    return row ? row->muxer : nullptr;
}

std::string container_names()
{
    std::string names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            names += i + 1 == rows.size() ? " or " : ", ";
        names += rows[i].extension;
    }
    return names;
}

std::vector<std::string> container_args(const char* field)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* c = field; *c; ++c) {
        if (*c != ' ') {
            word += *c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string container_table_text()
{
    std::string text = "# extension\tmuxer\tpicture\tsound\tchunk sound\tjoin\tlossless\tmuxer flags\tchunk flags\n";
    for (const auto& row : rows) {
        for (const char* field : {row.extension, row.muxer, row.picture, row.sound, row.chunk_sound, row.join,
                                  row.lossless, row.muxer_flags}) {
            text += field;
            text += '\t';
        }
        text += row.chunk_flags;
        text += '\n';
    }
    return text;
}
