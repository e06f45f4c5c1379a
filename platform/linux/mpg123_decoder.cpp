#include "platform/mp3_decoder.h"

#include "platform/audio_format.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

struct Mp3Feed {
    mpg123_handle* handle = nullptr;
    // The end of the previous block and this one, searched together for a
    // forged Info frame so that a tag split by a block edge is seen too.
    std::vector<uint8_t> window;
    uint64_t fed = 0;  // bytes given to libmpg123 since open
    int info_ignored = 0;  // MPG123_IGNORE_INFOFRAME is set on the handle
};

static bool library_tried;
static int library_state; // the mpg123_init result, once tried

// Set by the count of an image holding an Xing or Info frame that claims
// more frames than the image can hold, for the count and the decoder stream
// that follows it: libmpg123 spends time in proportion to the claim (seconds
// for a forged one, whether in the first frame or in a later one it takes for
// the start of a new track), so every such frame is passed over as the junk
// it is. The feed also watches its own blocks, as it is given the bytes
// before the counted stream as well.
static int ignore_info_frame;
static uint32_t counted_bytes;  // the size of the image the count was given

// The smallest MPEG audio frame: a 4-byte header and 9 bytes of side information.
static const uint32_t smallest_frame_bytes = 13;

static uint32_t big_endian_32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// 1 when the 4 bytes at p could be an MPEG audio frame header: sync, a
// layer, a bitrate and a sample rate that exist.
static int frame_header_at(const uint8_t* p)
{
    return p[0] == 0xff && (p[1] & 0xe0) == 0xe0 && (p[1] & 0x06) != 0 && (p[2] & 0xf0) != 0xf0 &&
           (p[2] & 0x0c) != 0x0c;
}

// 1 when a frame header anywhere in data is followed by a Xing or Info tag
// that claims more than most_frames frames. A real song's tags count at most
// the frames that follow them, so only a forged one is met.
static int info_frame_overclaims(const uint8_t* data, uint32_t size, uint64_t most_frames)
{
    for (uint32_t header = 0; header + 4 + 9 + 12 <= size; ++header) {
        if (!frame_header_at(data + header))
            continue;
        // The tag sits after the header and the side information: 9 to 32 bytes.
        for (uint32_t at = header + 4 + 9; at <= header + 4 + 32 && at + 12 <= size; ++at) {
            bool tag = std::memcmp(data + at, "Xing", 4) == 0 || std::memcmp(data + at, "Info", 4) == 0;
            if (!tag)
                continue;
            uint32_t flags = big_endian_32(data + at + 4);
            if ((flags & 1) && big_endian_32(data + at + 8) > most_frames)
                return 1;
            break;
        }
    }
    return 0;
}

static bool library_ready(std::string& error)
{
    if (!library_tried) {
        library_tried = true;
        library_state = mpg123_init();
    }
    if (library_state == MPG123_OK)
        return true;
    error = std::string("libmpg123 does not start: ") + mpg123_plain_strerror(library_state);
    return false;
}

// Both the feed decoder and the counter must agree sample for sample, so they
// share this setup: fixed output format, gapless, no printouts. A refused
// flag or format is a bad parameter; a refused output format means the
// library cannot decode to what the player plays.
static bool configure(mpg123_handle* mh, Mp3OpenFailure& failure, std::string& error)
{
    long flags = MPG123_GAPLESS | MPG123_QUIET | (ignore_info_frame ? MPG123_IGNORE_INFOFRAME : 0);
    int r = mpg123_param(mh, MPG123_ADD_FLAGS, flags, 0.0);
    if (r == MPG123_OK)
        r = mpg123_format_none(mh);
    if (r != MPG123_OK) {
        failure = Mp3OpenFailure::bad_parameters;
        error = std::string("libmpg123 refuses the decoder's flags: ") + mpg123_strerror(mh);
        return false;
    }
    if (mpg123_format(mh, sample_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        failure = Mp3OpenFailure::no_decoder;
        error = std::string("libmpg123 cannot decode to 16-bit stereo at 44100 Hz: ") + mpg123_strerror(mh);
        return false;
    }
    return true;
}

static bool feed_open(Mp3Feed** feed, Mp3OpenFailure& failure, std::string& error)
{
    *feed = nullptr;
    if (!library_ready(error)) {
        failure = Mp3OpenFailure::no_decoder;
        return false;
    }
    int code = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &code);
    if (!mh) {
        failure = Mp3OpenFailure::no_decoder;
        error = std::string("libmpg123 makes no decoder: ") + mpg123_plain_strerror(code);
        return false;
    }
    if (!configure(mh, failure, error)) {
        mpg123_delete(mh);
        return false;
    }
    Mp3Feed* f = new (std::nothrow) Mp3Feed;
    if (!f) {
        mpg123_delete(mh);
        failure = Mp3OpenFailure::other;
        error = "cannot allocate a decoder stream";
        return false;
    }
    f->handle = mh;
    f->info_ignored = ignore_info_frame;
    *feed = f;
    return true;
}

// The worst case over every MPEG audio stream at the fixed 44100 Hz output:
// the densest frames (24 bytes for 576 samples at 24 kHz, and their kin at
// the other low rates) give at most 44.1 output frames per input byte, plus
// one frame completed by this block that began in the previous one and a
// few frames of resampler slack.
static bool feed_output_size(Mp3Feed*, uint32_t block_bytes, uint32_t* out_bytes, std::string&)
{
    const uint64_t per_byte_x10 = 445; // 44.5 output frames per byte, rounded up
    const uint64_t largest_frame = 3200; // 1152 samples at 16 kHz or 576 at 8 kHz, resampled
    uint64_t frames = block_bytes * per_byte_x10 / 10 + 2 * largest_frame;
    *out_bytes = static_cast<uint32_t>(frames * 4);
    return true;
}

static bool feed_prepare(Mp3Feed* feed, std::string& error)
{
    feed->window.clear();
    feed->fed = 0;
    if (mpg123_open_feed(feed->handle) == MPG123_OK)
        return true;
    error = std::string("libmpg123 does not open the feed: ") + mpg123_strerror(feed->handle);
    return false;
}

static bool feed_convert(Mp3Feed* feed, const uint8_t* block, uint32_t block_bytes, uint8_t* out,
                         uint32_t capacity, uint32_t* used, std::string& error)
{
    *used = 0;
    // The longest reach from a header to the end of its tag's frame count.
    const size_t reach = 4 + 32 + 12 - 1;
    size_t keep = std::min(feed->window.size(), reach);
    feed->window.erase(feed->window.begin(), feed->window.end() - static_cast<std::ptrdiff_t>(keep));
    feed->window.insert(feed->window.end(), block, block + block_bytes);
    feed->fed += block_bytes;
    // No true tag counts more frames than the counted stream and every byte
    // fed so far could hold.
    uint64_t most_frames = (counted_bytes + feed->fed) / smallest_frame_bytes + 1;
    if (block_bytes && !feed->info_ignored &&
        info_frame_overclaims(feed->window.data(), static_cast<uint32_t>(feed->window.size()), most_frames)) {
        feed->info_ignored = 1;
        if (mpg123_param(feed->handle, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0.0) != MPG123_OK) {
            error = std::string("libmpg123 does not pass over the Info frame: ") + mpg123_strerror(feed->handle);
            return false;
        }
    }
    if (block_bytes && mpg123_feed(feed->handle, block, block_bytes) != MPG123_OK) {
        error = std::string("libmpg123 does not take the block: ") + mpg123_strerror(feed->handle);
        return false;
    }
    size_t total = 0;
    while (total < capacity) {
        size_t done = 0;
        int r = mpg123_read(feed->handle, out + total, capacity - total, &done);
        total += done;
        if (r == MPG123_NEED_MORE || r == MPG123_DONE)
            break;
        if (r == MPG123_NEW_FORMAT || r == MPG123_OK)
            continue;
        *used = static_cast<uint32_t>(total);
        error = std::string("libmpg123 does not decode the block: ") +
                (r == MPG123_ERR ? mpg123_strerror(feed->handle) : mpg123_plain_strerror(r));
        return false;
    }
    *used = static_cast<uint32_t>(total);
    return true;
}

static bool feed_unprepare(Mp3Feed* feed, std::string& error)
{
    if (mpg123_close(feed->handle) == MPG123_OK)
        return true;
    error = std::string("libmpg123 does not close the feed: ") + mpg123_strerror(feed->handle);
    return false;
}

static bool feed_close(Mp3Feed* feed, std::string& error)
{
    if (!feed) {
        error = "no decoder stream to close";
        return false;
    }
    mpg123_delete(feed->handle);
    delete feed;
    return true;
}

struct MemoryImage {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

static mpg123_ssize_t image_read(void* handle, void* buf, size_t count)
{
    auto* m = static_cast<MemoryImage*>(handle);
    size_t n = std::min(count, m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return static_cast<mpg123_ssize_t>(n);
}

static off_t image_seek(void* handle, off_t offset, int whence)
{
    auto* m = static_cast<MemoryImage*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(m->pos) : static_cast<off_t>(m->size);
    off_t to = base + offset;
    if (to < 0 || to > static_cast<off_t>(m->size))
        return -1;
    m->pos = static_cast<size_t>(to);
    return to;
}

static bool count_samples(const uint8_t* data, uint32_t size, uint64_t* frames, std::string& error)
{
    *frames = 0;
    if (!library_ready(error))
        return false;
    ignore_info_frame = info_frame_overclaims(data, size, size / smallest_frame_bytes + 1);
    counted_bytes = size;
    int code = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &code);
    if (!mh) {
        error = std::string("libmpg123 makes no decoder: ") + mpg123_plain_strerror(code);
        return false;
    }
    MemoryImage image{data, size, 0};
    bool result = false;
    Mp3OpenFailure failure = Mp3OpenFailure::other;
    const bool configured = configure(mh, failure, error);
    if (configured && (mpg123_replace_reader_handle(mh, image_read, image_seek, nullptr) != MPG123_OK ||
                       mpg123_open_handle(mh, &image) != MPG123_OK)) {
        error = std::string("libmpg123 does not open the image: ") + mpg123_strerror(mh);
    } else if (configured) {
        // A scan walks every frame, so a missing or lying header does not matter.
        if (mpg123_scan(mh) != MPG123_OK) {
            error = std::string("libmpg123 does not scan the image: ") + mpg123_strerror(mh);
        } else {
            off_t length = mpg123_length(mh);
            off_t mpeg_frames = mpg123_framelength(mh);
            int spf = mpg123_spf(mh);
            long delay = -1;
            mpg123_getstate(mh, MPG123_ENC_DELAY, &delay, nullptr);
            // A file cut short of what its Info tag promises: the library
            // gives up the end trim but still skips the encoder delay (and
            // its own 529-sample decoder delay) at the start.
            if (length >= 0 && delay >= 0 && spf > 0 && mpeg_frames > 0 &&
                length == mpeg_frames * static_cast<off_t>(spf))
                length -= delay + 529;
            if (length >= 0) {
                *frames = static_cast<uint64_t>(length);
                result = true;
            } else {
                error = "libmpg123 gives no length for the image";
            }
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return result;
}

const Mp3DecoderOps& platform_mp3_decoder()
{
    static const Mp3DecoderOps ops = {library_ready, feed_open,      feed_output_size, feed_prepare,
                                      feed_convert,  feed_unprepare, feed_close,       count_samples};
    return ops;
}
