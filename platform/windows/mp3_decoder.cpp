#include "platform/mpg123_decoder.h"

// No MPEG audio decoder is wired up yet: every stream refuses to open, so the
// player reports that it cannot decode and the run goes on in silence.
namespace {

int not_ready()
{
    return 1;
}

int no_open(Mp3Feed** feed)
{
    *feed = nullptr;
    return 512;
}

int no_output_size(Mp3Feed*, uint32_t, uint32_t* out_bytes)
{
    *out_bytes = 0;
    return 1;
}

int no_feed_step(Mp3Feed*)
{
    return 1;
}

int no_convert(Mp3Feed*, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t* used)
{
    *used = 0;
    return 1;
}

int no_count(const uint8_t*, uint32_t, uint64_t* frames)
{
    *frames = 0;
    return 1;
}

}  // namespace

const Mp3DecoderOps* platform_mp3_decoder()
{
    static const Mp3DecoderOps ops = {not_ready,  no_open,      no_output_size, no_feed_step,
                                      no_convert, no_feed_step, no_feed_step,   no_count};
    return &ops;
}
