// The output of a machine without sound: it plays nothing, but pulls in real
// time, so the clock that follows the pulls runs as if it played.
#include "platform/audio_format.h"
#include "platform/audio_output.h"

#include <cstdint>
#include <vector>

// Silent ----------------------------------------------------------------------

static AudioPull silent_pull;
// Handed back unchanged with every pull.
static void* silent_user;
static int silent_running;
static uint64_t silent_start_ns;
static uint64_t silent_pulled; // frames
static std::vector<uint8_t> silent_scratch;

static bool silent_open(AudioPull pull, void* user, uint32_t* latency_frames, std::string&)
{
    silent_pull = pull;
    silent_user = user;
    silent_running = 0;
    silent_pulled = 0;
    *latency_frames = 0;
    return true;
}

static bool silent_start(uint64_t now_ns, std::string&)
{
    silent_start_ns = now_ns;
    silent_running = 1;
    return true;
}

// Pulls as many frames as the time since the start calls for, less those already pulled. The total
// is worked out from the start each time, so rounding does not add up over many polls.
static void silent_poll(uint64_t now_ns)
{
    // A time before the start would wrap round in the unsigned subtraction below and ask for an
    // enormous number of frames.
    if (!silent_running || now_ns < silent_start_ns)
        return;
    uint64_t due = (now_ns - silent_start_ns) * sample_rate / 1000000000ull;
    while (silent_pulled < due) {
        uint64_t frames = due - silent_pulled;
        // Bounds the scratch buffer after a long gap between polls: 10000 frames due are pulled as
        // 4096, 4096 and 1808.
        if (frames > 4096)
            frames = 4096;
        // A frame takes 4 bytes here, and the pull is told bytes, not frames.
        silent_scratch.resize(static_cast<size_t>(frames) * 4);
        silent_pull(silent_user, silent_scratch.data(), static_cast<uint32_t>(frames * 4));
        silent_pulled += frames;
    }
}

static void silent_stop()
{
    silent_running = 0;
}

static void silent_close()
{
    silent_running = 0;
    silent_pull = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint8_t>().swap(silent_scratch);
}

const AudioOutputOps& silent_audio_output()
{
    static const AudioOutputOps ops = {"silent", silent_open, silent_start, silent_poll,
                                       silent_stop, silent_close, nullptr,     nullptr};
    return ops;
}
