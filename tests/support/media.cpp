/*
 * Runs ffmpeg and ffprobe as child processes and turns their output into samples, checksums and
 * counts that a test can compare. The three checksum functions differ only in their input options
 * and share md5_lines for the rest. The MP4 functions use neither tool: they load the whole file
 * and walk its boxes with each_box, which mp4_sound_edit nests to get from the movie down to the
 * edit list. A tool that fails gives an empty result or -1, so callers should check for that
 * before comparing.
 */
#include "tests/support/media.h"

#include "fixtures/process.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

std::vector<int16_t> decode_sound(const std::string& path)
{
    TempDir dir;
    std::string raw = dir.file("sound.raw");
    ProcessResult r = run_process(
        {"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar", "44100", raw}, {},
        120);
    if (r.exit_code != 0)
        return {};
    std::string bytes = read_file(raw);
    // An odd last byte is dropped: 9 bytes give 4 samples, and the copy takes 8. Copying the bytes
    // as they are relies on a little-endian host, as the file is s16le.
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// input ends with -i and its source, because ffmpeg applies the options before -i to that input;
// the ones added here apply to the output.
static std::vector<std::string> md5_lines(const std::vector<std::string>& input)
{
    std::vector<std::string> argv{"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), {"-map", "0:v:0", "-pix_fmt", "rgb24", "-f", "framemd5", "-"});
    ProcessResult r = run_process(argv, {}, 120);
    std::vector<std::string> lines;
    if (r.exit_code != 0)
        return lines;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Keeps only the checksum after the last comma. The timestamps before it are dropped, so
        // equal pictures match even when the files time them differently.
        lines.push_back(line.substr(line.rfind(',') + 1));
    }
    return lines;
}

std::vector<std::string> frame_md5s(const std::string& path)
{
    return md5_lines({"-i", path});
}

std::vector<std::string> png_frame_md5s(const std::string& dir)
{
    return md5_lines({"-f", "image2", "-i", dir + "/frame_%06d.png"});
}

std::vector<std::string> raw_frame_md5s(const std::string& path, int width, int height)
{
    return md5_lines({"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size",
                      std::to_string(width) + "x" + std::to_string(height), "-i", path});
}

int count_video_frames(const std::string& path)
{
    ProcessResult r = run_process({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                   "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path},
                                  {}, 120);
    if (r.exit_code != 0 || r.out.empty())
        return -1;
    return std::atoi(r.out.c_str());
}

namespace {

uint64_t be(const std::string& d, std::size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return v;
}

// Calls f(type, body_start, body_end) for each box in [start, end).
template <typename F>
void each_box(const std::string& d, std::size_t start, std::size_t end, F f)
{
    while (start + 8 <= end) {
        uint64_t size = be(d, start, 4);
        std::size_t header = 8;
        if (size == 1) {
            size = be(d, start + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - start;
        }
        // A size below the header's own length could leave start where it is and loop forever.
        if (size < header || start + size > end)
            return;
        f(d.substr(start + 4, 4), start + header, start + static_cast<std::size_t>(size));
        start += static_cast<std::size_t>(size);
    }
}

}  // namespace

SoundEdit mp4_sound_edit(const std::string& path)
{
    const std::string d = read_file(path);
    SoundEdit result;
    each_box(d, 0, d.size(), [&](const std::string& type, std::size_t b, std::size_t e) {
        if (type != "moov")
            return;
        each_box(d, b, e, [&](const std::string& t, std::size_t tb, std::size_t te) {
            // Two times follow the 4 bytes of version and flags, 8 bytes each in version 1 and 4
            // in version 0, so the scale is at 4 + 16 = 20 or 4 + 8 = 12.
            if (t == "mvhd")
                result.movie_timescale = static_cast<int64_t>(be(d, tb + (d[tb] == 1 ? 20 : 12), 4));
            if (t != "trak")
                return;
            bool sound = false;
            // Held until the whole track is read, since the edit list may come before the handler
            // that marks the track as sound.
            int64_t track_scale = 0, media_time = -1, duration = -1;
            each_box(d, tb, te, [&](const std::string& u, std::size_t ub, std::size_t ue) {
                if (u == "edts") {
                    each_box(d, ub, ue, [&](const std::string& v, std::size_t vb, std::size_t) {
                        if (v != "elst")
                            return;
                        // The first entry starts at 8, after version, flags and entry count. Its
                        // media time follows the duration, at 8 + 8 = 16 in version 1 or 8 + 4 =
                        // 12 in version 0.
                        const bool wide = d[vb] == 1;
                        duration = static_cast<int64_t>(be(d, vb + 8, wide ? 8 : 4));
                        media_time = static_cast<int64_t>(be(d, vb + (wide ? 16 : 12), wide ? 8 : 4));
                    });
                }
                if (u == "mdia") {
                    each_box(d, ub, ue, [&](const std::string& v, std::size_t vb, std::size_t) {
                        if (v == "mdhd")
                            track_scale = static_cast<int64_t>(be(d, vb + (d[vb] == 1 ? 20 : 12), 4));
                        if (v == "hdlr")
                            sound = d.compare(vb + 8, 4, "soun") == 0;
                    });
                }
            });
            if (sound && result.media_time < 0) {
                result.media_time = media_time;
                result.track_timescale = track_scale;
                result.duration = duration;
            }
        });
    });
    // Waits until both scales are known, whatever the box order. A duration of 2000 at 1000 units
    // a second becomes 2000 * 44100 / 1000 = 88200 samples.
    if (result.movie_timescale > 0 && result.duration >= 0)
        result.duration = result.duration * result.track_timescale / result.movie_timescale;
    return result;
}

double snr_db(const std::vector<int16_t>& want, const std::vector<int16_t>& got)
{
    const std::size_t n = want.size() < got.size() ? want.size() : got.size();
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = want[i], g = got[i];
        signal += w * w;
        noise += (w - g) * (w - g);
    }
    // Avoids dividing by zero; an empty common length ends here too. Otherwise a lone sample of
    // 100 decoded as 90 gives 10000 / 100, or 20 dB.
    if (noise == 0.0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(signal / noise);
}

std::vector<std::string> mp4_top_level_boxes(const std::string& path)
{
    const std::string d = read_file(path);
    std::vector<std::string> types;
    each_box(d, 0, d.size(), [&](const std::string& type, std::size_t, std::size_t) { types.push_back(type); });
    return types;
}
