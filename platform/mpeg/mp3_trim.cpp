#include "platform/mpeg/mp3_trim.h"

#include "platform/mpeg/mp3_frames.h"

#include <algorithm>
#include <cstring>

// Enough of the stream's first frame to tell it from anything before it.
static const uint32_t head_bytes = 64;
static const uint32_t frame_bytes = 4; // 16-bit stereo

Mp3TrimPlan mp3_trim_plan(const uint8_t* data, uint32_t size, uint32_t out_rate, uint32_t decoder_delay,
                          uint64_t* frames)
{
    Mp3TrimPlan plan;
    *frames = 0;
    Mp3Gapless span;
    Mp3FrameHeader first;
    if (!mp3_gapless_span(data, size, &span) || !mp3_frame_header(data, &first))
        return plan;
    plan.known = 1;
    plan.has_length = span.has_length;
    plan.head.assign(data, data + std::min(size, head_bytes));
    plan.info_frame_bytes = span.info_frame_bytes;
    // The span is libmpg123's, whose filterbank delay is mp3_decoder_delay.
    // A decoder whose delay differs puts every sample that much later (or
    // earlier): the start moves with it, by dropping more or by putting
    // silence in front. The song's length does not change.
    uint64_t skip = span.skip;
    uint64_t lead = span.lead_silence;
    if (decoder_delay >= mp3_decoder_delay) {
        skip += decoder_delay - mp3_decoder_delay;
    } else {
        uint64_t early = mp3_decoder_delay - decoder_delay;
        uint64_t from_skip = std::min(skip, early);
        skip -= from_skip;
        lead += early - from_skip;
    }
    // Output at another rate than the stream's scales every count.
    auto scaled = [&](uint64_t samples) {
        return first.rate == out_rate ? samples : samples * out_rate / first.rate;
    };
    plan.lead_silence_bytes = scaled(lead) * frame_bytes;
    plan.skip_bytes = scaled(skip) * frame_bytes;
    *frames = scaled(span.keep);
    plan.keep_bytes = *frames * frame_bytes;
    return plan;
}

void mp3_trim_start(Mp3Trim* trim, const Mp3TrimPlan& plan)
{
    *trim = Mp3Trim{};
    trim->plan = plan;
    // Without a plan the decoder gets everything and all of it is kept.
    if (!plan.known) {
        trim->located = 1;
        trim->plan.keep_bytes = UINT64_MAX;
    }
}

// The stream starts at held[at]: what precedes it is dropped, the lead
// silence goes out first, and the Info frame is left out from there.
static void locate(Mp3Trim* trim, size_t at)
{
    trim->held.erase(trim->held.begin(), trim->held.begin() + static_cast<std::ptrdiff_t>(at));
    trim->located = 1;
    trim->info_left = trim->plan.info_frame_bytes;
    static const uint8_t zeros[4096] = {};
    for (uint64_t left = trim->plan.lead_silence_bytes; left > 0;) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, sizeof zeros));
        mp3_trim_output(trim, zeros, n);
        left -= n;
    }
}

void mp3_trim_input(Mp3Trim* trim, const uint8_t* block, uint32_t bytes, std::vector<uint8_t>* decode)
{
    if (trim->located && trim->held.empty() && trim->info_left == 0) {
        decode->insert(decode->end(), block, block + bytes);
        return;
    }
    trim->held.insert(trim->held.end(), block, block + bytes);
    if (!trim->located) {
        const std::vector<uint8_t>& head = trim->plan.head;
        auto found = std::search(trim->held.begin(), trim->held.end(), head.begin(), head.end());
        if (found == trim->held.end()) {
            // Only the tail can still be the start of the stream.
            size_t keep = std::min(trim->held.size(), head.size() - 1);
            trim->held.erase(trim->held.begin(), trim->held.end() - static_cast<std::ptrdiff_t>(keep));
            return;
        }
        locate(trim, static_cast<size_t>(found - trim->held.begin()));
    }
    size_t leave_out = std::min<size_t>(trim->info_left, trim->held.size());
    trim->info_left -= static_cast<uint32_t>(leave_out);
    decode->insert(decode->end(), trim->held.begin() + static_cast<std::ptrdiff_t>(leave_out), trim->held.end());
    trim->held.clear();
}

void mp3_trim_output(Mp3Trim* trim, const uint8_t* pcm, uint32_t bytes)
{
    // This output is raw bytes [seen, seen + bytes); the song is
    // [skip, skip + keep) of the raw decode.
    uint64_t from = trim->seen;
    uint64_t to = from + bytes;
    trim->seen = to;
    uint64_t song_from = trim->plan.skip_bytes;
    uint64_t song_to = trim->plan.keep_bytes == UINT64_MAX ? UINT64_MAX : song_from + trim->plan.keep_bytes;
    uint64_t a = std::max(from, song_from);
    uint64_t b = std::min(to, song_to);
    if (a >= b)
        return;
    if (trim->ready_from > 0 && trim->ready_from == trim->ready.size()) {
        trim->ready.clear();
        trim->ready_from = 0;
    }
    trim->ready.insert(trim->ready.end(), pcm + (a - from), pcm + (b - from));
}

uint32_t mp3_trim_take(Mp3Trim* trim, uint8_t* out, uint32_t capacity)
{
    size_t n = std::min<size_t>(capacity, trim->ready.size() - trim->ready_from);
    if (n)
        std::memcpy(out, trim->ready.data() + trim->ready_from, n);
    trim->ready_from += n;
    if (trim->ready_from == trim->ready.size()) {
        trim->ready.clear();
        trim->ready_from = 0;
    }
    return static_cast<uint32_t>(n);
}

bool mp3_trim_convert(Mp3Trim* trim, const uint8_t* block, uint32_t bytes, uint8_t* out, uint32_t capacity,
                      uint32_t* used, Mp3RawDecode decode, void* decoder, std::string& error)
{
    *used = 0;
    std::vector<uint8_t> input;
    mp3_trim_input(trim, block, bytes, &input);
    const bool result =
        input.empty() || decode(decoder, trim, input.data(), static_cast<uint32_t>(input.size()), error);
    *used = mp3_trim_take(trim, out, capacity);
    return result;
}
