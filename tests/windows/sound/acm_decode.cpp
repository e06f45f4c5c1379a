// Decodes an MP3 file through the Windows decoder operations the way the
// player does (the count of the image from its first frame, then whole
// 522-byte blocks from the image's start into a buffer of the counted
// length) and writes that buffer as raw 16-bit stereo PCM. A Linux test
// compares it with the player's libmpg123 decode of the same file.
// Usage: acm_decode.exe SONG.mp3 OUT.raw; prints "frames F decoded D delay
// L measured M": the counted frames, the decoded bytes, and the decoder's
// filterbank delay with whether it was measured (1) or assumed (0).
#include "platform/mpeg/mp3_probe.h"
#include "platform/mp3_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static int fail(const char* what, const std::string& why)
{
    std::fprintf(stderr, "acm_decode: %s: %s\n", what, why.c_str());
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: acm_decode SONG.mp3 OUT.raw\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in)
        return fail("cannot open the song", argv[1]);
    std::vector<uint8_t> image;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        image.insert(image.end(), chunk, chunk + n);
    std::fclose(in);
    const uint32_t size = static_cast<uint32_t>(image.size());

    const Mp3DecoderOps* ops = &platform_mp3_decoder();
    Mp3Probe probe;
    if (!mp3_probe(image.data(), size, &probe))
        return fail("no MPEG audio stream", "the probe finds no frame");
    uint64_t frames = 0;
    std::string why;
    if (!ops->count_samples(image.data() + probe.first_frame, size - probe.first_frame, &frames, why))
        return fail("count_samples", why);
    if (!ops->library_ready(why))
        return fail("library_ready", why);
    Mp3Feed* feed = nullptr;
    Mp3OpenFailure failure = Mp3OpenFailure::other;
    if (!ops->open(&feed, failure, why))
        return fail("open", why);
    uint32_t room = 0;
    if (!ops->output_size(feed, 522, &room, why))
        return fail("output_size", why);
    if (room == 0)
        return fail("output_size", "no room");
    if (!ops->prepare(feed, why))
        return fail("prepare", why);
    std::vector<uint8_t> pcm(static_cast<size_t>(frames) * 4);
    std::vector<uint8_t> out(room);
    size_t written = 0;
    for (uint32_t at = 0; at + 522 <= size; at += 522) {
        uint32_t used = 0;
        if (!ops->convert(feed, image.data() + at, 522, out.data(), room, &used, why))
            return fail("convert", why);
        size_t take = std::min<size_t>(used, pcm.size() - written);
        std::memcpy(pcm.data() + written, out.data(), take);
        written += take;
    }
    if (!ops->unprepare(feed, why))
        return fail("unprepare", why);
    if (!ops->close(feed, why))
        return fail("close", why);
    std::FILE* o = std::fopen(argv[2], "wb");
    if (!o || std::fwrite(pcm.data(), 1, pcm.size(), o) != pcm.size() || std::fclose(o) != 0)
        return fail("cannot write the PCM", argv[2]);
    int measured = 0;
    uint32_t delay = acm_decoder_delay(&measured);
    std::printf("frames %llu decoded %llu delay %u measured %d\n", static_cast<unsigned long long>(frames),
                static_cast<unsigned long long>(written), delay, measured);
    return 0;
}
