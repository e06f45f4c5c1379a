// libFuzzer target over the music input: the probe and the whole decode of an
// image held in memory, in 522-byte blocks, with every report answered Ignore
// so that the paths past a failed check run too.
#include "platform/mpeg/mp3_probe.h"
#include "audio/mp3_report.h"
#include "audio/mp3player.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

ReportAnswer ignore_report(const char*, const char*)
{
    return ReportAnswer::ignore;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > std::numeric_limits<uint32_t>::max())
        return 0;
    static const int ready = (mp3_report_set_ask(ignore_report), 1);
    (void)ready;
    const uint32_t bytes = static_cast<uint32_t>(size);
    Mp3Probe probe;
    if (mp3_probe(data, bytes, &probe) && probe.first_frame > bytes)
        __builtin_trap();  // the probe must never point past the image
    mp3_start(music_platform_services());
    std::string error;
    mp3_decode(data, bytes, error);
    // Whatever the decode gave, the buffer and the decoded bytes agree.
    if (mp3_decoded_bytes() > mp3_pcm_buffer_size() || (mp3_pcm_buffer_size() && !mp3_pcm_buffer()))
        __builtin_trap();
    music_end();
    return 0;
}
