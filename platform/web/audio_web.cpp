// Sound through Web Audio. The page decodes the song with the browser's own
// decoder (decodeAudioData, in an AudioContext running at 44100 Hz) before
// the start; the decoder here hands out what it decoded, so the player
// probes, sizes and fills its buffer as it does with any decoder. The
// device schedules what the player's pulls give, a little ahead of the
// speaker, on the AudioContext's timeline, and counts as played what that
// timeline has brought to the speaker: the player's clock. When the page
// found that the sound output does not start, the device does not open and
// the player keeps time on the silent device.
#include "platform/audio_output.h"
#include "platform/mp3_decoder.h"

#include "platform/audio_format.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Decoder ---------------------------------------------------------------------

EM_JS(double, web_song_frames, (), { return Module.introSong ? Module.introSong.length : -1; });

// Frames [first, first + count) of the decoded song as 16-bit stereo at out.
EM_JS(void, web_song_copy, (int16_t* out, double first, int count), {
    const song = Module.introSong;
    const left = song.left, right = song.right;
    const pcm = HEAP16.subarray(out >> 1, (out >> 1) + 2 * count);
    for (let i = 0; i < count; ++i) {
        const l = left[first + i], r = right[first + i];
        pcm[2 * i] = Math.round((l < -1 ? -1 : l > 1 ? 1 : l) * 32767);
        pcm[2 * i + 1] = Math.round((r < -1 ? -1 : r > 1 ? 1 : r) * 32767);
    }
});

struct Mp3Feed {
    uint64_t frames;  // the decoded song's length
    uint64_t handed;  // frames given out so far
    uint32_t block_frames;
};

// The size of the image the song's length was counted on.
static uint32_t counted_bytes;

// What every operation says when the page has no decoded song.
static const char* const no_song = "the page has decoded no song";

static bool library_ready(std::string& error)
{
    if (web_song_frames() >= 0)
        return true;
    error = no_song;
    return false;
}

static bool open_feed(Mp3Feed** feed, Mp3OpenFailure& failure, std::string& error)
{
    *feed = nullptr;
    if (web_song_frames() < 0) {
        failure = Mp3OpenFailure::no_decoder;
        error = no_song;
        return false;
    }
    *feed = new Mp3Feed{static_cast<uint64_t>(web_song_frames()), 0, 0};
    return true;
}

// The player feeds the image in 522-byte blocks; each one hands out an even
// share of the decoded song, so the whole song is out by the last block.
static bool output_size(Mp3Feed* feed, uint32_t block_bytes, uint32_t* out_bytes, std::string&)
{
    uint64_t blocks = block_bytes ? counted_bytes / block_bytes : 0;
    if (blocks == 0)
        blocks = 1;
    feed->block_frames = static_cast<uint32_t>((feed->frames + blocks - 1) / blocks);
    *out_bytes = feed->block_frames * 4u;
    return true;
}

static bool prepare(Mp3Feed*, std::string&)
{
    return true;
}

static bool convert(Mp3Feed* feed, const uint8_t*, uint32_t, uint8_t* out, uint32_t capacity, uint32_t* used,
                    std::string&)
{
    uint64_t left = feed->frames - feed->handed;
    uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>({left, feed->block_frames, capacity / 4u}));
    if (frames)
        web_song_copy(reinterpret_cast<int16_t*>(out), static_cast<double>(feed->handed), static_cast<int>(frames));
    feed->handed += frames;
    *used = frames * 4u;
    return true;
}

static bool unprepare(Mp3Feed*, std::string&)
{
    return true;
}

static bool close_feed(Mp3Feed* feed, std::string&)
{
    delete feed;
    return true;
}

static bool count_samples(const uint8_t*, uint32_t size, uint64_t* frames, std::string& error)
{
    double n = web_song_frames();
    if (n < 0) {
        error = no_song;
        return false;
    }
    counted_bytes = size;
    *frames = static_cast<uint64_t>(n);
    return true;
}

const Mp3DecoderOps& platform_mp3_decoder()
{
    static const Mp3DecoderOps ops = {library_ready, open_feed,  output_size, prepare,
                                      convert,       unprepare,  close_feed,  count_samples};
    return ops;
}

// Output ----------------------------------------------------------------------

// How far ahead of the speaker the pulled sound is scheduled: enough for a
// frame loop that stalls now and then (the page also pulls on a timer).
static const uint32_t lead_frames = sample_rate / 5;
static const uint32_t most_frames_a_pull = 8192;

// The context's time at the speaker, in seconds. Each engine gives it its own
// way: a real output timestamp (contextTime behind currentTime by the output
// latency), an output timestamp that only echoes currentTime, an output
// latency of 0 where the stream has one. Each reading errs, if at all, ahead
// of the speaker, so the one furthest behind is taken: the timestamp moved on
// by the performance time since it was taken, or the current time less the
// output latency.
//
// The engines move their time in steps (a render quantum of 128 frames, or a
// whole device buffer at once) and with jitter. A reading, from the moment it
// is first seen, says the speaker is at least that far on, plus the time
// since; the latest one only up to the engine's largest step of the last
// second (beyond it the engine has stalled, and so has the sound). The clock is the least of those
// claims over the last second: it runs at the performance clock's rate
// between steps and never past what any recent reading gave. It never goes back; where a reading lower than the
// clock comes in, the clock slows to an eighth of its speed until the readings
// catch up, rather than stopping, so that two frames never share a position,
// and it never runs more than the engine's step past the readings that way
// (where the engine has stalled, the clock stops there). Each start begins
// it anew, at the click (index.html). The engine's step is only known as
// finely as it is looked at: a frame or the 50 ms pump alone would take their
// own interval for the step, and let the clock run that far past a stalled
// engine, so the engine's time is also read every 4 ms: from the first ask
// for the latency on (index.html, through web_audio_look), and while the
// sound plays. Looking before the sound is scheduled matters where an
// engine's time jumps ahead of the speaker as its stream starts: a reading
// from before the jump still holds the clock back.
//
// How far the speaker is behind the context's time is asked for only now and
// then and kept in between: it changes with the device, not from one render
// quantum to the next. Until the engine has given an output latency it is
// asked at most every quarter second, at a look that has just seen the time
// step (so between two of the engine's renders); from then on at every look.
// Firefox is best asked for the first time as the context's time first moves
// (that first call can deadlock with its sound thread, far more often later
// on): the page asks it then (index.html), and Firefox answers every later ask
// from the figure it got.
EM_JS(double, web_audio_output_time, (), {
    if (!Module.introSpeakerTime)
        Module.introSpeakerTime = speaker_time;
    return Module.introSpeakerTime();

    function speaker_time() {
        const ctx = Module.introAudioContext;
        if (!ctx)
            return 0;
        const now = performance.now() / 1000;
        const time = ctx.currentTime;
        let clock = Module.introSpeakerClock;
        if (!clock || clock.context !== ctx)
            // The first look asks at once: its reading must not be ahead by the latency.
            clock = Module.introSpeakerClock = {context : ctx, readings : [], value : 0, valueAt : now,
                                                time : NaN, asked : -Infinity, latency : 0, behind : 0};
        const stepped = time !== clock.time;
        clock.time = time;
        if (clock.latency > 0 || (stepped && now - clock.asked >= 0.25)) {
            clock.asked = now;
            clock.latency = ctx.outputLatency || 0;
            clock.behind = clock.latency || ctx.baseLatency || 0;
            const stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
            if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0)
                clock.behind = Math.max(clock.behind, time - stamp.contextTime - Math.max(0, now - stamp.performanceTime / 1000));
        }
        const reading = time - clock.behind;
        const readings = clock.readings;
        if (!readings.length || readings[readings.length - 1][0] !== reading)
            readings.push([ reading, now ]);
        while (readings.length > 1 && readings[0][1] < now - 1)
            readings.shift();
        let step = 128 / 44100;
        for (let i = 1; i < readings.length; ++i)
            step = Math.max(step, Math.min(0.1, readings[i][0] - readings[i - 1][0]));
        // Readings the engine has moved on from ran their whole time since.
        const last = readings[readings.length - 1];
        let claim = last[0] + Math.min(now - last[1], step);
        for (const r of readings)
            claim = Math.min(claim, r[0] + (now - r[1]));
        const creep = Math.min(clock.value + (now - clock.valueAt) / 8, claim + step);
        const value = Math.max(claim, creep, clock.value, 0);
        clock.value = value;
        clock.valueAt = now;
        return value;
    }
});

EM_JS(int, web_audio_begin, (), {
    const ctx = Module.introAudioContext;
    if (!ctx || ctx.state == "closed")
        return 0;
    if (ctx.state == "suspended")
        ctx.resume();
    clearInterval(Module.introSpeakerLooks);
    Module.introSpeakerLooks = setInterval(() => {
        if (Module.introSpeakerTime)
            Module.introSpeakerTime();
    }, 4);
    // The first frame plays a moment from now, when it can still be scheduled.
    Module.introPlayback = {t0 : ctx.currentTime + 0.05, sources : []};
    return 1;
});

EM_JS(double, web_audio_start_time, (), { return Module.introPlayback ? Module.introPlayback.t0 : 0; });

// Schedules count frames of 16-bit stereo from pcm at the song frame first
// counted from the start; what would play before now is cut off its head.
EM_JS(void, web_audio_schedule, (const int16_t* pcm, int count, double first), {
    const playback = Module.introPlayback;
    const ctx = Module.introAudioContext;
    if (!playback || !ctx || count <= 0)
        return;
    const buffer = ctx.createBuffer(2, count, 44100);
    const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    let at = pcm >> 1;
    for (let i = 0; i < count; ++i) {
        left[i] = HEAP16[at++] / 32768;
        right[i] = HEAP16[at++] / 32768;
    }
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    const when = playback.t0 + first / 44100;
    const late = ctx.currentTime - when;
    if (late >= count / 44100)
        return;
    if (late > 0)
        source.start(ctx.currentTime, late);
    else
        source.start(when);
    playback.sources.push(source);
    source.onended = () => {
        const k = playback.sources.indexOf(source);
        if (k >= 0)
            playback.sources.splice(k, 1);
    };
});

EM_JS(void, web_audio_halt, (), {
    clearInterval(Module.introSpeakerLooks);
    Module.introSpeakerLooks = undefined;
    const playback = Module.introPlayback;
    Module.introPlayback = null;
    if (!playback)
        return;
    for (const source of playback.sources) {
        try {
            source.stop();
        } catch (e) {
        }
    }
});

static struct {
    AudioPull pull;
    void* user;
    int running;
    uint64_t pulled;  // frames handed to the context since the start
    std::vector<uint8_t> scratch;
} device;

// Why the page plays silently, or empty when the sound output started.
EM_JS(int, web_audio_silent_reason, (char* out, int size), {
    const reason = Module.introSilent || "";
    stringToUTF8(reason, out, size);
    return reason.length;
});

static bool web_open(AudioPull pull, void* user, uint32_t* latency_frames, std::string& error)
{
    if (!EM_ASM_INT({ return Module.introAudioContext ? 1 : 0; })) {
        error = "the page has no AudioContext";
        return false;
    }
    char reason[256] = {};
    if (web_audio_silent_reason(reason, sizeof reason) > 0) {
        error = reason;
        return false;
    }
    device.pull = pull;
    device.user = user;
    device.running = 0;
    device.pulled = 0;
    *latency_frames = lead_frames;
    return true;
}

static void pull_frames(uint64_t frames)
{
    device.scratch.resize(static_cast<std::size_t>(frames) * 4);
    device.pull(device.user, device.scratch.data(), static_cast<uint32_t>(frames * 4));
    web_audio_schedule(reinterpret_cast<const int16_t*>(device.scratch.data()), static_cast<int>(frames),
                       static_cast<double>(device.pulled));
    device.pulled += frames;
}

// The frames heard since the start, by the speaker clock.
static uint64_t heard_frames()
{
    double heard = std::floor((web_audio_output_time() - web_audio_start_time()) * sample_rate);
    return static_cast<uint64_t>(std::max(0.0, heard));
}

// Keeps the lead scheduled: the frames heard so far and the lead beyond them.
static void web_poll(uint64_t)
{
    if (!device.running)
        return;
    uint64_t due = heard_frames() + lead_frames;
    while (device.pulled < due)
        pull_frames(std::min<uint64_t>(due - device.pulled, most_frames_a_pull));
}

// The player's clock: what the speaker has played, which is the context's
// own count; reading it keeps the schedule topped up, as a poll does.
static uint64_t web_position()
{
    web_poll(0);
    return device.running ? heard_frames() : 0;
}

static bool web_start(uint64_t, std::string& error)
{
    if (!web_audio_begin()) {
        error = "the page's AudioContext is closed";
        return false;
    }
    device.running = 1;
    while (device.pulled < lead_frames)
        pull_frames(std::min<uint64_t>(lead_frames - device.pulled, most_frames_a_pull));
    return true;
}

static void web_stop()
{
    device.running = 0;
    web_audio_halt();
}

static void web_close()
{
    web_stop();
    device.pull = nullptr;
    std::vector<uint8_t>().swap(device.scratch);
}

// The page's timer keeps the sound going while the frame loop waits (a tab
// in the background gets few animation frames).
extern "C" EMSCRIPTEN_KEEPALIVE void web_audio_pump()
{
    web_poll(0);
}

// One look at the speaker clock, for the page's timer between the first ask
// for the latency and the start of the sound.
extern "C" EMSCRIPTEN_KEEPALIVE void web_audio_look()
{
    web_audio_output_time();
}

const AudioOutputOps& platform_audio_output()
{
    static const AudioOutputOps ops = {"web audio", web_open,   web_start, web_poll,
                                       web_stop,    web_close, nullptr,   web_position};
    return ops;
}
