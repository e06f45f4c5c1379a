// MPEG layer III decoding through the Audio Compression Manager's MP3
// decoder: a synchronous stream from MPEGLAYER3WAVEFORMAT to 16-bit stereo
// PCM at 44100 Hz, fed the player's 522-byte blocks.
//
// The system decoder plays every frame it is given and trims nothing, where
// libmpg123 on Linux gives the song gapless. So the stream runs behind the
// trim (platform/mpeg/mp3_trim.h), planned from the count of the same image:
// - the bytes before the counted stream and its Info frame never reach the
//   decoder. Wine's decoder plays the Info frame as 1152 silent samples (the
//   51 ms by which its output lagged libmpg123's: 1152 + 576 + 529 frames);
//   a decoder that skipped it, or took a false sync in an ID3v2 tag for a
//   frame, would lag by another amount. Unfed, the question does not arise.
// - of the decoder's output, the encoder delay and the filterbank delay are
//   dropped at the start and the encoder padding at the end.
// The one thing about the decoder that the trim needs and the stream does not
// say is its filterbank delay: 529 samples for libmpg123 (wine's decoder), and
// the same for any decoder of the standard's synthesis filterbank; a decoder
// built otherwise would put the song that much later or earlier. So the delay
// is measured once per run (mp3_delay.h): the decoder decodes a short clip
// with a click at a known frame, and where the click comes out is the delay,
// by which the trim then moves its cut. When the measurement fails (the clip
// does not decode, or no clear click comes out) the trim takes the 529.
#include "platform/mp3_decoder.h"

#include "platform/audio_format.h"
#include "platform/mpeg/mp3_delay.h"
#include "platform/mpeg/mp3_frames.h"
#include "platform/mpeg/mp3_trim.h"

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

// The plan of the image counted last, for the stream opened next: the player
// counts the image and then decodes it.
static Mp3TrimPlan counted_plan;

struct Mp3Feed {
    HACMSTREAM stream = nullptr;
    ACMSTREAMHEADER header{};
    int prepared = 0;
    std::vector<uint8_t> source;  // what the header converts from
    std::vector<uint8_t> decoded; // and into
    std::vector<uint8_t> waiting; // bytes the decoder has not taken yet
    Mp3Trim trim;
};

// The player's blocks, and the most the decoder is handed at once: less when
// the trim leaves some of a block's bytes out.
static const DWORD block_bytes = 522;

static void source_format(MPEGLAYER3WAVEFORMAT* f)
{
    std::memset(f, 0, sizeof *f);
    f->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f->wfx.nChannels = 2;
    f->wfx.nSamplesPerSec = sample_rate;
    f->wfx.nAvgBytesPerSec = 16384;
    f->wfx.nBlockAlign = 1;
    f->wfx.wBitsPerSample = 0;
    f->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    f->wID = MPEGLAYER3_ID_MPEG;
    f->fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    f->nBlockSize = static_cast<WORD>(block_bytes);
    f->nFramesPerBlock = 1;
    f->nCodecDelay = 1393;
}

static void pcm_format(WAVEFORMATEX* f)
{
    std::memset(f, 0, sizeof *f);
    f->wFormatTag = WAVE_FORMAT_PCM;
    f->nChannels = 2;
    f->nSamplesPerSec = sample_rate;
    f->nAvgBytesPerSec = sample_rate * 4;
    f->nBlockAlign = 4;
    f->wBitsPerSample = 16;
}

// "what failed (MMRESULT n)", the one line a failed call gives.
static std::string acm_failure(const char* what, MMRESULT result)
{
    return std::string(what) + " (MMRESULT " + std::to_string(result) + ")";
}

static bool library_ready(std::string& error)
{
    DWORD largest_format = 0;
    MMRESULT r = acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest_format);
    if (r == MMSYSERR_NOERROR)
        return true;
    error = acm_failure("the Audio Compression Manager gives no format size", r);
    return false;
}

static bool feed_open(Mp3Feed** feed, Mp3OpenFailure& failure, std::string& error)
{
    *feed = nullptr;
    MPEGLAYER3WAVEFORMAT source;
    source_format(&source);
    WAVEFORMATEX target;
    pcm_format(&target);
    HACMSTREAM stream = nullptr;
    MMRESULT opened = acmStreamOpen(&stream, nullptr, &source.wfx, &target, nullptr, 0, 0, 0);
    if (opened != MMSYSERR_NOERROR) {
        failure = opened == MMSYSERR_INVALPARAM   ? Mp3OpenFailure::bad_parameters
                  : opened == ACMERR_NOTPOSSIBLE ? Mp3OpenFailure::no_decoder
                                                 : Mp3OpenFailure::other;
        error = acm_failure("acmStreamOpen refuses an MP3 to PCM stream", opened);
        return false;
    }
    Mp3Feed* f = new (std::nothrow) Mp3Feed;
    if (!f) {
        acmStreamClose(stream, 0);
        failure = Mp3OpenFailure::other;
        error = "cannot allocate a decoder stream";
        return false;
    }
    f->stream = stream;
    *feed = f;
    return true;
}

// What the player sizes its block buffer by. The trim holds output back (a
// block that ends inside the Info frame gives none, the silence a forged one
// stands for comes at once), and what does not fit a call waits for the next;
// so the room asked for is the most any MPEG stream gives for the bytes, as
// the Linux decoder asks, and never less than the decoder's own figure. At
// 44100 Hz the densest frames give 44.5 output frames a byte, plus a frame
// completed from the block before and the resampler's slack.
static bool feed_output_size(Mp3Feed* feed, uint32_t bytes, uint32_t* out_bytes, std::string& error)
{
    DWORD size = 0;
    MMRESULT r = acmStreamSize(feed->stream, bytes, &size, ACM_STREAMSIZEF_SOURCE);
    if (r != MMSYSERR_NOERROR) {
        error = acm_failure("acmStreamSize gives no output size", r);
        return false;
    }
    uint64_t densest = (uint64_t{bytes} * 445 / 10 + 2 * 3200) * 4;
    *out_bytes = static_cast<uint32_t>(densest > size ? densest : size);
    return true;
}

static bool feed_prepare(Mp3Feed* feed, std::string& error)
{
    DWORD size = 0;
    MMRESULT r = acmStreamSize(feed->stream, block_bytes, &size, ACM_STREAMSIZEF_SOURCE);
    if (r != MMSYSERR_NOERROR) {
        error = acm_failure("acmStreamSize gives no output size", r);
        return false;
    }
    if (size == 0) {
        error = "acmStreamSize gives no room for a block's output";
        return false;
    }
    feed->source.assign(block_bytes, 0);
    feed->decoded.assign(size, 0);
    feed->waiting.clear();
    feed->header = ACMSTREAMHEADER{};
    feed->header.cbStruct = sizeof feed->header;
    feed->header.pbSrc = feed->source.data();
    feed->header.cbSrcLength = block_bytes;
    feed->header.pbDst = feed->decoded.data();
    feed->header.cbDstLength = size;
    r = acmStreamPrepareHeader(feed->stream, &feed->header, 0);
    if (r != MMSYSERR_NOERROR) {
        error = acm_failure("acmStreamPrepareHeader fails", r);
        return false;
    }
    feed->prepared = 1;
    mp3_trim_start(&feed->trim, counted_plan);
    return true;
}

// One conversion of the first bytes waiting (a block's worth at most), its
// output passed on to the trim; the bytes the decoder took, or -1 when the
// conversion failed (why in error).
static long convert_waiting(Mp3Feed* feed, Mp3Trim* trim, DWORD flags, std::string& error)
{
    DWORD n = static_cast<DWORD>(feed->waiting.size() < block_bytes ? feed->waiting.size() : block_bytes);
    if (n)
        std::memcpy(feed->source.data(), feed->waiting.data(), n);
    feed->header.cbSrcLength = n;
    feed->header.cbSrcLengthUsed = 0;
    feed->header.cbDstLengthUsed = 0;
    MMRESULT r = acmStreamConvert(feed->stream, &feed->header, flags);
    if (r != MMSYSERR_NOERROR) {
        error = acm_failure("acmStreamConvert fails", r);
        return -1;
    }
    mp3_trim_output(trim, feed->decoded.data(), feed->header.cbDstLengthUsed);
    DWORD used = feed->header.cbSrcLengthUsed < n ? feed->header.cbSrcLengthUsed : n;
    feed->waiting.erase(feed->waiting.begin(), feed->waiting.begin() + used);
    return static_cast<long>(used);
}

// Hands the decoder what the trim let through and passes all it gives on to
// the trim. Wine's decoder takes every byte it is given; a decoder that took
// only whole frames would leave the rest of a frame, which is given again
// with the bytes that follow. One that takes nothing at all has its oldest
// bytes dropped past four blocks, so they cannot pile up.
static bool acm_decode(void* decoder, Mp3Trim* trim, const uint8_t* bytes, uint32_t count, std::string& error)
{
    auto* feed = static_cast<Mp3Feed*>(decoder);
    feed->waiting.insert(feed->waiting.end(), bytes, bytes + count);
    while (!feed->waiting.empty()) {
        long used = convert_waiting(feed, trim, ACM_STREAMCONVERTF_BLOCKALIGN, error);
        if (used < 0)
            return false;
        if (used == 0)
            break;
    }
    const size_t most = 4 * block_bytes;
    if (feed->waiting.size() > most)
        feed->waiting.erase(feed->waiting.begin(), feed->waiting.end() - static_cast<std::ptrdiff_t>(most));
    return true;
}

static bool feed_convert(Mp3Feed* feed, const uint8_t* block, uint32_t bytes, uint8_t* out, uint32_t capacity,
                         uint32_t* used, std::string& error)
{
    *used = 0;
    if (!feed->prepared) {
        error = "the decoder stream is not prepared";
        return false;
    }
    return mp3_trim_convert(&feed->trim, block, bytes, out, capacity, used, acm_decode, feed, error);
}

static bool feed_unprepare(Mp3Feed* feed, std::string& error)
{
    if (!feed->prepared) {
        error = "the decoder stream is not prepared";
        return false;
    }
    feed->prepared = 0;
    // The whole source size, as prepared, for the unprepare to match.
    feed->header.cbSrcLength = block_bytes;
    MMRESULT r = acmStreamUnprepareHeader(feed->stream, &feed->header, 0);
    if (r == MMSYSERR_NOERROR)
        return true;
    error = acm_failure("acmStreamUnprepareHeader fails", r);
    return false;
}

static bool feed_close(Mp3Feed* feed, std::string& error)
{
    if (!feed) {
        error = "no decoder stream to close";
        return false;
    }
    MMRESULT closed = acmStreamClose(feed->stream, 0);
    delete feed;
    if (closed == MMSYSERR_NOERROR)
        return true;
    error = acm_failure("acmStreamClose fails", closed);
    return false;
}

// The system decoder's filterbank delay, measured on the clip once per run:
// the clip whole, then what the decoder still holds at its end.
static uint32_t measured_delay;
static int delay_tried;
static int delay_measured;

uint32_t acm_decoder_delay(int* measured)
{
    if (measured)
        *measured = 0;
    if (delay_tried) {
        if (measured)
            *measured = delay_measured;
        return measured_delay;
    }
    delay_tried = 1;
    measured_delay = mp3_decoder_delay;
    // Without the measurement the trim takes the standard delay, so the
    // reasons of the calls below are not needed.
    std::string why;
    Mp3Feed* feed = nullptr;
    Mp3OpenFailure failure = Mp3OpenFailure::other;
    if (!feed_open(&feed, failure, why))
        return measured_delay;
    // The clip whole, kept whole, then what the decoder still holds.
    bool ok = feed_prepare(feed, why);
    Mp3Trim all;
    mp3_trim_start(&all, Mp3TrimPlan{});
    ok = ok && acm_decode(feed, &all, mp3_delay_clip, mp3_delay_clip_bytes, why);
    ok = ok && convert_waiting(feed, &all, ACM_STREAMCONVERTF_END, why) >= 0;
    std::vector<uint8_t> pcm(all.ready.size() - all.ready_from);
    mp3_trim_take(&all, pcm.data(), static_cast<uint32_t>(pcm.size()));
    if (feed->prepared)
        feed_unprepare(feed, why);
    feed_close(feed, why);
    uint32_t delay = 0;
    if (ok && mp3_measure_delay(pcm.data(), static_cast<uint32_t>(pcm.size()), &delay)) {
        measured_delay = delay;
        delay_measured = 1;
    }
    if (measured)
        *measured = delay_measured;
    return measured_delay;
}

// The gapless length of the stream, the count libmpg123 gives on Linux, from
// the frames and the Info frame alone; it plans the stream opened next.
static bool count_samples(const uint8_t* data, uint32_t size, uint64_t* frames, std::string& error)
{
    counted_plan = mp3_trim_plan(data, size, sample_rate, acm_decoder_delay(), frames);
    if (!counted_plan.known) {
        error = "the image holds no MPEG audio frames to count";
        return false;
    }
    if (!counted_plan.has_length) {
        error = "the image's length cannot be told";
        return false;
    }
    return true;
}

const Mp3DecoderOps& platform_mp3_decoder()
{
    static const Mp3DecoderOps ops = {library_ready, feed_open,      feed_output_size, feed_prepare,
                                      feed_convert,  feed_unprepare, feed_close,       count_samples};
    return ops;
}
